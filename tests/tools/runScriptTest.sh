#!/usr/bin/env bash
# run.sh called from another folder with relative paths: they are the caller's, and a Tav file of the user's
# in the work folder survives the plug-in's start-up clean-up. Arguments: run.sh, a built stand-in host.
set -euo pipefail
run=$1
host=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/meshes" "$tmp/work"
"$host" sample "$tmp/meshes/mine.obj"
echo keep >"$tmp/work/mine.Tav"
cd "$tmp"
MW_HOST="$host" "$run" meshes/mine.obj work
test -s work/output.obj
test "$(cat work/mine.Tav)" = keep
echo "run.sh: paths from the caller, user's Tav file kept"
