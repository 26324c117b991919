#!/usr/bin/env bash
# Takes the documentation's pictures on a virtual 1366 × 768 laptop screen (Xvfb) with a window
# manager (openbox): the main window after a download from the sample data, the dialog
# "Parametry", the window "Archiwum" with a comparison and a trend, and a question box. Writes
# docs/main-window.png, docs/parameters-dialog.png, docs/archive-window.png, docs/comparison.png,
# docs/trend.png and docs/question-box.png, and prints how many animal rows the total tab shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v openbox >/dev/null || missing+=(openbox)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=(); [ "$(id -u)" -ne 0 ] && SUDO=(sudo)
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
. "$root/tools/demo-env.sh"
mkdir -p "$root/docs"
# The screenshot program takes the settings of the program beside it (build/app/KV_DSB).
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24" sh -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  # The window manager decorates and places only the windows mapped after it is up.
  sleep 2
  "$0" "$@"
  rc=$?
  kill "$wm"
  exit $rc' "$BUILD_DIR/app/gui/screenshot/kv-screenshot" "$root/docs" demo demo-haslo 012345678
ls "$root"/docs/main-window.png "$root"/docs/parameters-dialog.png "$root"/docs/question-box.png \
  "$root"/docs/archive-window.png "$root"/docs/comparison.png "$root"/docs/trend.png
