#!/usr/bin/env bash
# Live values in the real program: lattix-loft opens a chain of N additions (every value changing every
# frame, laid out on a grid) on a virtual display with openbox, as a user opens a file; after it settles,
# the main thread's CPU is read from /proc over SECONDS. Prints one line per document and run with the
# machine's load. bench/editor_live_values.sh gives the same document's updates per second and time per
# update from inside; this one holds the program itself to the figures.
#
#   bench/program_live_values.sh [SECONDS] [RUNS] [N...]      (defaults 10, 3, and 1000 10000)
#
# Uses $LATTIX_LOFT, else build/release/Editor/App/lattix-loft (build it in Release).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
runs="${2:-3}"
shift $(( $# > 2 ? 2 : $# )) || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
program="${LATTIX_LOFT:-$root/build/release/Editor/App/lattix-loft}"
if [ ! -x "$program" ]; then
  echo "program_live_values.sh: $program is missing; build the target lattix-loft (Release)" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

# Runs inside the virtual display: the window manager, the program, and the reading of its main thread.
cat >"$work/inside.sh" <<'EOF'
#!/usr/bin/env bash
seconds="$1"; log="$2"; shift 2
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$@" >"$log" 2>&1 &
pid=$!
ticks() { # user + system time of the main thread, in clock ticks
  local stat rest
  stat="$(cat "/proc/$pid/task/$pid/stat" 2>/dev/null)" || return 1
  rest="${stat##*) }"
  set -- $rest
  echo $(( ${12} + ${13} ))
}
# Settled: the document is open and its nodes mounted.
sleep 8
if first="$(ticks)"; then
  start="$(date +%s.%N)"
  sleep "$seconds"
  last="$(ticks)"
  end="$(date +%s.%N)"
  hz="$(getconf CLK_TCK)"
  awk -v t="$(( last - first ))" -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "main thread %.1f %% of a core\n", t / hz / (e - s) * 100 }'
else
  echo "the program ended early"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
kill "$wm" 2>/dev/null
EOF
chmod +x "$work/inside.sh"

status=0
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
  python3 "$root/bench/compositions/generate.py" chain "$n" "$work/chain$n"
  python3 "$root/bench/compositions/with_positions.py" "$work/chain$n/graph"
  for ((run = 0; run < runs; run++)); do
    line="$(HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" \
      XDG_CACHE_HOME="$work/.cache" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
      DBUS_SESSION_BUS_ADDRESS=disabled: \
      xvfb-run -a -s "-screen 0 1600x1000x24" "$work/inside.sh" "$seconds" "$work/program.log" "$program" \
      --new-instance "$work/chain$n" || true)"
    echo "chain$n: $line (load $(cut -d' ' -f1 /proc/loadavg))"
    case "$line" in "main thread"*) ;; *) status=1 ;; esac
    # A run that logged a broken invariant fails the benchmark, as it would fail a test.
    python3 "$root/testing/program_faults.py" "$work/program.log" || status=1
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
