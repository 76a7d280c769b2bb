#!/bin/bash
# Runs lantern-account-sample's four steps against a lantern-devserver started here; stops it by its pid.
# Usage: run_against_devserver.sh DEVSERVER SAMPLE WORKDIR
set -euo pipefail
devserver=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
# Without a key the account side stays off and says so.
env -u LANTERN_ACCOUNT_KEY "$devserver" --port 0 >"$work/off.out" 2>&1 &
off=$!
for _ in $(seq 1 100); do
  grep -q "account server" "$work/off.out" && break
  sleep 0.1
done
kill "$off"; wait "$off" || true
grep -qx "lantern-devserver account server off (LANTERN_ACCOUNT_KEY is not set)" "$work/off.out" \
  || { echo "no account-off line"; cat "$work/off.out"; exit 1; }

export LANTERN_ACCOUNT_KEY=sample-key-0123
"$devserver" --port 0 --account-app-id sample-app >"$work/server.out" 2>"$work/server.err" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q "account server on" "$work/server.out" && break
  sleep 0.1
done
url=$(sed -n 's/^lantern-devserver account server on \(.*\)$/\1/p' "$work/server.out")
[ -n "$url" ] || { echo "no account server address"; cat "$work/server.out" "$work/server.err"; exit 1; }
"$sample" --base-url "$url" --app-id sample-app --data-dir "$work/data" 2>"$work/sample.err"
