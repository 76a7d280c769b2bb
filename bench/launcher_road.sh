#!/usr/bin/env bash
# The launcher's road to the game's launcher scene against the bare start, side by side in one run.
# On a data folder warmed by a first run (consent and platform stored), headless and uncapped
# (--target-fps 0), it alternates the bare start (--frames 1) with the road (--exit-after-handover) and
# prints medians of REPEAT runs; frames= counts the road's frames at the shipped 60 fps.
#   packaged road: frames=N time_ms=T floor_ms=F ratio=R     (remote content off)
#   remote road:   the same against a development server this script starts and stops (warm cache)
#   bench/launcher_road.sh [build-dir]       (default: build; REPEAT=11)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
REPEAT=${REPEAT:-11}
APP=$BUILD/app/bin/lantern-launcher
SERVER=$BUILD/app/bin/lantern-devserver
VERSION_FILE=$BUILD/app/packaged/resversion.json
for f in "$APP" "$SERVER" "$VERSION_FILE"; do
  [[ -e $f ]] || { echo "missing $f: build the targets lantern-launcher, lantern-devserver and lantern-app-content" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/lantern-road-bench.XXXXXX)
SERVER_PID=""
cleanup() {
  if [[ -n $SERVER_PID ]] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the app once; prints its wall time in ms. The road must hand over.
run_ms() {  # data-dir kind(bare|road) extra-args...
  local data=$1 kind=$2; shift 2
  local args=(--headless --target-fps 0 --data-dir "$data" "$@")
  if [[ $kind == bare ]]; then args+=(--frames 1); else args+=(--exit-after-handover --frames 100000); fi
  local t0 t1 out
  t0=$(now_ns)
  out=$("$APP" "${args[@]}") || { echo "lantern-launcher failed ($kind): $out" >&2; exit 1; }
  t1=$(now_ns)
  if [[ $kind == road && $out != *"hand-over at frame"* ]]; then echo "no hand-over: $out" >&2; exit 1; fi
  echo $(( (t1 - t0) / 1000 )) | awk '{ printf "%.3f\n", $1 / 1000 }'
}

# The road's frame count at 60 fps.
frames_at_60() {  # data-dir extra-args...
  local data=$1; shift
  local out
  out=$("$APP" --headless --target-fps 60 --data-dir "$data" --exit-after-handover --frames 100000 "$@")
  sed -n 's/^lantern-launcher: hand-over at frame \([0-9]*\)$/\1/p' <<< "$out"
}

measure() {  # label data-dir extra-args...
  local label=$1 data=$2; shift 2
  "$APP" --headless --accept-privacy --target-fps 0 --data-dir "$data" --exit-after-handover --frames 100000 "$@" > /dev/null
  local bare=() road=()
  for _ in $(seq "$REPEAT"); do
    bare+=("$(run_ms "$data" bare "$@")")
    road+=("$(run_ms "$data" road "$@")")
  done
  local floor time frames
  floor=$(printf '%s\n' "${bare[@]}" | median)
  time=$(printf '%s\n' "${road[@]}" | median)
  frames=$(frames_at_60 "$data" "$@")
  printf '%s frames=%s time_ms=%.1f floor_ms=%.1f ratio=%.2f\n' "$label" "$frames" "$time" "$floor" \
    "$(awk -v t="$time" -v f="$floor" 'BEGIN { print t / f }')"
}

measure "packaged road:" "$WORK/packaged"

upgrade=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["UPGRADE_PATH"])' "$VERSION_FILE")
online=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["onlineVersion"])' "$VERSION_FILE")
"$SERVER" --port 0 --cdn "$BUILD/cdn" --cdn-mount "/resources/$upgrade" --online-version "$online" > "$WORK/server.out" 2>&1 &
SERVER_PID=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^lantern-devserver listening on \(http:[^ ]*\)$/\1/p' "$WORK/server.out")
  [[ -n $url ]] && break
  sleep 0.05
done
[[ -n $url ]] || { echo "lantern-devserver did not start: $(cat "$WORK/server.out")" >&2; exit 1; }
measure "remote road:" "$WORK/remote" --remote --server "$url"
