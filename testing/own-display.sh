#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, as `xvfb-run -a` does, but without its race: Xvfb picks
# a free display number itself and tells it on a file descriptor (-displayfd), so any number of these runs
# side by side, each on its own display.
#
#   own-display.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
#
# The server listens on its local socket only. Exit status: the command's; 1 when no server started.
set -euo pipefail

server_arguments="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_arguments="$2"
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: own-display.sh [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENTS...]" >&2
  exit 2
fi

scratch="$(mktemp -d)"
number_file="$scratch/display"
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_arguments 3>"$number_file" >"$scratch/server.log" 2>&1 &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop_server EXIT

# The number arrives, with a line end, once the server accepts clients.
for _ in $(seq 1 300); do
  if [ "$(wc -l <"$number_file")" -gt 0 ]; then
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
display="$(tr -dc '0-9' <"$number_file")"
if [ -z "$display" ]; then
  echo "own-display.sh: Xvfb did not start:" >&2
  cat "$scratch/server.log" >&2
  exit 1
fi

# The number is written once the server listens; a client is let in a moment later on a busy machine.
if command -v xdpyinfo >/dev/null; then
  for _ in $(seq 1 100); do
    xdpyinfo -display ":$display" >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
