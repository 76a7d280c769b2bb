#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build, tests and benchmarks need.
set -euo pipefail

PACKAGES=(
  g++ clang binutils cmake ninja-build make pkg-config git
  nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libzip-dev zipcmp zipmerge ziptool
  libssl-dev libcpp-httplib-dev libcli11-dev zlib1g-dev libbrotli-dev uuid-dev libffi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  openjdk-17-jdk-headless
  libspdlog-dev
  python3 unzip curl openssl tmux bsdextrautils
)
# Benchmarks only (bench scripts install these themselves too).
if [[ "${LANTERN_BENCH_DEPS:-0}" == 1 ]]; then
  PACKAGES+=(nginx)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

echo "install-deps: installing ${missing[*]}" >&2
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  echo "install-deps: install failed, refreshing package lists and retrying" >&2
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
