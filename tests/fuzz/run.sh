#!/usr/bin/env bash
# Runs every fuzz target of BUILD for SECONDS each (FUZZ_SECONDS, default 60), half the cores at once
# (FUZZ_JOBS overrides), from the seeds in tests/fuzz/corpus/<target>/. One line per target:
#   fuzz <target> <s>s <n> execs <k> findings
# Findings stay in BUILD/findings/; exit 1 when there is one.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-${FUZZ_SECONDS:-60}}
here=$(cd "$(dirname "$0")" && pwd)
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}
(( jobs >= 1 )) || jobs=1
mkdir -p "$build/findings" "$build/logs"
# Targets that write files do it here; libFuzzer's exit skips their clean-up.
export LANTERN_FUZZ_SCRATCH="$build/scratch"
rm -rf "$LANTERN_FUZZ_SCRATCH"; mkdir -p "$LANTERN_FUZZ_SCRATCH"
trap 'rm -rf "$LANTERN_FUZZ_SCRATCH"' EXIT

# The seed folder of a target; every bean target shares result_beans.
seeds_of() {
  case "$1" in
    result_beans_*) echo "$here/corpus/result_beans" ;;
    *) echo "$here/corpus/$1" ;;
  esac
}

run_one() {
  local target=$1 name seeds work log execs found
  name=$(basename "$target"); name=${name#fuzz_}
  seeds=$(seeds_of "$name")
  work="$build/corpus/$name"
  log="$build/logs/$name.log"
  mkdir -p "$work"
  [[ -d "$seeds" ]] || { echo "fuzz $name: no seeds in $seeds" >&2; echo "fuzz $name 0s 0 execs 1 findings"; return; }
  rm -f "$build/findings/$name-"*
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$work" "$seeds" >"$log" 2>&1
  local rc=$?
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1 | awk '{print $2}')
  [[ -n "$execs" ]] || execs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  found=$(find "$build/findings" -maxdepth 1 -name "$name-*" -type f | wc -l)
  (( rc == 0 || found > 0 )) || found=1  # a run that died without an artifact is a finding too
  echo "fuzz $name ${seconds}s ${execs:-0} execs $found findings"
}
export -f run_one seeds_of
export build seconds here

targets=()
for t in "$build"/fuzz_*; do [[ -x "$t" && -f "$t" ]] && targets+=("$t"); done
if (( ${#targets[@]} == 0 )); then echo "fuzz: no targets in $build" >&2; exit 1; fi
results=$(printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {})
echo "$results" | sort
failed=$(echo "$results" | awk '$6 != 0' | wc -l)
if (( failed > 0 )); then
  echo "fuzz: $failed targets with findings (inputs in $build/findings/, logs in $build/logs/)" >&2
  exit 1
fi
exit 0
