#!/bin/bash
# The app folder runs from a copy elsewhere: every program is in bin/, finds liblantern.so through an
# $ORIGIN-relative RUNPATH (never the build tree), and only programs that use Java map the JVM library.
# usage: app_folder_test.sh APP_DIR PROGRAM...
# LANTERN_JVM_LINKED=1 (AddressSanitizer builds, which link libjvm into liblantern.so) skips the JVM checks.
set -u
jvm_linked=${LANTERN_JVM_LINKED:-0}
app=$1
shift
fail() { echo "FAIL: $*"; status=1; }
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -a "$app" "$tmp/app"
copy=$tmp/app

for program in "$@"; do
  bin=$copy/bin/$program
  [ -x "$bin" ] || { fail "$program is not in bin/"; continue; }
  runpath=$(readelf -d "$bin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  expected='$ORIGIN/../lib'
  # With the JVM linked, the JVM's folder follows the app's own.
  [ "$jvm_linked" = 1 ] && runpath=${runpath%%:/*}
  [ "$runpath" = "$expected" ] || fail "$program: RUNPATH is '$runpath', not \$ORIGIN/../lib"
  lib=$(ldd "$bin" | sed -n 's/^\s*liblantern\.so => \(\S*\).*/\1/p')
  [ "$lib" = "$copy/bin/../lib/liblantern.so" ] || fail "$program loads liblantern.so from '$lib'"
  [ "$jvm_linked" = 1 ] || ! ldd "$bin" | grep -q libjvm || fail "$program links the JVM library"
done

# A program that uses no Java never maps the JVM.
maps=$(LD_DEBUG=files "$copy/bin/lantern-logcat" --help 2>&1 >/dev/null | grep -c 'libjvm') || true
[ "$jvm_linked" = 1 ] || [ "$maps" = 0 ] || fail "lantern-logcat --help loads libjvm"

# The copied app runs from its own folder.
if ! out=$("$copy/bin/lantern-launcher" --data-dir "$tmp/data" --frames 10 --headless 2>&1); then
  fail "the copied launcher failed: $out"
fi
[ $status = 0 ] && echo "app folder runs where copied"
exit $status
