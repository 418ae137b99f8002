# Sourced by the fuzz steps. libFuzzer runs one process per target on one core; the CI machine
# has two, so targets run two at a time: each still gets its full time, the step half the
# wall time.
#
# fuzz_in_pairs <log folder> <function> <target>...
#   calls "<function> <target>" for every target (two at a time, each into <log folder>/<target>.log)
#   and shows the end of each log in target order. Returns non-zero when any run failed, after
#   showing that log's last 40 lines.
fuzz_in_pairs() {
  local logs=$1 run=$2
  shift 2
  local targets=("$@") status=0 i j
  for ((i = 0; i < ${#targets[@]}; i += 2)); do
    local pair=("${targets[@]:i:2}") pids=()
    for j in "${!pair[@]}"; do
      echo "fuzzing ${pair[j]}"
      "$run" "${pair[j]}" > "$logs/${pair[j]}.log" 2>&1 &
      pids+=($!)
    done
    for j in "${!pids[@]}"; do
      if wait "${pids[j]}"; then
        tail -n 4 "$logs/${pair[j]}.log"
      else
        echo "== ${pair[j]} failed:"
        tail -n 40 "$logs/${pair[j]}.log"
        status=1
      fi
    done
  done
  return $status
}
