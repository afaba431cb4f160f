#!/usr/bin/env bash
# Builds Orvendal and runs every test: an ordinary build with GCC, the same
# with Clang (every target, warnings as errors, the tests but the end-to-end
# ones, clang-tidy), and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -LE e2e
# clang-tidy (.clang-tidy: bugprone, performance, concurrency) on every source.
run-clang-tidy -p build-clang -quiet -j "$jobs" \
    "$PWD/(app|data|platform|verificar|lotes|tests|bench)/.*\.cpp\$" > build-clang/clang-tidy.log 2>&1 \
    || { grep -E 'warning:|error:' build-clang/clang-tidy.log; echo "clang-tidy found the above"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# GLib's slice allocator would keep libmdb's objects reachable, out of the
# leak check's sight.
export G_SLICE=always-malloc
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=g++
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
