#!/usr/bin/env bash
# Short libFuzzer runs of the voice library's readers of outside data: the wave file reader
# with the sample decoders, the IMA ADPCM block decoder, the GSM wave 49 block decoder, the
# recorder and line monitor on modem streams (any type, rate and read size) and the
# caller-number decoder on answer files, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sources=(voice/src/wave_file.cpp voice/src/wave_samples.cpp voice/src/ima_adpcm.cpp
         voice/src/gsm_codec.cpp)
# The live stream readers.
stream_sources=(voice/src/voice_recorder.cpp voice/src/line_monitor.cpp voice/src/stream_decoder.cpp
                voice/src/period_bands.cpp voice/src/adaptive_delta_codec.cpp voice/src/g721_codec.cpp
                voice/src/step_table_codec.cpp voice/src/work_files.cpp platform/src/dle_reader.cpp
                voice/src/caller_number_decoder.cpp voice/src/voice_file.cpp
                platform/src/file_lock.cpp platform/src/status.cpp)
flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Ivoice/include -Iplatform/include -I/usr/include/gsm)

# Each library source is compiled once (instrumented for the fuzzer, without its main), two at a
# time; a failed compile fails the step at its wait.
objects=()
pids=()
for source in "${sources[@]}" "${stream_sources[@]}"; do
  object="$out/$(basename "${source%.cpp}").o"
  clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
  pids+=($!)
  objects+=("$object")
  [ "$(jobs -r | wc -l)" -lt 2 ] || wait -n
done
for pid in "${pids[@]}"; do wait "$pid"; done
file_objects=("${objects[@]:0:${#sources[@]}}")

# The five targets, linked two at a time: the file readers with the file sources, the stream
# and caller-number targets with all.
pids=()
for target in wave_reader ima_block gsm_block voice_stream caller_number; do
  linked=("${file_objects[@]}")
  case "$target" in voice_stream | caller_number) linked=("${objects[@]}") ;; esac
  clang++ "${flags[@]}" -fsanitize=fuzzer "voice/fuzz/${target}_fuzz.cpp" "${linked[@]}" -lgsm \
    -o "$out/$target" &
  pids+=($!)
  mkdir -p "$out/corpus-$target"
  [ "$(jobs -r | wc -l)" -lt 2 ] || wait -n
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Seed the wave reader with files in every format the library writes.
printf 'RIFF\x26\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00data\x02\x00\x00\x00\x80\x81' \
  > "$out/corpus-wave_reader/pcm.wav"
printf 'RIFF\x34\x00\x00\x00WAVEfmt \x14\x00\x00\x00\x11\x00\x01\x00\x40\x1f\x00\x00\xd7\x0f\x00\x00\x00\x01\x04\x00\x02\x00\xf9\x01fact\x04\x00\x00\x00\x00\x00\x00\x00data\x04\x00\x00\x00\x00\x80\xc8\x00' \
  > "$out/corpus-wave_reader/ima.wav"
printf '\x08\x01\x03\x10\x35\x80\x10\x10\x62\x10\x63\x10\x03' > "$out/corpus-voice_stream/events"
cp "$out/corpus-wave_reader/"*.wav "$out/corpus-caller_number/"

# The stream and caller-number targets write their work files in TMPDIR: keep them in $out.
fuzz_one() {
  TMPDIR="$out" "$out/$1" -max_total_time=20 -max_len=4096 -print_final_stats=0 "$out/corpus-$1"
}
. .ci/lib/fuzz_in_pairs.sh
fuzz_in_pairs "$out" fuzz_one wave_reader ima_block gsm_block voice_stream caller_number
