#!/usr/bin/env bash
# Runs every fuzz target of BUILD for SECONDS each, from the seed corpus; fails on the first finding.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/artifacts"
status=0
for target in "$build"/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  work="$build/corpus/$name"
  mkdir -p "$work"
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "$work" "$here/corpus" >"$build/$name.log" 2>&1; then
    echo "$name found a fault: see $build/$name.log and $build/artifacts/" >&2
    tail -n 40 "$build/$name.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$build/$name.log" || true
  fi
done
exit $status
