#!/usr/bin/env bash
# Peak memory and time of reading a graph dense in values: a patch whose editor data holds "[0,0,0,...]",
# 4 MB of it (just under the limit on a graph's nodes, so it opens), 10 MB and 239 MB (just under the limit
# on a graph's text), the 239 MB one also packed as a ".lattix" archive of a few hundred kilobytes. Then
# graphs dense in texts, a list of quoted texts in the editor data: 2.09 million of 63 bytes (155 MB) and
# 28,750 of 4,000 bytes (115 MB), both past the limit once texts are counted by their length, and the
# densest that still open: 524,000 of 63 bytes and 1,048,000 of 31 bytes (a text of 16 to 31 bytes costs
# the most for what it counts). Each is read by kelvo-run and by the editor's load (the real lattix-loft
# under Xvfb, with --open-time), and so is examples/counter_toggle, whose peak is the program's own. Each
# run is held to 8 GB of address space and 120 seconds; the editor's seconds run until it has drawn the
# document or said why it refused it.
#
#   bench/compositions/dense_graph_memory.sh KELVO_RUN LATTIX_LOFT
#
# Prints one line per run: the program, the document, its exit status, the seconds it took, its peak
# memory and that peak less the program's own, then the reason it gave when it refused the document.
#
# The texts, peak above the program's own (seconds on a machine busy with builds, a few times slower than
# idle), when a text counted one node more per 64 bytes and since it counts one more per 16:
#   kelvo-run  2.09 million of 63 bytes  1,411 MB, opened (10.3 s idle)  ->  310 MB, refused in 1.7 s
#              28,750 of 4,000 bytes       575 MB, opened                ->  219 MB, refused in 1.1 s
#              524,000 of 63 bytes / 1,048,000 of 31 bytes (opened)      ->  352 MB in 6.2 s / 514 MB in 9.6 s
#   editor     2.09 million of 63 bytes  1,544 MB, opened (15.2 s idle)  ->  447 MB, refused
#              28,750 of 4,000 bytes     opened (12.7 s idle)            ->  322 MB, refused
#              524,000 of 63 bytes / 1,048,000 of 31 bytes (opened)      ->  382 MB / 572 MB
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelvo_run="${1:?usage: dense_graph_memory.sh KELVO_RUN LATTIX_LOFT}"
lattix_loft="${2:?usage: dense_graph_memory.sh KELVO_RUN LATTIX_LOFT}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A home of its own: the runs neither read nor write the user's files.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export TMPDIR="$work/tmp" DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR"

python3 - "$work" <<'EOF'
import os, sys, zipfile
work = sys.argv[1]
head = ("_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    name: Dense\n"
        "    builtin: 0\n    editorData:\n      junk: [")
def dense(name, size):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    chunk = "0," * 500_000
    with open(os.path.join(folder, "graph"), "w") as graph:
        graph.write(head)
        for _ in range((size - len(head)) // len(chunk)):
            graph.write(chunk)
        graph.write("0]\n")
    return folder
dense("dense4MB", 4_000_000)
dense("dense10MB", 10_000_000)
folder = dense("dense239MB", 239_000_000)
with zipfile.ZipFile(os.path.join(work, "dense239MB.lattix"), "w", zipfile.ZIP_DEFLATED) as archive:
    archive.write(os.path.join(folder, "graph"), "Dense.kelvo/graph")
def texts(name, length, count):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    filler = "abcdefghijklmnopqrstuvwxyz0123456789" * (length // 36 + 1)
    with open(os.path.join(folder, "graph"), "w") as graph:
        graph.write(head[:-len(" [")] + "\n")
        for start in range(0, count, 10_000):
            graph.write("".join('        - "%09d%s"\n' % (i, filler[:length - 9])
                                for i in range(start, min(count, start + 10_000))))
texts("texts63x2090000", 63, 2_090_000)
texts("texts4000x28750", 4000, 28_750)
texts("texts63x524000", 63, 524_000)
texts("texts31x1048000", 31, 1_048_000)
EOF
cp -R "$root/examples/counter_toggle" "$work/small"

# Runs one program on one document (after a command that it runs under, such as xvfb-run): "STATUS
# SECONDS PEAK_KB" on standard output, its errors in $work/err.
measure() {
  local status=0 before=()
  while [ "$1" != -- ]; do before+=("$1"); shift; done
  shift
  rm -f "$work/time"
  (
    ulimit -v 8000000
    exec "${before[@]}" /usr/bin/time -f '%e %M' -o "$work/time" timeout 120 "$@"
  ) > /dev/null 2> "$work/err" || status=$?
  echo "$status $(tail -1 "$work/time" 2>/dev/null || echo '? 0')"
}

kelvo_run_on() { measure env -- "$kelvo_run" -n 1 --values /dev/null "$1"; }
# The editor stays open once it has drawn its document, and says why it refused one in a box that waits for
# a click: once it has said either on standard error, the program is ended (its peak is reached by then).
editor_on() {
  measure xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb -- sh -c '
    "$1" --new-instance --open-time "$2" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
      if grep -q -E "could not be opened|first frame" "$3" 2>/dev/null; then
        kill "$pid"
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null && sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        break
      fi
      sleep 0.1
    done
    wait "$pid"' sh "$lattix_loft" "$1" "$work/err"
}

faulted=0
for program in kelvo-run editor; do
  runner=kelvo_run_on
  [ "$program" = editor ] && runner=editor_on
  read -r _ _ own <<< "$($runner "$work/small")"
  for document in dense4MB dense10MB dense239MB dense239MB.lattix texts63x2090000 texts4000x28750 texts63x524000 \
      texts31x1048000; do
    read -r status seconds peak <<< "$($runner "$work/$document")"
    reason="$(grep -m1 -o -E "(too large|could not|Couldn't)[^\"]*" "$work/err" | head -1 || true)"
    printf '%s %s: exit %s, %s s, peak %d MB (%d MB above its own %d MB)%s\n' "$program" "$document" \
      "$status" "$seconds" $((peak / 1024)) $(((peak - own) / 1024)) $((own / 1024)) "${reason:+; $reason}"
    # A run that logged a broken invariant fails the benchmark, as it would fail a test.
    python3 "$root/testing/program_faults.py" "$work/err" || faulted=1
  done
done
exit "$faulted"
