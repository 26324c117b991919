#!/usr/bin/env bash
# A virtual X display of its own. Run as own-display.sh COMMAND ARGS..., it runs the command
# on that display and returns its exit status; sourced, it gives own_display_start (sets
# DISPLAY) and own_display_end.
# Xvfb picks a free display number itself (-displayfd), so that any number of these may start
# at once; xvfb-run -a probes for one, and two starting together can take the same.

own_display_start() {
  own_display_number=$(mktemp /tmp/kv-display-XXXXXX)
  Xvfb -displayfd 9 -screen 0 1280x900x24 -nolisten tcp 9>"$own_display_number" \
    >/dev/null 2>&1 </dev/null &
  own_display_pid=$!
  # The number is written, with its line end, once the server takes connections.
  local _
  for _ in $(seq 600); do
    if [ -s "$own_display_number" ] && [ -z "$(tail -c1 "$own_display_number")" ]; then
      DISPLAY=:$(head -n1 "$own_display_number")
      export DISPLAY
      return 0
    fi
    kill -0 "$own_display_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "own-display.sh: Xvfb did not start" >&2
  own_display_end
  return 1
}

own_display_end() {
  kill "$own_display_pid" 2>/dev/null || true
  wait "$own_display_pid" 2>/dev/null || true
  rm -f "$own_display_number"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  own_display_start || exit 125
  trap own_display_end EXIT
  set +e
  "$@"
  exit $?
fi
