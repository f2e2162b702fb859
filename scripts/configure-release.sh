#!/usr/bin/env bash
# Configures the Release build in build/release, the one build that both the README's commands use: test.sh
# builds every target there and runs the editor's tests from it, and run.sh builds the programs the user
# starts from the same folder with the same options, so what the user runs is what the tests proved.
# Extra arguments are passed on to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
exec cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_CORE_TESTS=OFF \
  -DKELVO_UNITY_BUILD=ON "$@"
