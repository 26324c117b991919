#!/usr/bin/env bash
# Builds the program and runs it against the bundled registry stand-in with its sample data:
# the login fields hold the sample's login, password and producer number, and the producer
# list holds three entries (data/demo-producers.txt, one with a wrong password). The program's
# data folder for the demo lies under build/demo; the stand-in stops when the program ends.
# One line per stage; a stage that fails shows the end of its log (build/demo/build.log).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
mkdir -p "$BUILD_DIR/demo"
log=$BUILD_DIR/demo/build.log
: > "$log"
stage() {
  local caption=$1
  shift
  echo "$caption" >&2
  if ! "$@" >>"$log" 2>&1; then
    echo "Nie powiodło się: $caption (koniec dziennika $log):" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}
# shellcheck source=tools/ccache-env.sh
. "$root/tools/ccache-env.sh"
stage "Pakiety systemu" "$root/tools/deps.sh"
stage "Konfiguracja" cmake -S "$root" -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
stage "Kompilacja" cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target KV_DSB kv-demo irzplus-standin
echo "Rejestr zastępczy" >&2
. "$root/tools/demo-env.sh"
echo "  $DEMO_URL; login \"demo\", hasło \"demo-haslo\", producenci 012345678 i 087654321" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Brak ekranu (DISPLAY): program okienkowy nie może się uruchomić. Wiersz poleceń działa bez ekranu:" >&2
  echo "  XDG_DATA_HOME=$XDG_DATA_HOME KV_DSB_PASSWORD=demo-haslo $BUILD_DIR/app/KV_DSB download --login demo --producer 012345678" >&2
  exit 1
fi
echo "Program" >&2
KV_DSB_PASSWORD=demo-haslo "$BUILD_DIR/demo/app/KV_DSB" "$root/data/demo-producers.txt" demo 012345678
