#!/usr/bin/env bash
# Download throughput of the HTTP client against curl, side by side in one run.
# Starts Debian's nginx on 127.0.0.1 with a configuration of its own, serves a 500 MB file, and alternates
# five runs each of: our client into memory, our client into a file, `curl -o /dev/null`, and `curl -o FILE`.
# Pairs like with like: ours into a file against curl into a file. Ours into memory keeps the whole body, which
# curl cannot do; it is printed beside curl's discarding run as the nearest, not as a like pair. Prints median
# throughputs and the ratios. Stops only the nginx it started.
#
#   bench/http_download.sh            (BUILD=build-xyz to use another build folder, SIZE_MB=..., RUNS=...)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
SIZE_MB="${SIZE_MB:-500}"
RUNS="${RUNS:-5}"
FETCH="$BUILD/bin/lantern-http-fetch"

need=()
command -v curl >/dev/null 2>&1 || need+=(curl)
[[ -x /usr/sbin/nginx ]] || command -v nginx >/dev/null 2>&1 || need+=(nginx)
if [[ ${#need[@]} -gt 0 ]]; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "http_download: installing ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}" ||
    { $SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"; }
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

if [[ ! -x "$FETCH" ]]; then
  [[ -f "$BUILD/build.ninja" || -f "$BUILD/Makefile" ]] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target lantern-http-fetch -j 6 >/dev/null
fi

WORK="$(mktemp -d /tmp/lantern-http-bench.XXXXXX)"
NGINX_PID=""
cleanup() {
  if [[ -n "$NGINX_PID" ]] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill -QUIT "$NGINX_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$NGINX_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/logs" "$WORK/tmp"
chmod 755 "$WORK" "$WORK/www"  # nginx workers run as nobody
head -c "$((SIZE_MB * 1024 * 1024))" /dev/urandom >"$WORK/www/big.bin"
chmod 644 "$WORK/www/big.bin"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"

cat >"$WORK/nginx.conf" <<EOF
worker_processes 2;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $WORK/tmp/body;
  proxy_temp_path $WORK/tmp/proxy;
  fastcgi_temp_path $WORK/tmp/fastcgi;
  uwsgi_temp_path $WORK/tmp/uwsgi;
  scgi_temp_path $WORK/tmp/scgi;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
  }
}
EOF
"$NGINX" -e "$WORK/logs/error.log" -p "$WORK" -c "$WORK/nginx.conf"
for _ in $(seq 50); do [[ -s "$WORK/nginx.pid" ]] && break; sleep 0.1; done
NGINX_PID="$(cat "$WORK/nginx.pid")"
URL="http://127.0.0.1:$PORT/big.bin"
BYTES="$(stat -c %s "$WORK/www/big.bin")"

curl -s -o /dev/null "$URL"  # warm the page cache and the server
ours_mem=() ours_file=() theirs=() theirs_file=()
for run in $(seq "$RUNS"); do
  read -r got secs < <("$FETCH" "$URL")
  [[ "$got" == "$BYTES" ]] || { echo "http_download: memory run got $got of $BYTES bytes" >&2; exit 1; }
  ours_mem+=("$secs")
  read -r got secs < <("$FETCH" "$URL" --file "$WORK/out.bin")
  [[ "$got" == "$BYTES" ]] || { echo "http_download: file run got $got of $BYTES bytes" >&2; exit 1; }
  rm -f "$WORK/out.bin"
  ours_file+=("$secs")
  secs="$(curl -s -o /dev/null -w '%{time_total}' "$URL")"
  theirs+=("$secs")
  secs="$(curl -s -o "$WORK/out.bin" -w '%{time_total}' "$URL")"
  rm -f "$WORK/out.bin"
  theirs_file+=("$secs")
  echo "run $run: ours(memory) ${ours_mem[-1]} s, ours(file) ${ours_file[-1]} s," \
    "curl(/dev/null) ${theirs[-1]} s, curl(file) $secs s" >&2
done

python3 - "$BYTES" "${ours_mem[*]}" "${ours_file[*]}" "${theirs[*]}" "${theirs_file[*]}" <<'EOF'
import statistics, sys
size = int(sys.argv[1])
mem, file, curl, curl_file = ([float(x) for x in a.split()] for a in sys.argv[2:6])
rate = lambda secs: size / statistics.median(secs) / 1e6
m, f, c, cf = rate(mem), rate(file), rate(curl), rate(curl_file)
print(f"download of {size / 2**20:.0f} MiB from nginx on 127.0.0.1, median of {len(mem)} alternating runs")
print("  file pair (both write the body to a file)")
print(f"    curl -o FILE          {cf:8.0f} MB/s")
print(f"    ours, into a file     {f:8.0f} MB/s   ratio {f / cf:.3f}")
print("  not a like pair: ours keeps the body in memory, curl discards it")
print(f"    curl -o /dev/null     {c:8.0f} MB/s")
print(f"    ours, into memory     {m:8.0f} MB/s   ratio {m / c:.3f} (memory against discard)")
EOF
