#!/usr/bin/env bash
# Installs the dependencies, builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs all tests with CTest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Let ccache hit across clones of the repository in other folders (for the debug build too, whose
# objects would otherwise be keyed by the folder they were built in).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
