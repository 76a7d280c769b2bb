#!/usr/bin/env bash
# Log soak: runs lantern-log-soak (16 threads, 2,000 lines/s each, 30 s, frame loop with the log saver),
# checks the file again through lantern-logcat --raw, and proves the checker fails on a copy with one
# line removed, one doubled and two swapped. The soak's own line comes last.
#   tests/soak/log_soak.sh [build-dir]     (SOAK_THREADS, SOAK_SECONDS, SOAK_RATE override the load;
#                                           SOAK_MAX_RSS_MB the peak that passes, default 256)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
SOAK=$BUILD/bin/lantern-log-soak
LOGCAT=$BUILD/app/bin/lantern-logcat
for f in "$SOAK" "$LOGCAT"; do
  [[ -x $f ]] || { echo "missing $f: build the targets lantern-log-soak and lantern-logcat" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/lantern-log-soak.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "soak FAILED: $*" >&2; exit 1; }

MAX_RSS=${SOAK_MAX_RSS_MB:-256}
line=$("$SOAK" --max-rss-mb "$MAX_RSS" --threads "${SOAK_THREADS:-16}" --seconds "${SOAK_SECONDS:-30}" --rate "${SOAK_RATE:-2000}" \
  --dir "$WORK/data" --decoded "$WORK/decoded.txt" | tail -n 1)
rc=$?
[[ $rc -eq 0 ]] || fail "lantern-log-soak exit $rc: $line"

# The same file through the log reader program.
logfile=$(ls "$WORK"/data/flogs/*.txt | head -n 1)
"$LOGCAT" --raw "$logfile" > "$WORK/logcat.txt" || fail "lantern-logcat could not read $logfile"
again=$("$SOAK" --check "$WORK/logcat.txt" | tail -n 1) || fail "checked through lantern-logcat: $again"

# The checker must see a planted fault: "<kind> <expected count>" per edit of the decoded text.
plant() {  # edit-name -> prints the checker's line for an edited copy
  python3 - "$1" "$WORK/decoded.txt" "$WORK/$1.txt" <<'PY'
import sys
kind, src, dst = sys.argv[1:]
lines = open(src, encoding="utf-8").read().split("\n")
def record(message_prefix):
    i = next(k for k, l in enumerate(lines) if l.startswith(message_prefix))
    return i - 2, i + 2  # time, type, message, stack trace
a, b = record("soak t3 n100 ")
if kind == "removed":
    del lines[a:b]
elif kind == "doubled":
    lines[b:b] = lines[a:b]
elif kind == "swapped":
    c, d = record("soak t3 n101 ")
    lines[a:d] = lines[c:d] + lines[b:c] + lines[a:b]
open(dst, "w", encoding="utf-8").write("\n".join(lines))
PY
  "$SOAK" --check "$WORK/$1.txt" | tail -n 1
  return "${PIPESTATUS[0]}"
}
for case in "removed:lost 1," "doubled:duplicated 1," "swapped:reordered 1,"; do
  kind=${case%%:*}; want=${case#*:}
  got=$(plant "$kind"); prc=$?
  [[ $prc -ne 0 && $got == *"$want"* ]] || fail "the checker missed a $kind line (exit $prc): $got"
done

echo "$line"
[[ $line =~ lost\ 0,\ duplicated\ 0,\ reordered\ 0,\ rss-peak-mb\ ([0-9]+)$ ]] || fail "unexpected result: $line"
(( BASH_REMATCH[1] <= MAX_RSS )) || fail "peak resident size ${BASH_REMATCH[1]} MB is over $MAX_RSS"
