#!/usr/bin/env bash
# Installs the dependencies, builds the editor lattix-loft and the headless runner kelvo-run in Release, and
# starts one of them:
#   ./run.sh                      the editor on the counter_toggle example; without a display, the runner
#                                 prints that example's values frame by frame instead (said on stderr)
#   ./run.sh lattix-loft ARGS...  the editor with ARGS
#   ./run.sh kelvo-run ARGS...    the runner with ARGS
#   ./run.sh ARGS...              the runner with ARGS (see `./run.sh --help`)
# Paths in ARGS are the caller's: the script never changes the folder the program starts in.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# Everything but the program's own output goes to standard error, so standard output holds its data.
"$root/scripts/install-deps.sh" >&2
# Let ccache hit across clones of the repository in other folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# The Release build that test.sh builds and tests, with the same options in the same folder. Configured
# once; after that ninja runs CMake again by itself when a list file changes.
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/configure-release.sh" >&2
fi
runner="$build/Tools/kelvo-run/kelvo-run"
editor="$build/Editor/App/lattix-loft"
example="$root/examples/counter_toggle"

if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    cmake --build "$build" --target lattix-loft kelvo-run >&2
    exec "$editor" "$example"
  fi
  cmake --build "$build" --target kelvo-run >&2
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the editor cannot open a window;" \
       "running the headless runner on examples/counter_toggle instead (./run.sh kelvo-run ARGS... runs" \
       "it directly)" >&2
  exec "$runner" -n 12 --values - "$example"
fi

case "$1" in
  lattix-loft)
    shift
    cmake --build "$build" --target lattix-loft >&2
    exec "$editor" "$@"
    ;;
  kelvo-run)
    shift
    ;;
esac
cmake --build "$build" --target kelvo-run >&2
exec "$runner" "$@"
