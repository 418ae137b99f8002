#!/usr/bin/env bash
# Short libFuzzer runs of the TIFF and bitmap readers (whole files from anywhere), built with
# clang under AddressSanitizer and UndefinedBehaviorSanitizer.
# FUZZ_SECONDS sets the time per target (default 30); a failing input is kept in
# FUZZ_ARTIFACTS (default: the temporary folder, shown in the output).
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${FUZZ_SECONDS:-30}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Iimaging/include -Iplatform/include)
sources=(imaging/src/t4_codes.cpp imaging/src/t4_bit_reader.cpp imaging/src/t4_encoder.cpp
         imaging/src/t4_decoder.cpp imaging/src/page_image.cpp imaging/src/page_transform.cpp imaging/src/orientation.cpp
         imaging/src/packbits.cpp imaging/src/tiff_directory.cpp imaging/src/tiff_messages.cpp
         imaging/src/tiff_reader.cpp imaging/src/tiff_byte_order.cpp imaging/src/tiff_writer.cpp
         imaging/src/bmp_file.cpp
         platform/src/file_lock.cpp platform/src/status.cpp)

# Two compiles at a time; a failed one fails the step at its wait.
objects=()
pids=()
for source in "${sources[@]}"; do
  object="$out/$(basename "${source%.cpp}").o"
  clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
  pids+=($!)
  objects+=("$object")
  [ "$(jobs -r | wc -l)" -lt 2 ] || wait -n
done
for pid in "${pids[@]}"; do wait "$pid"; done

clang++ "${flags[@]}" imaging/fuzz/make_tiff_seeds.cpp "${objects[@]}" -o "$out/make_tiff_seeds"
mkdir -p "$out/corpus-tiff_reader" "$out/corpus-bitmap_reader"
"$out/make_tiff_seeds" "$out/corpus-tiff_reader" "$out/corpus-bitmap_reader"

targets=(tiff_reader bitmap_reader)
pids=()
for target in "${targets[@]}"; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "imaging/fuzz/fuzz_${target}.cpp" "${objects[@]}" \
    -o "$out/$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

fuzz_one() {
  "$out/$1" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="${FUZZ_ARTIFACTS:-$out/}" "$out/corpus-$1"
}
echo "fuzzing each target for ${seconds}s"
. .ci/lib/fuzz_in_pairs.sh
fuzz_in_pairs "$out" fuzz_one "${targets[@]}"
