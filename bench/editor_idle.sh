#!/usr/bin/env bash
# What an open editor window costs while nobody touches it: the real `lattix-loft` (Release) opens each
# case's documents under Xvfb with the openbox window manager, is left alone for SETTLE seconds, and then
# its CPU time is read from /proc over SECONDS seconds. Prints, per case, the median over RUNS runs of the
# whole process and of its busiest threads, in percent of one core, and the machine's load.
#
#   bench/editor_idle.sh [SECONDS] [RUNS] [CASE...]     (defaults 10, 3 and every case)
#
# Cases:
#   static      examples/math_and_text: every value and the picture stay the same
#   still2      examples/math_and_text and examples/tap_button, two documents that do not move (untouched)
#   values      examples/counter_toggle: no picture, values in the graph that change every frame
#   geometry    examples/layer_geometry: a small animation in the docked viewer
#   animated    three colour fills whose opacity a Repeating Animation changes every frame
#               (bench/compositions/generate.py layers 3)
#   chain1000   a chain of 1,000 additions laid out in a grid, every value changing every frame
#               (generate.py chain 1000, positions added): the live values a large graph shows
#   still4000   4,000 rectangles that do not move (generate.py rectangles 4000): what a large still
#               picture costs at rest
#
# Uses $LATTIX_LOFT, else build/release/Editor/App/lattix-loft. A private home folder is made for each run, and
# the documents are copied, so nothing of the user's or of the repository is written.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
runs="${2:-3}"
shift $(( $# > 2 ? 2 : $# )) || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(static still2 values geometry animated chain1000)
settle="${SETTLE:-6}"
program="${LATTIX_LOFT:-$root/build/release/Editor/App/lattix-loft}"
if [ ! -x "$program" ]; then
  echo "editor_idle.sh: $program is missing; build it (Release) or set LATTIX_LOFT" >&2
  exit 2
fi
for tool in xvfb-run openbox python3; do
  command -v "$tool" >/dev/null || { echo "editor_idle.sh: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Documents: copies of the examples, and the generated ones.
cp -r "$root/examples/math_and_text" "$root/examples/tap_button" "$root/examples/counter_toggle" \
  "$root/examples/layer_geometry" "$work/"
python3 "$root/bench/compositions/generate.py" layers 3 "$work/animated"
python3 "$root/bench/compositions/generate.py" chain 1000 "$work/chain1000"
python3 "$root/bench/compositions/with_positions.py" "$work/chain1000/graph"
python3 "$root/bench/compositions/generate.py" rectangles 4000 "$work/still4000"

documents() {
  case "$1" in
    static) echo "$work/math_and_text" ;;
    still2) echo "$work/math_and_text $work/tap_button" ;;
    values) echo "$work/counter_toggle" ;;
    geometry) echo "$work/layer_geometry" ;;
    animated) echo "$work/animated" ;;
    chain1000) echo "$work/chain1000" ;;
    still4000) echo "$work/still4000" ;;
    *) echo "editor_idle.sh: unknown case $1" >&2; return 1 ;;
  esac
}

# One run, inside the X server: starts openbox and the program, waits, samples /proc, prints
# "TOTAL <percent>" and "THREAD <name> <percent>" lines.
cat >"$work/inside.sh" <<'EOF'
#!/usr/bin/env bash
set -u
program="$1"; settle="$2"; seconds="$3"; log="$4"; shift 4
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$program" --new-instance "$@" >"$log" 2>&1 &
pid=$!
sleep "$settle"
ticks() { # pid or pid/task/tid: utime + stime
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0
}
declare -A before names
total0="$(ticks "$pid")"
for task in /proc/"$pid"/task/*; do
  tid="${task##*/}"
  before[$tid]="$(ticks "$pid/task/$tid")"
  names[$tid]="$(tr ' ' '_' <"$task/comm" 2>/dev/null || echo '?')"
done
sleep "$seconds"
total1="$(ticks "$pid")"
hz="$(getconf CLK_TCK)"
echo "TOTAL $(awk -v a="$total0" -v b="$total1" -v s="$seconds" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / s * 100 }')"
for tid in "${!before[@]}"; do
  now="$(ticks "$pid/task/$tid")"
  role="${names[$tid]}"
  [ "$tid" = "$pid" ] && role="main"
  echo "THREAD $role $(awk -v a="${before[$tid]}" -v b="$now" -v s="$seconds" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / s * 100 }')"
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
kill "$wm" 2>/dev/null
EOF
chmod +x "$work/inside.sh"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "0"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

status=0
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in "${cases[@]}"; do
  docs="$(documents "$name")"
  : >"$work/$name.out"
  for ((run = 0; run < runs; run++)); do
    home="$work/home-$name-$run"
    mkdir -p "$home" && mkdir -m 700 "$home/run"
    # shellcheck disable=SC2086
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
      xvfb-run -a -s "-screen 0 1600x1000x24" "$work/inside.sh" "$program" "$settle" "$seconds" \
      "$work/$name-$run.log" $docs >>"$work/$name.out" 2>/dev/null || true
    # A run that logged a broken invariant fails the benchmark, as it would fail a test.
    python3 "$root/testing/program_faults.py" "$work/$name-$run.log" || status=1
  done
  total="$(awk '$1 == "TOTAL" { print $2 }' "$work/$name.out" | median)"
  # The busiest threads by their median (threads of one name summed per run).
  threads="$(awk '$1 == "THREAD" { sum[$2] += $3 } END { for (n in sum) printf "%s %.2f\n", n, sum[n] / '"$runs"' }' \
    "$work/$name.out" | sort -k2 -g -r | head -4 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')"
  echo "$name: $total % of a core (median of $runs, $seconds s each); threads (mean): $threads"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
