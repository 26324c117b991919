#!/usr/bin/env bash
# The installer under Wine, in a fresh Wine prefix of its own:
#   1. installs silently (/S) into Program Files with the Start-menu shortcut and the
#      uninstall key;
#   2. the installed program, on its own DLLs and plugins, opens its main window (under Xvfb);
#      the window's picture is written to SCREENSHOT (when given) and the time from the start
#      to the window is printed;
#   3. installing again over it keeps the user's files in the data folder;
#   4. the uninstaller removes the program and its key and leaves the data folder.
# Usage: installer_test.sh WINE_RUN SETUP_EXE [SCREENSHOT]
set -euo pipefail
wine_run=$1
setup=$2
screenshot=${3:-}

# A display of its own: the window looked for is the installed program's, not another test's.
if [ -z "${KV_INSTALLER_TEST_DISPLAY:-}" ]; then
  export KV_INSTALLER_TEST_DISPLAY=1
  exec "$(dirname "$0")/../../cmake/own-display.sh" "$0" "$@"
fi

tmp=$(mktemp -d /tmp/kv-win-installer-XXXXXX)
export KV_WINEPREFIX=$tmp/prefix
# Only what the installer put into Program Files: no DLLs from the build machine.
export KV_WINE_ONLY_PROGRAM_DLLS=1
cleanup() {
  WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
c=$KV_WINEPREFIX/drive_c
program=$c/Program\ Files/KolVarenta/KV_DSB
data=$c/ProgramData/KolVarenta/KV_DSB
title="Kolvarenta_dizevirez bydła"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_DSB'

# 1. Silent install.
"$wine_run" "$setup" /S
for f in KV_DSB.exe Odinstaluj.exe Qt6Core.dll Qt6Widgets.dll libcurl-4.dll libstdc++-6.dll \
  platforms/qwindows.dll "templates/Rozczytane zwierzęta.fr3"; do
  [ -f "$program/$f" ] || fail "not installed: $f"
done
[ -f "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KolVarenta/Didazazov Ozevo.lnk" ] ||
  fail "no Start-menu shortcut"
"$wine_run" reg query "$key" /v UninstallString | grep -q 'Odinstaluj.exe' || fail "no uninstall key"
[ ! -e "$data" ] || fail "the installer wrote into the data folder"

# 2. The installed program opens its main window.
start=$(date +%s.%N)
"$wine_run" 'C:\Program Files\KolVarenta\KV_DSB\KV_DSB.exe' >"$tmp/program.log" 2>&1 &
program_pid=$!
window=""
while [ -z "$window" ]; do
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended without a window: $(cat "$tmp/program.log")"
  window=$(xwininfo -root -tree | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
  # Waits for the window itself; the loop ends at the program's end or ctest's timeout.
  [ -n "$window" ] || sleep 0.2
done
opened=$(date +%s.%N)
awk -v a="$start" -v b="$opened" 'BEGIN { printf "main window after %.1f s\n", b - a }'
if [ -n "$screenshot" ]; then
  # The picture is taken once the window is mapped, the start-up box has gone and two pictures
  # a second apart are the same (the start-up work has ended).
  until xwininfo -id "$window" | grep -q 'IsViewable'; do sleep 0.2; done
  import -window "$window" "$tmp/shot-a.png"
  for _ in $(seq 30); do
    sleep 1
    import -window "$window" "$tmp/shot-b.png"
    bright=$(convert "$tmp/shot-b.png" -colorspace Gray -format '%[fx:mean>0.5]' info:)
    if [ "$bright" = 1 ] && compare -metric AE "$tmp/shot-a.png" "$tmp/shot-b.png" null: 2>/dev/null; then
      break
    fi
    mv "$tmp/shot-b.png" "$tmp/shot-a.png"
  done
  cp "$tmp/shot-b.png" "$screenshot"
  echo "screenshot: $screenshot"
fi
WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -k || true
wait "$program_pid" || true
[ -d "$data" ] || fail "the program did not make its data folder"

# 3. The user's files survive an installation over the old one.
mkdir -p "$data/DB" "$data/SZABLONY"
printf '[PARAM]\nARCH_WNIOS_NIE=1\n' >"$data/KV_DSB.ini"
printf 'lista producentów\n' >"$data/DB/kntrh.dat"
printf 'mój szablon\n' >"$data/SZABLONY/Rozczytane zwierzęta.fr3"
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >"$tmp/before"
"$wine_run" "$setup" /S
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >"$tmp/after"
diff "$tmp/before" "$tmp/after" || fail "installing again changed the data folder"
[ -f "$program/KV_DSB.exe" ] || fail "the program is gone after installing again"

# 4. Uninstall as from the list of programs: the uninstaller runs a copy of itself from the
# temporary folder and returns; the prefix's server waits until that copy has ended.
"$wine_run" 'C:\Program Files\KolVarenta\KV_DSB\Odinstaluj.exe' /S
WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -w
for f in KV_DSB.exe Odinstaluj.exe Qt6Core.dll platforms/qwindows.dll templates; do
  [ ! -e "$program/$f" ] || fail "left after uninstalling: $f"
done
[ ! -e "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KolVarenta" ] || fail "shortcut left"
if "$wine_run" reg query "$key" >/dev/null 2>&1; then fail "uninstall key left"; fi
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >"$tmp/uninstalled"
diff "$tmp/after" "$tmp/uninstalled" || fail "uninstalling touched the data folder"
echo "installer: all checks passed"
