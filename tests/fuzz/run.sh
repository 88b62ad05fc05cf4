#!/usr/bin/env bash
# Builds the exchange-file fuzzer with clang in its own build folder and runs it for about a minute over the
# seed corpus the tests write; any crash, leak or timeout fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-fuzz
jobs=${JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMW_FUZZ=ON -DMW_SANITIZE=ON \
    -DMW_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j"$jobs" --target tav_fuzz

tests=build/mapweave_tests
if [ ! -x "$tests" ]; then
    cmake --build "$build" -j"$jobs" --target mapweave_tests
    tests="$build/mapweave_tests"
fi
seeds="$build/fuzz_seeds"
corpus="$build/fuzz_corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
MW_FUZZ_SEEDS="$seeds" "$tests" --gtest_filter='RVTavIOTest.FuzzSeedsReadCleanly' >/dev/null

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
    "$build/tests/fuzz/tav_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 "$corpus" "$seeds"
