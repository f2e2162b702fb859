# Sourced by test.sh and .ci/run: `stage NAME COMMAND...` runs COMMAND and prints how long it took, so that a
# slow run shows where its time went.
stage() {
  local name="$1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "stage ${name}: $((SECONDS - start)) s" >&2
  return $status
}
