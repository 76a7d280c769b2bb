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
command -v openssl >/dev/null 2>&1 || need+=(openssl)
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

# --- TLS pair: nginx serving the same file over HTTPS with a certificate made here; our client into a file
# against `curl -o FILE`, both trusting only that CA. Medians with min and max of wall time, throughput and CPU.
TLS_NGINX_PID=""
tls_stop() {
  if [[ -n "$TLS_NGINX_PID" ]] && kill -0 "$TLS_NGINX_PID" 2>/dev/null; then
    kill -QUIT "$TLS_NGINX_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$TLS_NGINX_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  TLS_NGINX_PID=""
}
tls_pair() {
  local dir="$WORK/tls"
  mkdir -p "$dir/logs" "$dir/tmp"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Lantern Bench CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
  local port
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
  cat >"$dir/nginx.conf" <<EOF
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $dir/server.pem;
    ssl_certificate_key $dir/server.key;
    root $WORK/www;
  }
}
EOF
  trap 'tls_stop; cleanup' EXIT
  "$NGINX" -e "$dir/logs/error.log" -p "$dir" -c "$dir/nginx.conf"
  for _ in $(seq 50); do [[ -s "$dir/nginx.pid" ]] && break; sleep 0.1; done
  TLS_NGINX_PID="$(cat "$dir/nginx.pid")"
  local url="https://127.0.0.1:$port/big.bin"
  curl -s --cacert "$dir/ca.pem" -o /dev/null "$url"  # warm the page cache and the server
  python3 - "$RUNS" "$url" "$dir/ca.pem" "$WORK/tls-out.bin" "$(stat -c %s "$WORK/www/big.bin")" "$FETCH" <<'EOF'
import os, statistics, subprocess, sys, time
runs, url, ca, out, size, fetch = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6]
cmds = {"ours": [fetch, url, "--file", out, "--ca", ca], "curl": ["curl", "-s", "--cacert", ca, "-o", out, url]}
wall, cpu = {k: [] for k in cmds}, {k: [] for k in cmds}
for run in range(1, runs + 1):
    for name, cmd in cmds.items():
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        secs = time.perf_counter() - start
        got = os.path.getsize(out) if os.path.exists(out) else 0
        if status != 0 or got != size:
            sys.exit(f"http_download: TLS run of {name} ended with status {status}, {got} of {size} bytes")
        os.remove(out)
        wall[name].append(secs)
        cpu[name].append(usage.ru_utime + usage.ru_stime)
    print(f"TLS run {run}: ours {wall['ours'][-1]:.3f} s ({cpu['ours'][-1]:.3f} s CPU), "
          f"curl {wall['curl'][-1]:.3f} s ({cpu['curl'][-1]:.3f} s CPU)", file=sys.stderr)
med = lambda xs: statistics.median(xs)
mbps = lambda secs: size / secs / 1e6
print(f"TLS download of {size / 2**20:.0f} MiB from nginx on 127.0.0.1 (HTTPS, test CA), into a file, "
      f"median [min, max] of {runs} alternating runs")
for name in cmds:
    w, c = wall[name], cpu[name]
    print(f"  {'ours' if name == 'ours' else 'curl -o FILE':13} {mbps(med(w)):6.0f} MB/s [{mbps(max(w)):.0f}, {mbps(min(w)):.0f}]"
          f"   wall {med(w):.3f} s [{min(w):.3f}, {max(w):.3f}]   CPU {med(c):.3f} s [{min(c):.3f}, {max(c):.3f}]")
throughput = med(wall["curl"]) / med(wall["ours"])
cpu_ratio = med(cpu["ours"]) / med(cpu["curl"])
print(f"  TLS ratio to curl: throughput {throughput:.3f}, CPU {cpu_ratio:.3f}x"
      f"   (goal: >= 0.95 at <= 1.1x: {'met' if throughput >= 0.95 and cpu_ratio <= 1.1 else 'not met'})")
EOF
  tls_stop
  trap cleanup EXIT
}

if [[ "${TLS_ONLY:-0}" == 1 ]]; then tls_pair; exit 0; fi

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

tls_pair
