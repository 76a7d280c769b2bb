#!/usr/bin/env bash
# Runs the packaged road, the remote road and the account sample with known secrets (publisher app key,
# account-server key, the stand-in's login and push tokens, the tokens the account server hands out) and
# searches for them in clear: decoded logs, flogs_n.zip, preferences.dat, every file of the data folders,
# stdout and stderr; the logs are searched for the app ids too. A hit names value and file.
# Last line "secrets: F files scanned, 0 in clear"; exit 0 only then.
#   tests/secrets/scan.sh [build-dir]
# First proves it fails: a value planted in a copy of a decoded log must be found.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
BIN=$BUILD/app/bin
FIND="python3 $ROOT/tests/secrets/find.py"
SCENARIO=$ROOT/java/resources/engine/standin/default-scenario.json
PACK=$BUILD/bin/secrets_pack_logs
for f in "$BIN/lantern-launcher" "$BIN/lantern-devserver" "$BIN/lantern-account-sample" "$BIN/lantern-logcat" "$PACK" \
         "$BUILD/app/packaged/resversion.json" "$BUILD/cdn" "$SCENARIO"; do
  [[ -e $f ]] || { echo "missing $f: build the apps and lantern-app-content" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/lantern-secrets.XXXXXX)
SERVER_PID=""
cleanup() {
  if [[ -n $SERVER_PID ]]; then kill -TERM "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi
  [[ -n ${KEEP_WORK:-} ]] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/logs"

# Known values, fresh per run so that nothing found can be left over from another run.
tag=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
APP_ID=scanappid$tag APP_KEY=scanappkey$tag
ACCOUNT_APP=scanaccountapp$tag ACCOUNT_KEY=scanaccountkey$tag
LOGIN_TOKEN=scanlogintoken$tag PUSH_TOKEN=scanpushtoken$tag
python3 - "$SCENARIO" "$WORK/scenario.json" "$LOGIN_TOKEN" "$PUSH_TOKEN" <<'PY' || exit 1
import sys
text = open(sys.argv[1], encoding="utf-8").read()
for old, new in (("standin-token-${uuid}", sys.argv[3]), ("standin-push-token-0123456789abcdef", sys.argv[4])):
    if old not in text:
        sys.exit(f"the stand-in's scenario no longer holds {old}")
    text = text.replace(old, new)
open(sys.argv[2], "w", encoding="utf-8").write(text)
PY
export LANTERN_KOVA_SCENARIO=$WORK/scenario.json LANTERN_KOVA_APP_ID=$APP_ID LANTERN_KOVA_APP_KEY=$APP_KEY

fail() { echo "secrets: $*" >&2; exit 1; }
ROAD=(--headless --accept-privacy --exit-after-game --target-fps 0)

# 1. The packaged road.
timeout -k 5 120 "$BIN/lantern-launcher" --data-dir "$WORK/packaged" "${ROAD[@]}" \
  > "$WORK/logs/packaged.stdout" 2> "$WORK/logs/packaged.stderr" || fail "packaged road: exit $?"

# 2. The remote road, against a development server started here with its account side on.
UPGRADE=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["UPGRADE_PATH"])' "$BUILD/app/packaged/resversion.json")
ONLINE=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["onlineVersion"])' "$BUILD/app/packaged/resversion.json")
LANTERN_ACCOUNT_KEY=$ACCOUNT_KEY "$BIN/lantern-devserver" --port 0 --cdn "$BUILD/cdn" --cdn-mount "/resources/$UPGRADE" \
  --online-version "$ONLINE" --account-app-id "$ACCOUNT_APP" > "$WORK/logs/server.stdout" 2> "$WORK/logs/server.stderr" &
SERVER_PID=$!
URL=""
for _ in $(seq 100); do
  URL=$(sed -n 's/^lantern-devserver listening on \(http:[^ ]*\)$/\1/p' "$WORK/logs/server.stdout")
  [[ -n $URL ]] && break
  sleep 0.05
done
[[ -n $URL ]] || fail "lantern-devserver did not start"
timeout -k 5 120 "$BIN/lantern-launcher" --remote --server "$URL" --data-dir "$WORK/remote" "${ROAD[@]}" \
  > "$WORK/logs/remote.stdout" 2> "$WORK/logs/remote.stderr" || fail "remote road: exit $?"

