#!/usr/bin/env bash
# run.sh keeps the caller's folder: relative paths in its arguments are read from where it was started,
# with and without the program's name. Run from the Release build's tests (run.sh builds nothing new there).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/counter_toggle" "$work/mine"
cd "$work"
fail() { echo "check_run_sh: $*" >&2; exit 1; }

"$root/run.sh" kelvo-run -n 2 --values values.jsonl mine 2>run.log || fail "kelvo-run mine: status $? ($(tail -3 run.log))"
[ "$(wc -l <values.jsonl)" -eq 2 ] || fail "values.jsonl beside the caller holds $(wc -l <values.jsonl) lines, not 2"
"$root/run.sh" -n 1 --values - mine >plain.jsonl 2>run.log || fail "run.sh -n 1 mine: status $? ($(tail -3 run.log))"
grep -q '"frame":0' plain.jsonl || fail "run.sh -n 1 mine printed no frame: $(head -c 300 plain.jsonl)"
# A folder that is not the caller's fails as missing, though the repository holds one of that name.
if "$root/run.sh" kelvo-run -n 1 examples/counter_toggle >/dev/null 2>run.log; then
  fail "examples/counter_toggle was found outside the caller's folder"
fi
echo "run.sh keeps the caller's paths"
