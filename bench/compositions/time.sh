#!/usr/bin/env bash
# Times whole frames of large generated compositions with `kelvo-run --timing`: a chain and a wide
# graph of N additions, the chain listed out of order, the chain when nothing changes, one addition
# over a loop of 1000 slices, and N colour fill layers.
#
#   bench/compositions/time.sh [N] [FRAMES]      (defaults 10000 and 300)
#
# Uses $KELVO_RUN, else build/release/Tools/kelvo-run/kelvo-run (built by ./run.sh; build in Release for
# figures). Prints one summary line per composition, with the time of its first frame; compare ratios from
# one run, not absolute times.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
n="${1:-10000}"
frames="${2:-300}"
kelvo_run="${KELVO_RUN:-$root/build/release/Tools/kelvo-run/kelvo-run}"
if [ ! -x "$kelvo_run" ]; then
  echo "time.sh: $kelvo_run is missing; build it with ./run.sh --help or set KELVO_RUN" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for spec in "chain $n" "shuffled $n" "steady $n" "wide $n" "loop 1000" "layers $n"; do
  set -- $spec
  python3 "$root/bench/compositions/generate.py" "$1" "$2" "$work/$1"
  output="$("$kelvo_run" --timing -n "$frames" "$work/$1")"
  summary="$(grep '^Timing:' <<<"$output")"
  # The first frame builds the evaluation copy, the plan, the slots and the schedule.
  first="$(grep -m1 -E '^Run 0: Frame 0: [0-9.e+-]+ms$' <<<"$output")"
  first="${first#Run 0: Frame 0: }"
  echo "$1 $2: ${summary#Timing: }, first ${first%ms} ms"
done
