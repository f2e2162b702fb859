#!/usr/bin/env bash
# Configures the sanitizer build in build/test, which test.sh and fuzz/run.sh share: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, the engine, the libraries, the tools and the editor's
# document model with their tests, and every library instrumented for libFuzzer, so that the fuzz targets
# are built beside the tests rather than in a third build (CTest replays their seeds; fuzz/run.sh fuzzes).
# Extra arguments are passed on to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables are all the sanitizers' reports need, at a fraction of full debug information's cost.
# The compilers are named as cache entries, so that a build folder GCC made is made again with clang.
exec cmake -S . -B build/test -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON \
  -DKELVO_FUZZ=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKELVO_BUILD_BENCH=OFF \
  -DKELVO_BUILD_EDITOR=OFF -DKELVO_UNITY_BUILD=ON "$@"
