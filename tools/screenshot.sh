#!/usr/bin/env bash
# Takes the README's picture of the main window after a download from the sample data,
# under a virtual X display (Xvfb). Writes docs/main-window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
if ! command -v xvfb-run >/dev/null; then
  SUDO=(); [ "$(id -u)" -ne 0 ] && SUDO=(sudo)
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q xvfb xauth
fi
. "$root/tools/demo-env.sh"
mkdir -p "$root/docs"
# The screenshot program takes the settings of the program beside it (build/app/KV_DSB).
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$BUILD_DIR/app/gui/screenshot/kv-screenshot" "$root/docs/main-window.png" demo demo-haslo 012345678
echo "$root/docs/main-window.png"
