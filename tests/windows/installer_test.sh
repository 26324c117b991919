#!/usr/bin/env bash
# The installer under Wine, in a fresh Wine prefix of its own:
#   1. installs silently (/S) into Program Files with the Start-menu shortcut and the
#      uninstall key, no desktop shortcut (offered unticked), the program's icon in the
#      installer, the program and the uninstaller, and the data folder made empty, with modify
#      rights for the Users group;
#   2. the installed program, on its own DLLs and plugins, opens its main window (under Xvfb);
#      the window's picture is written to SCREENSHOT (when given) and the time from the start
#      to the window is printed; while it runs, neither the installer nor the uninstaller
#      changes a file;
#   3. installing again over it keeps the user's files in the data folder; an older installer
#      does not replace a newer version;
#   4. the uninstaller removes the program, its shortcuts and its key and leaves the data folder.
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

# The sizes of the (only) icon group of a Windows program file, smallest first.
icon_sizes() {
  wrestool -x --type=group_icon "$1" >"$tmp/icon.ico" || return 0
  icotool -l "$tmp/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' '
}
# A value of the version resource of a Windows program file.
version_value() {
  wrestool -x --raw --type=version "$1" | strings -el | awk -v k="$2" 'prev == k { print; exit } { prev = $0 }'
}
# Every installed file with its size and time of last change: a file written again, even with
# the same bytes, shows.
program_state() {
  (cd "$program" && find . -printf '%p %s %T@\n' | sort)
  "$wine_run" reg query "$key" 2>/dev/null | tr -d '\r' | sort
}

# 1. Silent install. Wine's icacls changes no rights; its note on the arguments it was given
# shows the call.
WINEDEBUG=-all,fixme+icacls "$wine_run" "$setup" /S 2>"$tmp/install.log" ||
  fail "the installer failed: $(cat "$tmp/install.log")"
for f in KV_DSB.exe Odinstaluj.exe Qt6Core.dll Qt6Widgets.dll libcurl-4.dll libstdc++-6.dll \
  platforms/qwindows.dll "templates/Rozczytane zwierzęta.fr3"; do
  [ -f "$program/$f" ] || fail "not installed: $f"
done
[ -f "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KolVarenta/Didazazov Ozevo.lnk" ] ||
  fail "no Start-menu shortcut"
"$wine_run" reg query "$key" /v UninstallString | grep -q 'Odinstaluj.exe' || fail "no uninstall key"
[ ! -e "$c/users/Public/Desktop/Didazazov Ozevo.lnk" ] || fail "a desktop shortcut unasked for"
for f in "$setup" "$program/KV_DSB.exe" "$program/Odinstaluj.exe"; do
  [ "$(icon_sizes "$f")" = "16 24 32 48 64 256 " ] || fail "not the program's icon: $f ($(icon_sizes "$f"))"
done
# One publisher everywhere: the program, the installer, the uninstaller, the list of programs.
for f in "$setup" "$program/KV_DSB.exe" "$program/Odinstaluj.exe"; do
  [ "$(version_value "$f" CompanyName)" = KolVarenta ] || fail "another publisher in $f: $(version_value "$f" CompanyName)"
  [ "$(version_value "$f" LegalCopyright)" = "Copyright (C) KolVarenta" ] || fail "no copyright in $f"
done
"$wine_run" reg query "$key" /v Publisher 2>/dev/null | grep -q 'REG_SZ *KolVarenta' || fail "another publisher in the uninstall key"
[ -d "$data" ] || fail "the installer did not make the data folder"
[ -z "$(find "$data" -type f)" ] || fail "the installer wrote into the data folder"
grep -F 'stub: "C:\\windows\\system32\\icacls.exe" "C:\\ProgramData\\KolVarenta\\KV_DSB" "/grant" "*S-1-5-32-545:(OI)(CI)M"' \
  "$tmp/install.log" >/dev/null || fail "no modify rights for Users on the data folder: $(grep icacls "$tmp/install.log")"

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
# While the program runs, the installer and the uninstaller (run in place, as its copy in the
# temporary folder runs) refuse before they change anything, and say so by their exit code.
before=$(program_state)
status=0
"$wine_run" "$setup" /S || status=$?
[ "$status" = 2 ] || fail "the installer ran over the running program (exit code $status)"
# "_?=" takes the rest of the command line, unquoted: the folder's short name has no blanks.
short=$("$wine_run" winepath -s 'C:\Program Files\KolVarenta\KV_DSB' 2>/dev/null | tr -d '\r\n')
status=0
"$wine_run" "$short\\Odinstaluj.exe" /S "_?=$short" || status=$?
[ "$status" = 2 ] || fail "the uninstaller ran while the program was running (exit code $status)"
[ "$(program_state)" = "$before" ] || fail "files or the key changed while the program was running"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the installer's check"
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
# An installer older than what is installed asks first; silent, it refuses.
version=$("$wine_run" reg query "$key" /v DisplayVersion | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }')
"$wine_run" reg add "$key" /v DisplayVersion /d 99.0.0.0 /f >/dev/null
before=$(program_state)
status=0
"$wine_run" "$setup" /S || status=$?
[ "$status" = 2 ] || fail "an older installer replaced a newer version (exit code $status)"
[ "$(program_state)" = "$before" ] || fail "the older installer changed the installation"
"$wine_run" reg add "$key" /v DisplayVersion /d "$version" /f >/dev/null

# 4. Uninstall as from the list of programs: the uninstaller runs a copy of itself from the
# temporary folder and returns; the prefix's server waits until that copy has ended.
"$wine_run" 'C:\Program Files\KolVarenta\KV_DSB\Odinstaluj.exe' /S
WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -w
for f in KV_DSB.exe Odinstaluj.exe Qt6Core.dll platforms/qwindows.dll templates; do
  [ ! -e "$program/$f" ] || fail "left after uninstalling: $f"
done
[ ! -e "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KolVarenta" ] || fail "shortcut left"
[ ! -e "$c/users/Public/Desktop/Didazazov Ozevo.lnk" ] || fail "desktop shortcut left"
if "$wine_run" reg query "$key" >/dev/null 2>&1; then fail "uninstall key left"; fi
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >"$tmp/uninstalled"
diff "$tmp/after" "$tmp/uninstalled" || fail "uninstalling touched the data folder"
echo "installer: all checks passed"
