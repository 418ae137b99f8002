#!/usr/bin/env bash
# A short libFuzzer run of the engine's readers of what the modem and the remote station send:
# the frame reader and the DLE reader, each checked to decide the same way however the bytes
# are split over reads, and the DIS, DCS and identity readers on the frames they give; built
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
# FUZZ_SECONDS sets the run time (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${FUZZ_SECONDS:-20}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Iengine/include -Iplatform/include)
sources=(engine/src/frame_reader.cpp engine/src/result_word.cpp engine/src/dis_dcs.cpp
         engine/src/frame_trace.cpp engine/src/station_identity.cpp engine/src/trace_format.cpp
         platform/src/dle_reader.cpp platform/src/date_text.cpp)
clang++ "${flags[@]}" engine/fuzz/frame_reader_fuzz.cpp "${sources[@]}" -o "$out/frame_reader"

# Seeds: cut bytes, then a DIS with a shielded DLE and OK; a result line before a frame.
mkdir -p "$out/corpus"
printf '\x05\x09\xff\x13\x80\x00\x10\x10\xf4\x80\x03\x10\x10\x10\x03\r\nOK\r\n' > "$out/corpus/dis"
printf '\x03\x0c\x7e\r\nERROR\r\n\xff\x13\x84\x12\x34\x10\x03\r\nOK\r\n' > "$out/corpus/error"
printf '\x01\x02\xff\x03\x40  4321-99-7\x12\x34\x10\x03\r\nOK\r\n' > "$out/corpus/csi"

echo "fuzzing frame_reader"
"$out/frame_reader" -max_total_time="$seconds" -max_len=600 -print_final_stats=0 \
  "$out/corpus" 2>&1 | tail -n 3
