#!/usr/bin/env bash
# Downloads through the content system against curl, side by side in one run, from one nginx on 127.0.0.1:
# 200 bundles of 1 MB and 2 bundles of 100 MB, at 1 and 4 concurrent requests. Both sides are timed the same
# way, as whole processes (start to exit, including ours reading its catalog and cache), alternating runs.
# Prints the median wall time with min and max, the time ratio (curl / ours: 1.0 is as fast as curl) and the
# median CPU time (user + system) of each side. Also times a download-size query over 10,000 bundles.
#   bench/content_download.sh [build-dir]       (default: build; REPEAT=5 runs per case)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
REPEAT=${REPEAT:-5}
TOOL=$BUILD/app/bin/lantern-content
DRIVER=$BUILD/bin/content_download_bench
PREFIX=http://content.placeholder.invalid/lantern
for f in "$TOOL" "$DRIVER"; do
  [[ -x $f ]] || { echo "missing $f: build the targets lantern-content and content_download_bench" >&2; exit 1; }
done
LANTERN_BENCH_DEPS=1 bash "$ROOT/scripts/install-deps.sh"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

WORK=$(mktemp -d /tmp/lantern-content-bench.XXXXXX)
chmod 755 "$WORK"
NGINX_PID=""
cleanup() {
  if [[ -n $NGINX_PID ]] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill -QUIT "$NGINX_PID"
    for _ in $(seq 50); do kill -0 "$NGINX_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Content sets: one group (= one bundle) per file, stored uncompressed.
make_set() {  # name count megabytes
  local dir=$WORK/$1 count=$2 mb=$3
  mkdir -p "$dir/src"
  {
    echo '{"groups": ['
    for i in $(seq 1 "$count"); do
      head -c $((mb * 1024 * 1024)) /dev/urandom > "$dir/src/f$i.bin"
      [[ $i -gt 1 ]] && echo ','
      echo "{\"name\":\"b$i\",\"compress\":false,\"labels\":[\"Loading\"],\"assets\":[{\"key\":\"Assets/f$i.bytes\",\"file\":\"f$i.bin\"}]}"
    done
    echo ']}'
  } > "$dir/src/manifest.json"
  "$TOOL" build --manifest "$dir/src/manifest.json" --out "$dir/out" --version 1 --remote-prefix "$PREFIX" > /dev/null
  rm -rf "$dir/src"
  chmod -R a+rX "$dir/out"
  ls "$dir/out/cdn/Android" | grep '\.bundle$' | sed "s|^|/$1/Android/|" > "$dir/paths"
}
echo "building content sets in $WORK ..." >&2
make_set small 200 1
make_set large 2 100

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
mkdir -p "$WORK/nginx/logs" "$WORK/www"
ln -s "$WORK/small/out/cdn" "$WORK/www/small"
ln -s "$WORK/large/out/cdn" "$WORK/www/large"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes 4;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 10000;
  client_body_temp_path $WORK/nginx/tmp;
  proxy_temp_path $WORK/nginx/tmp;
  fastcgi_temp_path $WORK/nginx/tmp;
  uwsgi_temp_path $WORK/nginx/tmp;
  scgi_temp_path $WORK/nginx/tmp;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
    disable_symlinks off;
  }
}
CONF
"$NGINX" -e "$WORK/nginx/logs/error.log" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf"
for _ in $(seq 50); do [[ -s $WORK/nginx/nginx.pid ]] && break; sleep 0.1; done
NGINX_PID=$(cat "$WORK/nginx/nginx.pid")
BASE=http://127.0.0.1:$PORT
curl -sf -o /dev/null "$BASE$(head -1 "$WORK/small/paths")" || { echo "nginx does not serve the content" >&2; exit 1; }

# "wall cpu" of one whole process: bash's time keyword, user + system of the process and its children.
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" > /dev/null; } 2>&1 ) || { echo "failed: $*" >&2; exit 1; }
  t=$(tail -1 <<< "$t")
  read -r r u sy <<< "$t"
  echo "$r $(echo "$u + $sy" | bc -l)"
}

curl_time() {  # set limit
  local out=$WORK/curl-out urls=() p
  rm -rf "$out"; mkdir -p "$out"
  while read -r p; do urls+=("$BASE$p" -o "$out/$(basename "$p")"); done < "$WORK/$1/paths"
  if [[ $2 -eq 1 ]]; then
    timed curl -sSf "${urls[@]}"
  else
    timed curl -sSf --no-progress-meter --parallel --parallel-max "$2" "${urls[@]}"
  fi
}

content_time() {  # set limit fps
  rm -rf "$WORK/data"
  timed "$DRIVER" download --runtime "$WORK/$1/out/runtime" --data "$WORK/data" --prefix "$PREFIX" \
    --cdn "$BASE/$1/Android" --limit "$2" --fps "$3"
}

# median min max of the numbers on stdin
stats() { sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2; printf "%.3f %.3f %.3f", m, v[1], v[NR]}'; }

echo "whole processes, median (min-max) of $REPEAT alternating runs; cpu = user + system, median" >&2
printf '%-20s %5s %22s %22s %7s %8s %8s %6s\n' case limit "curl s" "ours s" ratio curl_cpu our_cpu cpu_x
for set in small large; do
  for limit in 1 4; do
    for fps in 0 60; do
      [[ $fps -eq 60 && $set == large ]] && continue
      cw=(); cc=(); sw=(); sc=()
      for _ in $(seq "$REPEAT"); do
        read -r w c <<< "$(curl_time $set $limit)"; cw+=("$w"); cc+=("$c")
        read -r w c <<< "$(content_time $set $limit $fps)"; sw+=("$w"); sc+=("$c")
      done
      read -r cmed cmin cmax <<< "$(printf '%s\n' "${cw[@]}" | stats)"
      read -r smed smin smax <<< "$(printf '%s\n' "${sw[@]}" | stats)"
      read -r ccpu _ _ <<< "$(printf '%s\n' "${cc[@]}" | stats)"
      read -r scpu _ _ <<< "$(printf '%s\n' "${sc[@]}" | stats)"
      label="$set"; [[ $set == small ]] && label="200 x 1 MB" || label="2 x 100 MB"
      [[ $fps -eq 60 ]] && label="$label @60fps" || label="$label"
      printf '%-20s %5s %22s %22s %7.2f %8.3f %8.3f %6.2f\n' "$label" "$limit" \
        "$cmed ($cmin-$cmax)" "$smed ($smin-$smax)" "$(echo "$cmed / $smed" | bc -l)" \
        "$ccpu" "$scpu" "$(echo "$scpu / $ccpu" | bc -l)"
    done
  done
done
ms=$("$DRIVER" size-query --bundles 10000 --dir "$WORK/size-query")
echo "download-size query over 10,000 bundles (half cached): $ms ms"
