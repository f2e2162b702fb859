# Sourced by test.sh and .ci/run: `stage NAME COMMAND...` runs COMMAND and prints how long it took, so that a
# slow run shows where its time went.
stage() {
  local name="$1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "stage ${name}: $((SECONDS - start)) s" >&2
  return $status
}

# Work that should take only the processor time the rest leaves runs as `"${idle[@]}" COMMAND...`: under the
# idle scheduling policy, or at nice 19 where that policy is refused (it then still takes a tenth of a core).
idle=(chrt --idle 0)
"${idle[@]}" true 2>/dev/null || idle=(nice -n 19)
