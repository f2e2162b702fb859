#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (in
# build/test, the sanitizer build test.sh makes and tests) and runs each for a while, starting from its seeds.
#
#   fuzz/run.sh [--seconds N] [--jobs J] [--regression] [--seeds] [--build-only] [TARGET...]
#
# TARGET is one of: wire yaml document json zip editor_bridge renderer_bridge image editor_image hopline
# input_script document_members (default: all of them).
# --seconds N    run each target N seconds (default 60); the working corpus grows in build/test/corpus
# --jobs J       fuzzing processes per target (default 1)
# --regression   run each target over its seeds only, once (no fuzzing)
# --seeds        rewrite the message targets' seeds in fuzz/corpus from the engine's own records first
# --build-only   build the targets and stop
# A finding stops the run with the input saved as build/test/findings/<target>/crash-...; replay it with
# build/test/fuzz/fuzz_<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds=60
jobs=1
regression=0
build_only=0
seeds=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --regression) regression=1; shift ;;
    --seeds) seeds=1; shift ;;
    --build-only) build_only=1; shift ;;
    -h|--help) sed -n '2,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(wire yaml document json zip editor_bridge renderer_bridge image editor_image
  hopline input_script document_members)

export CCACHE_BASEDIR="$root"
build=build/test
source scripts/stage.sh
stage fuzz-configure scripts/configure-sanitize.sh >/dev/null
names=()
for t in "${targets[@]}"; do names+=("fuzz_$t"); done
stage fuzz-build cmake --build "$build" --target "${names[@]}" fuzz_make_seeds -- -j"${KELVO_FUZZ_BUILD_JOBS:-$(nproc)}"
[ "$build_only" -eq 1 ] && exit 0

if [ "$seeds" -eq 1 ]; then
  "$build/fuzz/fuzz_make_seeds" fuzz/corpus examples
fi

# The seed folders of a target, as its CTest entry lists them.
seedsOf() {
  case "$1" in
    yaml|document)
      echo "fuzz/corpus/$1 Engine/Engine/tests/fixtures/serializer"
      ls -d examples/*/ ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
# Fuzzing runs every target at once, each for its wall-clock time; the seeds-only runs go one by one.
mkdir -p "$build/logs"
run_start=$SECONDS
for t in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$t"
  findings="$root/$build/findings/$t"
  mkdir -p "$findings"
  # shellcheck disable=SC2046
  if [ "$regression" -eq 1 ]; then
    echo "== $t: seeds only"
    "$program" -runs=0 $(seedsOf "$t")
  else
    corpus="$root/$build/corpus/$t"
    mkdir -p "$corpus"
    "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=1048576 \
      -print_final_stats=1 $parallel -artifact_prefix="$findings/" \
      "$corpus" $(seedsOf "$t") >"$build/logs/$t.log" 2>&1 &
  fi
done
wait
echo "stage fuzz-run: $((SECONDS - run_start)) s" >&2
[ "$regression" -eq 1 ] && exit 0
for t in "${targets[@]}"; do
  findings="$root/$build/findings/$t"
  echo "== $t: $seconds s"
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|==|SUMMARY|fuzz check|Test unit)" "$build/logs/$t.log" || true
  if compgen -G "$findings/*" >/dev/null; then
    echo "fuzz/run.sh: $t found a fault: $(ls "$findings")" >&2
    exit 1
  fi
done
