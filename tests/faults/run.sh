#!/usr/bin/env bash
# Fault runs: the launcher's remote road (and, for the account side, the account sample) against a development
# server this script starts (port 0, a copy of the build's CDN folder where a case changes it, its account side
# on), faults set through the server's control paths, a fresh data folder per case. One line per case, "fault <case> ok" or "fault <case> FAILED: <why>", then
# "faults: N ok, M failed"; exit 0 only with none failed.
#   tests/faults/run.sh [build-dir] [case ...]      (default: build, every case)
# Before the cases, the cache check and the store check prove they fail on a planted bad file.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
shift $(( $# > 0 ? 1 : 0 ))
APP=$BUILD/app/bin/lantern-launcher
SERVER=$BUILD/app/bin/lantern-devserver
SAMPLE=$BUILD/app/bin/lantern-account-sample
CDN=$BUILD/cdn
VERSION_FILE=$BUILD/app/packaged/resversion.json
KEY=$BUILD/content-signing/catalog.key
CHECK="python3 $ROOT/tests/faults/check.py"
for f in "$APP" "$SERVER" "$SAMPLE" "$VERSION_FILE" "$KEY" "$CDN"; do
  [[ -e $f ]] || { echo "missing $f: build lantern-launcher, lantern-devserver, lantern-account-sample and lantern-app-content" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/lantern-faults.XXXXXX)
SERVER_PID=""
APP_PID=""
cleanup() {
  [[ -n $APP_PID ]] && kill -KILL "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  stop_server
  [[ -n ${KEEP_WORK:-} ]] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT

UPGRADE=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["UPGRADE_PATH"])' "$VERSION_FILE")
ONLINE=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["onlineVersion"])' "$VERSION_FILE")
MOUNT=/resources/$UPGRADE
CATALOG=$CDN/Android/catalog_main_$ONLINE.json
LOCAL_LIST=$BUILD/app/packaged/content/LocalResCatalog.json
# The largest bundle the road downloads: the one the download cases aim at.
read -r BUNDLE BUNDLE_SIZE < <($CHECK biggest-bundle "$CATALOG" "$LOCAL_LIST")
BUNDLE_PATH=$MOUNT/Android/$BUNDLE
[[ -n ${BUNDLE:-} ]] || { echo "no remote bundle in $CATALOG" >&2; exit 1; }

# --- server -------------------------------------------------------------------------------------------
URL=""
ACCOUNT_KEY=fault-account-key-0001
ACCOUNT_APP=fault-app
start_server() {  # cdn-dir [online-version]
  local cdn=$1 version=${2:-$ONLINE}
  LANTERN_ACCOUNT_KEY=$ACCOUNT_KEY "$SERVER" --port 0 --cdn "$cdn" --cdn-mount "$MOUNT" --online-version "$version" \
    --account-app-id "$ACCOUNT_APP" > "$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  URL=""
  for _ in $(seq 100); do
    URL=$(sed -n 's/^lantern-devserver listening on \(http:[^ ]*\)$/\1/p' "$WORK/server.out")
    [[ -n $URL ]] && return 0
    sleep 0.05
  done
  echo "lantern-devserver did not start: $(cat "$WORK/server.out")" >&2
  return 1
}
stop_server() {
  if [[ -n $SERVER_PID ]]; then
    kill -TERM "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
    SERVER_PID=""
  fi
}
post() { curl -sS -f -X POST -H 'Content-Type: application/json' --data "$2" "$URL$1" > /dev/null; }
stats_of() { curl -sS -f "$URL/_stats" | $CHECK path-stats "$1"; }  # -> requests ranges bytesSent

# --- the app ------------------------------------------------------------------------------------------
ROAD_ARGS=(--headless --verbose --accept-privacy --exit-after-handover --frames 1000000)
# Runs the road on a data folder to its end (hand-over or a stop after SECONDS); output in OUT.
road() {  # data seconds fps [args]
  local data=$1 seconds=$2 fps=$3; shift 3
  OUT=$data.out
  timeout -k 5 "$seconds" "$APP" --remote --server "$URL" --data-dir "$data" --target-fps "$fps" \
    "${ROAD_ARGS[@]}" "$@" > "$OUT" 2>&1
}
# Starts the road in the background (APP_PID), output in OUT.
road_start() {  # data fps [args]
  local data=$1 fps=$2; shift 2
  OUT=$data.out
  "$APP" --remote --server "$URL" --data-dir "$data" --target-fps "$fps" "${ROAD_ARGS[@]}" "$@" > "$OUT" 2>&1 &
  APP_PID=$!
}
# Waits until OUT holds a line matching REGEX or SECONDS pass, waits GRACE seconds more, then stops the app.
road_until() {  # regex seconds grace
  local regex=$1 seconds=$2 grace=$3 found=1
  local end=$(( $(date +%s) + seconds ))
  while (( $(date +%s) < end )) && kill -0 "$APP_PID" 2>/dev/null; do
    if grep -qE "$regex" "$OUT"; then found=0; break; fi
    sleep 0.2
  done
  [[ $found -eq 0 ]] && sleep "$grace"
  kill -TERM "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
  APP_PID=""
  grep -qE "$regex" "$OUT"
}
handed_over() { grep -q '^lantern-launcher: hand-over at frame [0-9]*$' "$OUT"; }
has() { grep -qF -- "$1" "$OUT"; }

# --- cases: each sets WHY and returns non-zero on failure ----------------------------------------------
WHY=""
fail() { WHY=$*; return 1; }

# A broken transfer fails the download (the content system does not retry it); its part stays, and the next
# run asks only the rest, with a Range.
case_drop() {
  start_server "$CDN" || fail "no server" || return
  post /_faults "{\"path\":\"$BUNDLE_PATH\",\"dropAfter\":$(( BUNDLE_SIZE / 2 )),\"times\":1}" || fail "fault not set" || return
  road_start "$WORK/drop" 60
  road_until "DownloadState: Download Failed: " 60 1 || fail "first run: no failure (tail: $(tail -n 3 "$OUT"))" || return
  ls "$WORK/drop/content/bundles/$BUNDLE"/*.part > /dev/null 2>&1 || fail "no partial download was kept" || return
  curl -sS -f -X DELETE "$URL/_stats" > /dev/null
  road "$WORK/drop" 90 60 || fail "second run: exit $? (tail: $(tail -n 3 "$OUT"))" || return
  handed_over || fail "second run: no hand-over" || return
  read -r requests ranges sent < <(stats_of "$BUNDLE_PATH")
  (( ranges >= 1 && sent < BUNDLE_SIZE )) || fail "second run: $ranges ranges, $sent of $BUNDLE_SIZE bytes sent" || return
  $CHECK cache "$WORK/drop" "$BUNDLE" > "$WORK/why" || fail "$(cat "$WORK/why")"
}

case_stall() {
  start_server "$CDN" || fail "no server" || return
  post /_faults "{\"path\":\"$BUNDLE_PATH\",\"stallAfter\":$(( BUNDLE_SIZE / 2 )),\"stallSeconds\":12,\"times\":1}" ||
    fail "fault not set" || return
  local t0=$SECONDS
  road "$WORK/stall" 120 60 || fail "exit $? (tail: $(tail -n 3 "$OUT"))" || return
  handed_over || fail "no hand-over" || return
  has "Download timed out. Restarting download..." || fail "no restart line" || return
  (( SECONDS - t0 >= 10 )) || fail "finished in $(( SECONDS - t0 )) s, before the 10 s stall limit" || return
  $CHECK cache "$WORK/stall" "$BUNDLE" > "$WORK/why" || fail "$(cat "$WORK/why")"
}

# Shared by the corrupt and truncated bundle: fetched once more, then the download fails naming the bundle.
expect_bundle_refused() {  # data
  road_start "$1" 60
  road_until "DownloadState: Download Failed: " 90 2 || fail "no download failure (tail: $(tail -n 3 "$OUT"))" || return
  grep "DownloadState: Download Failed: " "$OUT" | grep -qF "$BUNDLE" || fail "the failure does not name $BUNDLE" || return
  ! handed_over || fail "handed over with a bad bundle" || return
  read -r requests _ _ < <(stats_of "$BUNDLE_PATH")
  (( requests == 2 )) || fail "bundle asked $requests times, not twice" || return
  $CHECK cache "$1" > "$WORK/why" || fail "$(cat "$WORK/why")"
}

case_corrupt_bundle() {
  start_server "$CDN" || fail "no server" || return
  post /_faults "{\"path\":\"$BUNDLE_PATH\",\"corruptOffset\":$(( BUNDLE_SIZE / 2 )),\"corruptCount\":4}" ||
    fail "fault not set" || return
  expect_bundle_refused "$WORK/corrupt"
}

case_truncated_bundle() {
  local cdn=$WORK/cdn-truncated
  cp -r "$CDN" "$cdn"
  truncate -s $(( BUNDLE_SIZE / 2 )) "$cdn/Android/$BUNDLE"
  start_server "$cdn" || fail "no server" || return
  expect_bundle_refused "$WORK/truncated"
}

# A CDN copy with catalog version V: the current catalog changed by EDIT, signed by MODE (see check.py).
publish() {  # cdn version edit mode
  cp -r "$CDN" "$1"
  $CHECK publish "$1/Android" "$CATALOG" "$LOCAL_LIST" "$2" "$3" "$4" "$KEY" > "$WORK/why" || { WHY=$(cat "$WORK/why"); return 1; }
}

# The road stops in CheckCatalogState with the catalog refused and nothing cached.
expect_catalog_refused() {  # data text-in-failure
  road_start "$1" 60
  road_until "CheckCatalogState: CheckCatalog Failed" 60 2 || fail "no catalog failure (tail: $(tail -n 3 "$OUT"))" || return
  grep "CheckCatalogState: CheckCatalog Failed" "$OUT" | grep -qF "$2" || fail "the failure does not say '$2'" || return
  ! has "DownloadState: Enter" || fail "the road went on to DownloadState" || return
  [[ -z $(ls -A "$1/content/catalogs" 2>/dev/null) ]] || fail "a catalog was cached: $(ls "$1/content/catalogs")"
}

case_bad_signature() {
  publish "$WORK/cdn-badsig" "$ONLINE.1" version bad || fail "$WHY" || return
  start_server "$WORK/cdn-badsig" "$ONLINE.1" || fail "no server" || return
  expect_catalog_refused "$WORK/badsig" "signature"
}

case_vms_500() {
  start_server "$CDN" || fail "no server" || return
  post /_vms/table '{"answers":[{"status":500,"body":{"error":"injected"}}]}' || fail "table not set" || return
  local t0=$SECONDS
  road_start "$WORK/vms500" 60
  road_until "get remote config with error result, 3:" 60 2 || fail "no final warning (tail: $(tail -n 3 "$OUT"))" || return
  local tries
  tries=$(curl -sS -f "$URL/_vms/requests" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
  [[ $tries == 3 ]] || fail "$tries version checks, not 3" || return
  (( SECONDS - t0 >= 8 )) || fail "three tries in $(( SECONDS - t0 )) s, not 3 s apart" || return
  ! has "CheckConfigState: Enter" || fail "the road went on to CheckConfigState"
}

case_kill_mid_download() {
  start_server "$CDN" || fail "no server" || return
  local rate=$(( BUNDLE_SIZE / 8 > 16 ? BUNDLE_SIZE / 8 : 16 ))  # about 8 s for the whole bundle
  post /_faults "{\"path\":\"$BUNDLE_PATH\",\"throttle\":$rate}" || fail "fault not set" || return
  road_start "$WORK/kill" 60
  local sent=0
  for _ in $(seq 300); do
    read -r _ _ sent < <(stats_of "$BUNDLE_PATH")
    (( sent >= BUNDLE_SIZE / 2 )) && break
    sleep 0.1
  done
  kill -KILL "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=""
  (( sent >= BUNDLE_SIZE / 2 )) || fail "only $sent bytes went out" || return
  ls "$WORK/kill/content/bundles/${BUNDLE}"/*.part > /dev/null 2>&1 || fail "no partial download was kept" || return
  curl -sS -f -X DELETE "$URL/_faults" > /dev/null && curl -sS -f -X DELETE "$URL/_stats" > /dev/null
  road "$WORK/kill" 90 60 || fail "second run: exit $? (tail: $(tail -n 3 "$OUT"))" || return
  handed_over || fail "second run: no hand-over" || return
  read -r requests ranges sent < <(stats_of "$BUNDLE_PATH")
  (( ranges >= 1 && sent < BUNDLE_SIZE )) || fail "second run: $ranges ranges, $sent of $BUNDLE_SIZE bytes sent" || return
  $CHECK cache "$WORK/kill" "$BUNDLE" > "$WORK/why" || fail "$(cat "$WORK/why")"
}

case_kill_mid_save() {
  start_server "$CDN" || fail "no server" || return
  local data=$WORK/save t0 t1
  t0=$(date +%s%N)
  road "$data" 90 0 || fail "first run: exit $?" || return
  t1=$(date +%s%N)
  $CHECK store "$data" > "$WORK/keys" || fail "first run: $(cat "$WORK/keys")" || return
  local span=$(( (t1 - t0) / 1000000 ))
  for run in $(seq 50); do
    road_start "$data" 0
    sleep "$(python3 -c "import random; print(random.uniform(0, $span / 1000))")"
    kill -KILL "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=""
    $CHECK store "$data" "$WORK/keys" > "$WORK/why" || fail "run $run: $(cat "$WORK/why")" || return
  done
  road "$data" 90 0 || fail "last run: exit $?" || return
  handed_over || fail "last run: no hand-over" || return
  $CHECK store "$data" "$WORK/keys" > "$WORK/why" || fail "last run: $(cat "$WORK/why")"
}

# Runs a script in a mount namespace of its own, with the data folder on a filesystem of the case's choice.
in_namespace() {  # script
  unshare -m bash -euo pipefail -c "$1"
}

case_full_disk() {
  command -v unshare > /dev/null || fail "unshare is not installed" || return
  start_server "$CDN" || fail "no server" || return
  # The size a road's data folder needs, then a tmpfs that holds it with 2 MiB to spare.
  road "$WORK/disk-probe" 90 0 || fail "probe run: exit $?" || return
  local used size
  used=$(du -sb "$WORK/disk-probe" | cut -f1)
  size=$(( used + 2 * 1024 * 1024 ))
  local data=$WORK/disk
  mkdir -p "$data"
  cat > "$WORK/disk.sh" <<EOF
mount -t tmpfs -o size=$size tmpfs "$data" || { echo "cannot mount a tmpfs: this machine does not allow it"; exit 3; }
run() { timeout -k 5 90 "$APP" --remote --server "$URL" --data-dir "$data" --target-fps 0 ${ROAD_ARGS[*]} > "\$1" 2>&1; }
run "$WORK/disk-1.out" || { echo "first run: exit \$?"; exit 1; }
cp "$data/preferences.dat" "$WORK/disk-before.dat"
dd if=/dev/zero of="$data/filler" bs=64k status=none 2> /dev/null || true
[[ \$(df --output=avail -B1 "$data" | tail -n 1 | tr -d ' ') -lt 65536 ]] || { echo "the disk did not fill"; exit 1; }
run "$WORK/disk-2.out" || { echo "full disk: exit \$?"; exit 1; }
cp "$data/preferences.dat" "$WORK/disk-during.dat"
ls "$data"/flogs/*.txt | sort > "$WORK/disk-logs-2"
rm -f "$data/filler"
run "$WORK/disk-3.out" || { echo "room again: exit \$?"; exit 1; }
cp "$data/preferences.dat" "$WORK/disk-after.dat"
ls -l --time-style=+%s.%N "$data"/flogs/ > "$WORK/disk-logs-3"
newest=\$(ls -t "$data"/flogs/*.txt | head -n 1)
[[ -s \$newest ]] || { echo "room again: the new log file \$newest is empty"; exit 1; }
umount "$data"
EOF
  in_namespace "$(cat "$WORK/disk.sh")" > "$WORK/why" 2>&1 || fail "$(tail -n 2 "$WORK/why")" || return
  OUT=$WORK/disk-2.out
  handed_over || fail "full disk: no hand-over" || return
  grep -q "No space left on device" "$OUT" || fail "full disk: no write failure was logged" || return
  cmp -s "$WORK/disk-before.dat" "$WORK/disk-during.dat" ||
    $CHECK same-store "$WORK/disk-before.dat" "$WORK/disk-during.dat" > "$WORK/why" || fail "full disk: $(cat "$WORK/why")" || return
  OUT=$WORK/disk-3.out
  handed_over || fail "room again: no hand-over" || return
  ! grep -q "No space left on device" "$OUT" || fail "room again: writes still fail"
}

case_read_only_data() {
  command -v unshare > /dev/null || fail "unshare is not installed" || return
  start_server "$CDN" || fail "no server" || return
  local data=$WORK/ro
  road "$data" 90 0 || fail "first run: exit $?" || return
  cat > "$WORK/ro.sh" <<EOF
mount --bind "$data" "$data" && mount -o remount,bind,ro "$data" || { echo "cannot remount read-only: this machine does not allow it"; exit 3; }
touch "$data/probe" 2> /dev/null && { echo "the folder is still writable"; exit 1; }
rc=0
timeout -k 5 90 "$APP" --remote --server "$URL" --data-dir "$data" --target-fps 0 ${ROAD_ARGS[*]} > "$WORK/ro-2.out" 2>&1 || rc=\$?
umount "$data"
exit \$rc
EOF
  in_namespace "$(cat "$WORK/ro.sh")" > "$WORK/why" 2>&1 || fail "read-only run: exit $? $(tail -n 2 "$WORK/why")" || return
  OUT=$WORK/ro-2.out
  handed_over || fail "no hand-over on a read-only folder" || return
  grep -q "Read-only file system" "$OUT" || fail "no write failure was logged"
}

case_unsafe_names() {
  # A catalog naming a bundle "../x", correctly signed.
  publish "$WORK/cdn-unsafe" "$ONLINE.2" unsafe-bundle-name good || fail "$WHY" || return
  start_server "$WORK/cdn-unsafe" "$ONLINE.2" || fail "no server" || return
  expect_catalog_refused "$WORK/unsafe-1" "is not a safe name" || return
  stop_server
  # A bundle holding "../" and absolute entries, listed by a correctly signed catalog.
  local escape=/tmp/lantern-fault-escape-$$
  publish "$WORK/cdn-entries" "$ONLINE.3" "unsafe-entries:$escape" good || fail "$WHY" || return
  start_server "$WORK/cdn-entries" "$ONLINE.3" || fail "no server" || return
  # The road downloads it (its checksum is the catalog's) but opens it only when an asset of it loads, which
  # refuses it ("not a valid key"); either way nothing of it lands outside the cache.
  road_start "$WORK/unsafe-2" 60
  road_until "not a valid key|hand-over at frame" 90 1 || fail "neither refused nor finished (tail: $(tail -n 3 "$OUT"))" || return
  $CHECK cache "$WORK/unsafe-2" > "$WORK/why" || fail "$(cat "$WORK/why")" || return
  local outside
  outside=$(find "$WORK" /tmp -maxdepth 4 -name "*lantern-fault-escape*" 2>/dev/null | grep -v "^$WORK/cdn-entries" | head -n 3)
  [[ -z $outside ]] || fail "written outside the cache: $outside"
}

# Hostile account answers: every step of the account sample reports a failure code, and nothing crashes.
# The steps' paths answer FAULT (a /_account/faults body without "path"); run A faults game information too,
# run B leaves it whole so that login and the role upload read the hostile answers after a good init.
ACCOUNT_PATHS=(game/info user/register user/login role/save)
account_run() {  # name key steps expected-lines
  local name=$1 key=$2 steps=$3 expected=$4 out=$WORK/account-$1.out rc=0
  LANTERN_ACCOUNT_KEY=$key timeout -k 5 120 "$SAMPLE" --base-url "$URL/account/" --app-id "$ACCOUNT_APP" \
    --data-dir "$WORK/account-$name" --steps "$steps" > "$out" 2> "$out.err" || rc=$?
  (( rc == 0 )) || fail "$name: exit $rc (stderr: $(tail -n 2 "$out.err"))" || return
  ! grep -qE "Sanitizer|terminate called|Segmentation" "$out.err" || fail "$name: $(grep -m1 -E "Sanitizer|terminate|Segmentation" "$out.err")" || return
  local got
  got=$(grep -E '^(init|login|role|logout): ' "$out" | sed -E 's/ msg .*//' | tr '\n' ';')
  [[ $got == "$expected" ]] || fail "$name: steps printed '$got', expected '$expected'"
}
account_fault() {  # name fault-body run-a-expected run-b-expected [steps]
  local name=$1 body=$2 steps=${5:-init,login,role,logout} p
  curl -sS -f -X DELETE "$URL/_account/faults" > /dev/null || fail "faults not cleared" || return
  for p in "${ACCOUNT_PATHS[@]}"; do
    # A file, not an argument: the 2 MiB body is over the size of one argument.
    printf '%s' "{\"path\":\"$p\",${body#\{}" > "$WORK/account-fault.json"
    curl -sS -f -X POST -H 'Content-Type: application/json' --data-binary @"$WORK/account-fault.json" \
      "$URL/_account/faults" > /dev/null || fail "$name: fault not set on $p" || return
  done
  account_run "$name-a" "$ACCOUNT_KEY" "$steps" "$3" || return
  curl -sS -f -X POST -H 'Content-Type: application/json' --data '{"path":"game/info","times":0}' \
    "$URL/_account/faults" > /dev/null || fail "$name: game info not restored" || return
  account_run "$name-b" "$ACCOUNT_KEY" "$steps" "$4"
}
case_account_hostile() {
  start_server "$CDN" || fail "no server" || return
  local big=$WORK/account-2mib.json
  python3 -c 'import json; print(json.dumps({"raw": "{\"msg\":\"" + "x" * (2 << 20) + "\"}"})[1:], end="")' > "$big"
  local deep=$WORK/account-deep.json
  python3 -c 'n = 100000; print("\"raw\":\"{\\\"error_no\\\":0,\\\"result\\\":" + "[" * n + "]" * n + "}\"}", end="")' > "$deep"
  # Transport failures (3), answers that are no judged object (6), the server's refusal of a bad sign (10/7).
  account_fault 500 '{"status":500}' "init: code 3;login: code 9;role: code 3;logout: code 9;" \
    "init: code 1;login: code 3;role: code 3;logout: code 1;" || return
  account_fault empty '{"raw":""}' "init: code 6;login: code 9;role: code 6;logout: code 9;" \
    "init: code 1;login: code 6;role: code 6;logout: code 1;" || return
  account_fault not-json '{"raw":"<html>busy</html>"}' "init: code 6;login: code 9;role: code 6;logout: code 9;" \
    "init: code 1;login: code 6;role: code 6;logout: code 1;" || return
  account_fault no-error-no '{"raw":"{\"msg\":\"ok\",\"result\":{}}"}' \
    "init: code 6;login: code 9;role: code 6;logout: code 9;" \
    "init: code 1;login: code 6;role: code 6;logout: code 1;" || return
  account_fault 2mib "{$(cat "$big")" "init: code 3;login: code 9;role: code 3;logout: code 9;" \
    "init: code 1;login: code 3;role: code 3;logout: code 1;" || return
  account_fault deep "{$(cat "$deep")" "init: code 6;login: code 9;role: code 6;logout: code 9;" \
    "init: code 1;login: code 6;role: code 6;logout: code 1;" || return
  account_fault hang '{"hang":true}' "init: code 3;login: code 9;" "init: code 1;login: code 3;" init,login || return
  curl -sS -f -X DELETE "$URL/_account/faults" > /dev/null || fail "faults not cleared" || return
  account_run bad-sign wrong-key-0000 init,login,role,logout \
    "init: code 10 backend_code 7 net info;login: code 9;role: code 10 backend_code 7 net save;logout: code 9;"
}

# --- the checks must catch a planted fault -------------------------------------------------------------
self_check() {
  local d=$WORK/self
  mkdir -p "$d/content/bundles/b"
  printf 'payload' > "$d/content/bundles/b/$(printf 'other' | sha256sum | cut -d' ' -f1)"
  if $CHECK cache "$d" > /dev/null; then echo "the cache check passed a file whose SHA-256 differs from its name" >&2; return 1; fi
  mkdir -p "$d/store"
  printf 'LANTERNPREFS 1 00000000 2\n{}' > "$d/store/preferences.dat"
  if $CHECK store "$d/store" > /dev/null; then echo "the store check passed a store with a bad checksum" >&2; return 1; fi
  return 0
}

ALL=(drop stall corrupt-bundle truncated-bundle bad-signature vms-500 account-hostile kill-mid-download kill-mid-save
     full-disk read-only-data unsafe-names)
CASES=("$@")
(( ${#CASES[@]} > 0 )) || CASES=("${ALL[@]}")
self_check || exit 1
ok=0 failed=0
for c in "${CASES[@]}"; do
  WHY=""
  if "case_${c//-/_}"; then
    echo "fault $c ok"; ok=$(( ok + 1 ))
  else
    echo "fault $c FAILED: ${WHY:-unknown}"; failed=$(( failed + 1 ))
  fi
  [[ -n $APP_PID ]] && { kill -KILL "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=""; }
  stop_server
done
echo "faults: $ok ok, $failed failed"
(( failed == 0 ))
