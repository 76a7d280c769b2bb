#!/usr/bin/env bash
# The Java bridge round trip (jni_roundtrip) run twice: free on every core, then with the whole process
# (the JVM's threads too) pinned to one core. Prints each run's table and both ratio lines side by side.
#   bench/jni_roundtrip.sh [build-dir]       (default: build; CORE=<n> picks the core, CALLS, ROUNDS)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
BIN=$BUILD/bin/jni_roundtrip
[[ -x $BIN ]] || { echo "missing $BIN: build the target jni_roundtrip" >&2; exit 1; }
CORE=${CORE:-$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')}
ARGS=(--calls "${CALLS:-20000}" --rounds "${ROUNDS:-5}")

echo "== free" >&2
free_out=$("$BIN" "${ARGS[@]}")
echo "$free_out" >&2
echo "== pinned to core $CORE" >&2
pinned_out=$(taskset -c "$CORE" "$BIN" "${ARGS[@]}")
echo "$pinned_out" >&2

echo "free:              $(grep '^ratio' <<< "$free_out")"
echo "pinned to core $CORE: $(grep '^ratio' <<< "$pinned_out")"
