#!/usr/bin/env bash
# The time the editor takes from its start to the first drawn window of a large generated composition,
# and its peak memory: the chain of N additions placed in rows, and the same chain without positions (its
# nodes piled at the graph's origin). Runs the real program on a virtual display, as a user opens a file.
#
#   bench/compositions/open_time.sh LATTIX_LOFT [N]      (N defaults to 10000)
#
# Prints one line per composition. Build the program in Release for figures; a Debug or sanitizer build
# prints its own, much larger ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${1:?usage: open_time.sh LATTIX_LOFT [N]}"
n="${2:-10000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A home of its own: the run neither reads nor writes the user's files.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:

status=0
for kind in placed chain; do
  python3 "$root/bench/compositions/generate.py" "$kind" "$n" "$work/$kind"
  if ! xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/time -f '%M' -o "$work/rss" \
      "$program" --open-time --screenshot "$work/$kind.png" "$work/$kind" 2> "$work/err"; then
    echo "open $kind $n: the program failed" >&2
    tail -5 "$work/err" >&2
    status=1
    continue
  fi
  # A run that logged a broken invariant fails the benchmark, as it would fail a test.
  python3 "$root/testing/program_faults.py" "$work/err" || status=1
  ms="$(sed -n 's/.*first frame \([0-9]*\) ms after start.*/\1/p' "$work/err" | head -1)"
  kb="$(tail -1 "$work/rss")"
  echo "open $kind $n: first frame ${ms:-?} ms after start, peak memory $((kb / 1024)) MB"
done
exit "$status"
