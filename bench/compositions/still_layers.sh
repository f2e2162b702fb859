#!/usr/bin/env bash
# The cost of a frame in which nothing changes, by the number of layers: N rectangles side by side at the
# top level, nothing animating them, stepped by `kelvo-run --timing` (Step, GetLayers and the editor's
# observation of every frame). A still prototype should cost next to nothing whatever its size.
#
#   bench/compositions/still_layers.sh KELVO_RUN [FRAMES] [N ...]   (defaults 300; 250 1000 4000 16000)
#
# Prints one line per size: the median frame in milliseconds and in microseconds per layer. Fails when a
# run fails or logs a fault. Build kelvo-run in Release for figures; compare ratios from one run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelvo_run="${1:?usage: still_layers.sh KELVO_RUN [FRAMES] [N ...]}"
frames="${2:-300}"
shift $(($# >= 2 ? 2 : 1))
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then
  sizes=(250 1000 4000 16000)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for n in "${sizes[@]}"; do
  python3 "$root/bench/compositions/generate.py" rectangles "$n" "$work/still$n"
  if ! "$kelvo_run" --timing -n "$frames" "$work/still$n" > "$work/out" 2>&1; then
    echo "still $n: kelvo-run failed" >&2
    tail -5 "$work/out" >&2
    status=1
    continue
  fi
  if grep -q -E '^FAIL|ERROR|AddressSanitizer|runtime error' "$work/out"; then
    echo "still $n: the run logged a fault" >&2
    grep -m5 -E '^FAIL|ERROR|AddressSanitizer|runtime error' "$work/out" >&2
    status=1
    continue
  fi
  median="$(sed -n -E 's/^Timing:.* median ([0-9.e+-]+) ms.*/\1/p' "$work/out")"
  if [ -z "$median" ]; then
    echo "still $n: no timing line" >&2
    status=1
    continue
  fi
  python3 -c "import sys; m=float(sys.argv[1]); n=int(sys.argv[2]); print(f'still {n}: median frame {m:.4f} ms, {1000*m/n:.4f} us a layer')" "$median" "$n"
done
exit $status
