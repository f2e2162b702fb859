#!/usr/bin/env bash
# Runs one hostile composition written by generate.py through kelvo-run with its address space (or, in a
# sanitizer build, its resident memory) limited, and its stack limited where run.args asks for it.
#
#   run_case.sh KELVO_RUN FOLDER MEMORY_MB SANITIZED
#
# Exits with kelvo-run's status: 0 when the composition ran its frames; a crash or a kill is a failure.
set -euo pipefail
kelvo_run=$1
folder=$2
memory_mb=$3
sanitized=$4

read -r frames stack options < "$folder/run.args"
png_folder=$(mktemp -d)
trap 'rm -rf "$png_folder"' EXIT
options=${options//@PNG@/$png_folder}

if [[ $sanitized == 1 ]]; then
    # The sanitizer reserves far more address space than it uses; it checks resident memory itself. Its
    # unoptimised frames are many times larger too, so the stack limit grows with them.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=$memory_mb"
    [[ $stack != - ]] && stack=$((stack * 16))
else
    ulimit -v $((memory_mb * 1024))
fi
[[ $stack != - ]] && ulimit -s "$stack"

# shellcheck disable=SC2086 # the options are words
"$kelvo_run" -n "$frames" --values /dev/null $options "$folder"
