#!/usr/bin/env bash
# Every benchmark in one run, each figure against its target:
#   figure <name> <value> <op> <target> ok|MISSED
#   report: N figures, M missed, C cores
# Exit 1 when a figure is missed or a benchmark fails. The benchmarks' own output goes to REPORT_LOG
# (default: <build>/bench-report.log).
#   bench/report.sh [build-dir]       (default: build)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
LOG=${REPORT_LOG:-$BUILD/bench-report.log}
: > "$LOG"
figures=0 missed=0

# figure NAME VALUE OP TARGET: OP is >= or <=; an empty value (the benchmark failed) is missed.
figure() {
  local name=$1 value=$2 op=$3 target=$4 verdict=MISSED
  if [[ -n $value ]] && awk -v v="$value" -v t="$target" -v op="$op" \
      'BEGIN { exit !((op == ">=" && v >= t) || (op == "<=" && v <= t)) }'; then
    verdict=ok
  fi
  [[ -n $value ]] || value=none
  echo "figure $name $value $op $target $verdict"
  figures=$(( figures + 1 ))
  [[ $verdict == ok ]] || missed=$(( missed + 1 ))
}

# run NAME COMMAND...: the command's stdout, also appended to the log with its stderr.
run() {
  local name=$1; shift
  echo "== $name: $*" >> "$LOG"
  local out rc
  out=$("$@" 2>> "$LOG"); rc=$?
  echo "$out" >> "$LOG"
  [[ $rc -eq 0 ]] || echo "$name failed (exit $rc), see $LOG" >&2
  printf '%s' "$out"
}

# Content system against curl: time ratio curl / ours summed over both sets (200 x 1 MB, 2 x 100 MB), so
# bytes over time, for 1 and 4 concurrent requests.
out=$(run content_download bash "$ROOT/bench/content_download.sh" "$BUILD")
for limit in 1 4; do
  value=$(awk -v limit="$limit" '
    /^(200 x 1 MB|2 x 100 MB) / && $0 !~ /@60fps/ {
      rest = substr($0, 21); n = split(rest, f, " ")
      if (f[1] == limit) { curl += f[2]; ours += f[4]; rows++ }
    }
    END { if (rows == 2 && ours > 0) printf "%.2f", curl / ours }' <<< "$out")
  figure "content_download_c$limit" "$value" ">=" 0.95
done

# 200 MB: the script's memory run keeps the whole body, and the client refuses bodies over 256 MiB in memory.
out=$(BUILD=$BUILD SIZE_MB=${HTTP_SIZE_MB:-200} run http_download bash "$ROOT/bench/http_download.sh")
figure http_download_file "$(sed -n 's/^ *ours, into a file .* ratio \([0-9.]*\).*/\1/p' <<< "$out")" ">=" 0.95

# Log saver (1000 ms writer pause, the default) against spdlog's async file logger.
out=$(run log_capture "$BUILD/bin/bench_log_capture")
line=$(grep '^log saver 1000 ms vs spdlog async' <<< "$out")
figure log_capture_8thr "$(sed -n 's/.*thrpt x[0-9.]* \/ x\([0-9.]*\).*/\1/p' <<< "$line")" ">=" 1.0
figure log_capture_p50 "$(sed -n 's/.* p50 x\([0-9.]*\).*/\1/p' <<< "$line")" "<=" 1.0

out=$(REPEAT=${REPEAT:-11} run launcher_road bash "$ROOT/bench/launcher_road.sh" "$BUILD")
line=$(grep '^packaged road:' <<< "$out")
figure launcher_road_wall "$(sed -n 's/.* ratio=\([0-9.]*\).*/\1/p' <<< "$line")" "<=" 1.5
figure launcher_road_frames "$(sed -n 's/.* frames=\([0-9]*\) .*/\1/p' <<< "$line")" "<=" 40

out=$(run jni_roundtrip "$BUILD/bin/jni_roundtrip" --calls "${CALLS:-20000}" --rounds "${ROUNDS:-5}")
figure jni_vs_java "$(sed -n 's/^ratio bridge\/floor: throughput \([0-9.]*\)x.*/\1/p' <<< "$out")" ">=" 0.8

out=$(run tasks "$BUILD/bin/bench_tasks" --benchmark_color=false)
figure tasks_vs_callbacks "$(sed -n 's/.*tasks yielding once per frame vs std::function floor.*: \([0-9.]*\)x$/\1/p' <<< "$out")" "<=" 3.0

echo "report: $figures figures, $missed missed, $(nproc) cores"
(( missed == 0 ))
