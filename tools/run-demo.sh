#!/usr/bin/env bash
# Builds the program and runs it against the bundled registry stand-in with its sample data.
# The program's data folder for the demo lies under build/demo; the stand-in stops when the
# program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
. "$root/tools/demo-env.sh"
echo "Rejestr zastępczy: $DEMO_URL" >&2
echo "Dane demonstracyjne: login \"demo\", hasło \"demo-haslo\", nr producenta 012345678" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Brak ekranu (DISPLAY): program okienkowy nie może się uruchomić. Wiersz poleceń działa bez ekranu:" >&2
  echo "  XDG_DATA_HOME=$XDG_DATA_HOME KV_DSB_PASSWORD=demo-haslo $BUILD_DIR/app/KV_DSB download --login demo --producer 012345678" >&2
  exit 1
fi
"$BUILD_DIR/app/KV_DSB" "$@"
