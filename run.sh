#!/usr/bin/env bash
# Installs the dependencies, builds kelvo-run in Release and runs it. With no argument it prints the
# values of the counter_toggle example, frame by frame; otherwise the arguments go to kelvo-run as they
# are (see `./run.sh --help`).
set -euo pipefail
cd "$(dirname "$0")"
# Everything but the program's own output goes to standard error, so standard output holds its data.
scripts/install-deps.sh >&2
# Let ccache hit across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" --target kelvo-run >&2
if [ $# -eq 0 ]; then
  set -- -n 12 --values - examples/counter_toggle
fi
exec "$build/Tools/kelvo-run/kelvo-run" "$@"
