#!/usr/bin/env bash
# The virtual line under AddressSanitizer and UndefinedBehaviorSanitizer: one fax call between
# two built-in machines, and modems renewed as programs open and close their ports. Any error
# or leak ends the step with a failure (about 40 s).
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two compiles at a time; a failed one fails the step at its wait.
flags=(-std=c++20 -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined -Wall -Wextra -Werror)
objects=()
pids=()
for source in tools/vline/*.cpp; do
    object="$work/$(basename "${source%.cpp}").o"
    g++ "${flags[@]}" $(pkg-config --cflags spandsp) -c "$source" -o "$object" &
    pids+=($!)
    objects+=("$object")
    [ "$(jobs -r | wc -l)" -lt 2 ] || wait -n
done
for pid in "${pids[@]}"; do wait "$pid"; done
g++ "${flags[@]}" "${objects[@]}" $(pkg-config --libs spandsp) -ltiff -o "$work/vline"

printf 'Sanitized line check\n' > "$work/page.txt"
efix -i text -o tiffg3 -p 215x30mm -n "$work/page.tif" "$work/page.txt" 2>/dev/null

"$work/vline" --machine "role=receive,number=300,file=$work/rx.tif" \
    --machine "role=call,dial=300,delay=0,file=$work/page.tif" --timeout 90 > "$work/call.txt"
grep -q 'role=receive status=ok pages=1' "$work/call.txt"

"$work/vline" --modem "$work/ttyA=100" --modem "$work/ttyB=200" --timeout 30 \
    --ready "$work/ready" > /dev/null &
line=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
for _ in 1 2 3 4 5; do
    exec 3<>"$work/ttyA"
    printf 'ATE0\r' >&3
    sleep 0.2
    exec 3>&-
    sleep 0.1
done
kill -TERM "$line"
wait "$line"
echo "vline under sanitizers: clean"
