#!/usr/bin/env bash
# Builds the library and the stand-in host, then runs the host's stepped unwrap on a mesh (the shipped sample
# by default): the result, with its new UVs, comes back as WORKDIR/output.obj (default out/). Paths are taken
# relative to the folder the script is called from. With MW_HOST naming a built host, nothing is set up or
# built.
set -euo pipefail
caller=$(pwd)
root=$(cd "$(dirname "$0")" && pwd)
fromCaller() {
    case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$caller/$1" ;;
    esac
}
input=$(fromCaller "${1:-$root/tools/samples/strip.obj}")
workdir=$(fromCaller "${2:-out}")
host=${MW_HOST:-}
if [ -z "$host" ]; then
    cd "$root"
    ./setup.sh
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"${JOBS:-4}" --target mapweave mapweave_host
    host=$root/build/tools/mapweave_host
fi
"$host" options
"$host" unwrap "$input" "$workdir"
