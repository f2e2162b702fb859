#!/usr/bin/env bash
# Installs the dependencies, builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs all tests with CTest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/stage.sh
stage install-deps scripts/install-deps.sh
# Let ccache hit across clones of the repository in other folders (for the debug build too, whose
# objects would otherwise be keyed by the folder they were built in); room for the three builds of CI.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
build=build/test
# Line tables are all the sanitizers' reports need, at a fraction of full debug information's cost; the
# benchmarks are built in Release only (by .ci/run and run.sh).
stage configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKELVO_BUILD_BENCH=OFF -DKELVO_UNITY_BUILD=ON >/dev/null
stage build cmake --build "$build"
stage tests ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
