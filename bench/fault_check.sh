#!/usr/bin/env bash
# A benchmark run during which a broken invariant is logged fails: runs each of fault_check_bench's
# benchmarks alone and checks that the broken ones exit 1, naming the line, and that the sound one passes.
#
#   bench/fault_check.sh FAULT_CHECK_BENCH
set -uo pipefail
program="${1:?usage: fault_check.sh FAULT_CHECK_BENCH}"
failed=0
check() { # NAME STATUS TEXT: the run's exit status and a line its standard error must hold
  local output status
  output="$("$program" --benchmark_filter="^$1(/|$)" 2>&1)"
  status=$?
  if [ "$status" != "$2" ] || ! grep -qF -- "$3" <<<"$output"; then
    echo "$1: exit $status, expected $2 with \"$3\"; its output:" >&2
    sed 's/^/  /' <<<"$output" >&2
    failed=$((failed + 1))
  else
    echo "$1: exit $status, as expected"
  fi
}
check BM_SoundUndoGroup 0 "BM_SoundUndoGroup/iterations:10 "
check BM_UnbalancedUndoGroup 1 "A broken invariant was logged: Unbalanced call to endUndoGrouping"
check BM_UndoGroupLeftOpen 1 "A broken invariant was logged: Undo group was open for over"
check BM_UnansweredRequest 1 "A broken invariant was logged: The engine's answer to the request for live values did not come within 0.1 seconds."
echo "$((4 - failed)) passed, $failed failed"
[ "$failed" = 0 ]
