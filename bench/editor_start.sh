#!/usr/bin/env bash
# How long the editor takes from the start of its process to an example's nodes drawn: the real
# `lattix-loft` (Release) opens each example under Xvfb with the openbox window manager, as a user opens a
# file, and reports through --open-time the milliseconds from its process's start to the first drawn frame
# of the editor window with the composition loaded and the builtin patches in (the graph's nodes drawn).
# Prints, per example, the median and the range over RUNS runs, and the machine's load.
#
#   bench/editor_start.sh [RUNS] [EXAMPLE...]     (defaults 7, and counter_toggle tap_button layer_geometry)
#
# Uses $LATTIX_LOFT, else build/hr/Editor/App/lattix-loft. A private home folder is made for each run and
# the examples are copied, so nothing of the user's or of the repository is written. The first run of each
# example is a warm-up (the libraries come into the page cache) and is not counted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
shift $(( $# > 1 ? 1 : $# )) || true
examples=("$@")
[ ${#examples[@]} -gt 0 ] || examples=(counter_toggle tap_button layer_geometry)
program="${LATTIX_LOFT:-$root/build/hr/Editor/App/lattix-loft}"
if [ ! -x "$program" ]; then
  echo "editor_start.sh: $program is missing; build it (Release) or set LATTIX_LOFT" >&2
  exit 2
fi
for tool in xvfb-run openbox; do
  command -v "$tool" >/dev/null || { echo "editor_start.sh: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run, inside the X server: starts openbox, then the program, and prints the program's time line once
# it comes (or nothing after 20 seconds).
cat >"$work/inside.sh" <<'EOF'
#!/usr/bin/env bash
set -u
program="$1"; document="$2"; err="$3"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$program" --new-instance --open-time "$document" >/dev/null 2>"$err" &
pid=$!
for ((tick = 0; tick < 200; ++tick)); do
  grep -q 'first frame' "$err" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sed -n 's/.*first frame \([0-9]*\) ms after start.*/\1/p' "$err" | head -1
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
kill "$wm" 2>/dev/null
EOF
chmod +x "$work/inside.sh"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "?"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in "${examples[@]}"; do
  cp -r "$root/examples/$name" "$work/$name"
  : >"$work/$name.ms"
  for ((run = 0; run <= runs; run++)); do
    # xvfb-run -a picks its display number racily when other servers start beside it: a run whose server
    # did not start is tried again.
    ms=""
    for ((attempt = 0; attempt < 3 && ${#ms} == 0; attempt++)); do
      home="$work/home-$name-$run-$attempt"
      mkdir -p "$home" && mkdir -m 700 "$home/run"
      rm -f "$work/err"
      ms="$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" DBUS_SESSION_BUS_ADDRESS=disabled: \
        xvfb-run -a -s "-screen 0 1600x1000x24" "$work/inside.sh" "$program" "$work/$name" "$work/err" \
        2>"$work/xvfb.err" || true)"
      [ -n "$ms" ] || [ ! -e "$work/err" ] || break # the program ran and said no time: no retry
    done
    if [ -z "$ms" ]; then
      echo "editor_start.sh: $name: no time reported" >&2
      tail -5 "$work/err" "$work/xvfb.err" >&2 2>/dev/null || true
      continue
    fi
    [ "$run" -eq 0 ] || echo "$ms" >>"$work/$name.ms"
  done
  range="$(sort -g "$work/$name.ms" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }')"
  echo "$name: nodes drawn $(median <"$work/$name.ms") ms after the process started (median of $runs; range $range ms)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
