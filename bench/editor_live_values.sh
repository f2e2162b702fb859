#!/usr/bin/env bash
# Live values in a document window of a large graph: chains of N additions (bench/compositions/generate.py
# chain N, every value changing every frame), laid out on a grid, opened by `editor-live-values` under Xvfb
# with openbox. Prints its line per document and run (updates per second, the main thread's time per
# update, the viewer's pictures per second) and the machine's load.
#
#   bench/editor_live_values.sh [SECONDS] [RUNS] [N...]      (defaults 10, 3, and 1000 10000)
#
# Uses $EDITOR_LIVE_VALUES, else build/release/bench/editor-live-values (build it in Release).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
runs="${2:-3}"
shift $(( $# > 2 ? 2 : $# )) || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
program="${EDITOR_LIVE_VALUES:-$root/build/release/bench/editor-live-values}"
if [ ! -x "$program" ]; then
  echo "editor_live_values.sh: $program is missing; build the target editor-live-values (Release)" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

cat >"$work/inside.sh" <<'EOF'
#!/usr/bin/env bash
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$@" 2>/dev/null
kill "$wm" 2>/dev/null
EOF
chmod +x "$work/inside.sh"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
  python3 "$root/bench/compositions/generate.py" chain "$n" "$work/chain$n"
  python3 "$root/bench/compositions/with_positions.py" "$work/chain$n/graph"
  for ((run = 0; run < runs; run++)); do
    HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache" \
      XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1600x1000x24" "$work/inside.sh" "$program" "$work/chain$n" "$seconds" || true
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
