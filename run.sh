#!/usr/bin/env bash
# Builds the library and the stand-in host, then runs the host on the shipped sample mesh: its exchange file
# goes through the plug-in library and comes back as out/output.obj.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-4}" --target mapweave mapweave_host
build/tools/mapweave_host options
build/tools/mapweave_host roundtrip "${1:-tools/samples/strip.obj}" "${2:-out}"