# 3. The account sample, twice on one data folder (register, then log in to the saved account).
for run in 1 2; do
  LANTERN_ACCOUNT_KEY=$ACCOUNT_KEY timeout -k 5 120 "$BIN/lantern-account-sample" --base-url "$URL/account/" \
    --app-id "$ACCOUNT_APP" --data-dir "$WORK/account" > "$WORK/logs/account-$run.stdout" \
    2> "$WORK/logs/account-$run.stderr" || fail "account sample run $run: exit $?"
  grep -q "^login: code 1" "$WORK/logs/account-$run.stdout" || fail "account sample run $run: no login"
done
# The tokens the account server handed out: each login the sample sent, sent again (signed as the SDK signs)
# and the token of its answer.
ACCOUNT_TOKENS=$(curl -sS -f "$URL/_account/requests" | python3 -c '
import base64, hashlib, json, sys, urllib.request
url, key = sys.argv[1], sys.argv[2]
logins = {json.dumps(r["fields"], sort_keys=True) for r in json.load(sys.stdin) if r["path"] == "user/login"}
for text in sorted(logins):
    fields = {k: v for k, v in sorted(json.loads(text).items()) if k != "sign"}
    fields["sign"] = hashlib.md5(("".join(k + v for k, v in fields.items()).strip() + key).encode()).hexdigest()
    body = base64.b64encode(json.dumps(fields, separators=(",", ":")).encode())
    req = urllib.request.Request(url + "/account/user/login", data=body,
                                 headers={"Content-Type": "application/json;charset=utf-8"})
    answer = json.load(urllib.request.urlopen(req, timeout=10))
    if answer.get("error_no") != 0:
        sys.exit(f"login again refused: {answer}")
    print(answer["result"]["token"])' "$URL" "$ACCOUNT_KEY")
[[ -n $ACCOUNT_TOKENS ]] || fail "the account server logged in no account"
kill -TERM "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=""

# The values, and the files: every file of the data folders, and each road's logs decoded (logs/).
{
  printf 'publisher app key\tall\t%s\n' "$APP_KEY"
  printf 'account-server key\tall\t%s\n' "$ACCOUNT_KEY"
  printf 'stand-in login token\tall\t%s\n' "$LOGIN_TOKEN"
  printf 'stand-in push token\tall\t%s\n' "$PUSH_TOKEN"
  n=0; for t in $ACCOUNT_TOKENS; do n=$(( n + 1 )); printf 'account server token %d\tall\t%s\n' "$n" "$t"; done
  printf 'publisher app id\tlogs\t%s\n' "$APP_ID"
  printf 'account app id\tlogs\t%s\n' "$ACCOUNT_APP"
} > "$WORK/values"
for data in packaged remote account; do
  [[ -f $WORK/$data/preferences.dat ]] || fail "$data: no preferences.dat"
  if [[ -d $WORK/$data/flogs ]]; then
    "$BIN/lantern-logcat" --raw "$WORK/$data/flogs" > "$WORK/logs/$data.decoded" || fail "$data: logs do not decode"
    # The roads pack no logs themselves (the game asks for it): packed here as the game would.
    [[ -f $WORK/$data/flogs_n.zip ]] || "$PACK" "$WORK/$data" > /dev/null || fail "$data: logs do not pack"
  fi
  [[ -f $WORK/$data/flogs_n.zip ]] &&
    { "$BIN/lantern-logcat" --raw "$WORK/$data/flogs_n.zip" > "$WORK/logs/$data.zip.decoded" || fail "$data: flogs_n.zip does not decode"; }
done
[[ -s $WORK/logs/packaged.decoded && -s $WORK/logs/remote.decoded ]] || fail "a road wrote no log"
cmp -s "$WORK/logs/packaged.decoded" "$WORK/logs/packaged.zip.decoded" || fail "packaged: flogs_n.zip holds other logs"
grep -q "GetPushToken Success" "$WORK/logs/packaged.decoded" || fail "the packaged road asked no push token"

# The search must find a value planted in a copy of a decoded log.
mkdir -p "$WORK/self/logs"
{ cat "$WORK/logs/packaged.decoded"; echo "planted line $LOGIN_TOKEN"; } > "$WORK/self/logs/planted.decoded"
planted=$($FIND "$WORK/values" "$WORK/self/logs/planted.decoded")
[[ $? -ne 0 && $planted == *"stand-in login token ($LOGIN_TOKEN) in clear in $WORK/self/logs/planted.decoded"* ]] ||
  fail "the search missed a planted value: $planted"

mapfile -t files < <(find "$WORK/packaged" "$WORK/remote" "$WORK/account" "$WORK/logs" -type f | sort)
$FIND "$WORK/values" "${files[@]}"
