#!/usr/bin/env bash
# Installs what the build and tests need on a fresh Debian machine; does nothing when all is there.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsuperlu-dev libmetis-dev libglu1-mesa-dev libopenblas0-serial clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
