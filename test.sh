#!/usr/bin/env bash
# Installs the dependencies, builds in two configurations and runs every test with CTest. Each test program
# is compiled once. With clang, AddressSanitizer and UndefinedBehaviorSanitizer (build/test): the engine,
# the libraries and the tools, where outside input arrives, and the editor's document model, which reads
# pasted and stored patches, with their tests and the fuzz targets over them (whose seeds CTest replays). In
# Release (build/release, GCC): every target, with the editor's tests.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/stage.sh
stage install-deps scripts/install-deps.sh
# Let ccache hit across clones of the repository in other folders (for the debug build too, whose
# objects would otherwise be keyed by the folder they were built in); room for both builds and the fuzz one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
jobs="$(nproc)"
build=build/test
stage configure scripts/configure-sanitize.sh >/dev/null
stage build cmake --build "$build"
stage tests ctest --test-dir "$build" --output-on-failure -j "$jobs"
# Release, benchmarks too: warnings are errors there as well, and GCC reports some of them
# (-Warray-bounds, -Wstringop-overflow, ...) only when it optimises.
release=build/release
stage release-configure scripts/configure-release.sh >/dev/null
stage release-build cmake --build "$release"
# Unity batches hide a file that leans on what an earlier file of its batch included: every header and
# source must compile on its own as well. That check needs only the two builds and keeps the processors
# busy, while the editor's tests mostly wait on their windows (two cores are then a fifth busy): it runs
# beside them under the idle scheduling policy, so it takes only the time they leave, and its result is
# awaited after theirs. Its own process group lets an early exit stop it.
mkdir -p build
self_contained_log=build/self-contained.log
set -m
( stage self-contained "${idle[@]}" python3 scripts/check-self-contained.py -j "$jobs" "$release" "$build" ) \
  >"$self_contained_log" 2>&1 &
self_contained=$!
set +m
trap 'kill -- "-$self_contained" 2>/dev/null || true' EXIT
# The benchmarks' figures are for hand use (ctest -L bench).
status=0
stage editor-tests ctest --test-dir "$release" --output-on-failure -j "$jobs" -LE '^bench$' || status=$?
stage self-contained-wait wait "$self_contained" || status=$?
cat "$self_contained_log"
exit $status
