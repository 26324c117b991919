#!/usr/bin/env bash
# The installer's windows under Wine, in a fresh Wine prefix of its own, with the program
# installed and running:
#   1. the installer asks for the program to be closed and writes nothing meanwhile;
#   2. once it is closed, "Ponów" (retry, the default button) goes on to the wizard;
#   3. through its pages with their default buttons (Dalej, Zainstaluj, Zakończ) it installs,
#      and "Uruchom program", ticked on the finish page, starts the program;
#   4. over a newer version it asks first: "Nie", the default, ends it with nothing changed,
#      "Tak" goes on to the wizard.
# The keys go through XTEST to the focused window (xdotool); each page is awaited by its
# picture changing and then standing still.
# Usage: installer_gui_test.sh WINE_RUN SETUP_EXE
set -euo pipefail
wine_run=$1
setup=$2

if [ -z "${KV_INSTALLER_TEST_DISPLAY:-}" ]; then
  export KV_INSTALLER_TEST_DISPLAY=1
  exec "$(dirname "$0")/../../cmake/own-display.sh" "$0" "$@"
fi

tmp=$(mktemp -d /tmp/kv-win-installer-gui-XXXXXX)
export KV_WINEPREFIX=$tmp/prefix
export KV_WINE_ONLY_PROGRAM_DLLS=1
cleanup() {
  WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  # KV_FAILED_SHOT=FILE.png keeps the screen as the failure left it.
  if [ -n "${KV_FAILED_SHOT:-}" ]; then import -window root "$KV_FAILED_SHOT" || true; fi
  exit 1
}
program=$KV_WINEPREFIX/drive_c/Program\ Files/KolVarenta/KV_DSB
main_title="Kolvarenta_dizevirez bydła"

# The id of a top-level window with this name (the wizard's pages add a blank) whose width is
# at least / below WIDTH (the message box is narrower than the wizard), waited for up to 60 s
# (TRIES × 0.2 s).
window() {
  local name=$1 op=$2 width=$3 tries=${4:-300} _ w
  for _ in $(seq "$tries"); do
    for w in $(xdotool search --name "^$name *\$" 2>/dev/null); do
      local g
      g=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      if [ -n "$g" ] && [ "$g" "$op" "$width" ]; then
        echo "$w"
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}
# Waits up to 60 s for the window's picture to change from $tmp/shot.png and then to stand
# still for a second.
page_changed() {
  local w=$1 _
  for _ in $(seq 60); do
    sleep 1
    import -window "$w" "$tmp/now.png" 2>/dev/null || continue
    if ! compare -metric AE "$tmp/shot.png" "$tmp/now.png" null: 2>/dev/null; then
      for _ in $(seq 30); do
        sleep 1
        import -window "$w" "$tmp/next.png" 2>/dev/null || continue
        if compare -metric AE "$tmp/now.png" "$tmp/next.png" null: 2>/dev/null; then
          mv "$tmp/next.png" "$tmp/shot.png"
          return 0
        fi
        mv "$tmp/next.png" "$tmp/now.png"
      done
      return 1
    fi
  done
  return 1
}
press_return() {
  import -window "$1" "$tmp/shot.png"
  timeout 10 xdotool windowfocus --sync "$1" key Return
}
program_state() { (cd "$program" && find . -printf '%p %s %T@\n' | sort); }

"$wine_run" "$setup" /S 2>/dev/null || fail "the silent installation failed"
version=$("$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_DSB' \
  /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }')
title="Instalator Didazazov Ozevo $version"
"$wine_run" 'C:\Program Files\KolVarenta\KV_DSB\KV_DSB.exe' >"$tmp/program.log" 2>&1 &
program_pid=$!
window "$main_title" -ge 0 >/dev/null || fail "the program opened no window"

# 1. The question, and nothing written while it waits.
before=$(program_state)
"$wine_run" "$setup" >"$tmp/setup.log" 2>&1 &
setup_pid=$!
box=$(window "$title" -lt 400) || fail "the installer did not ask for the program to be closed"
sleep 2
[ "$(program_state)" = "$before" ] || fail "the installer wrote while the program was running"
window "$title" -ge 400 1 >/dev/null && fail "the wizard opened while the program was running"

# 2. The program closed (its Wine process, a child of the runner), then "Ponów".
kill "$(ps -o pid=,args= --ppid "$program_pid" | awk '/KV_DSB\.exe$/ { print $1 }')"
wait "$program_pid" || true
press_return "$box"
wizard=$(window "$title" -ge 400) || fail "Ponów did not go on to the wizard"
import -window "$wizard" "$tmp/shot.png"

# 3. Dalej (folder), Zainstaluj (components), Zakończ with "Uruchom program".
press_return "$wizard"
page_changed "$wizard" || fail "no components page"
press_return "$wizard"
page_changed "$wizard" || fail "the installation did not start"
# Return is pressed until the installer ends: during the installation its button is disabled and
# the key does nothing, on the finish page it is "Zakończ". Up to 120 s.
for _ in $(seq 60); do
  kill -0 "$setup_pid" 2>/dev/null || break
  timeout 10 xdotool windowfocus --sync "$wizard" key Return 2>/dev/null || true
  sleep 2
done
kill -0 "$setup_pid" 2>/dev/null && fail "the installer did not end"
wait "$setup_pid" || fail "the installer failed: $(cat "$tmp/setup.log")"
[ "$(program_state)" != "$before" ] || fail "nothing was installed"
window "$main_title" -ge 0 >/dev/null || fail "Uruchom program did not start the program"
WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -k || true
WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -w || true

# 4. A newer version installed: the question, answered by its default button and by the other.
"$wine_run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_DSB' \
  /v DisplayVersion /d 99.0.0.0 /f >/dev/null 2>&1
before=$(program_state)
"$wine_run" "$setup" >"$tmp/setup.log" 2>&1 &
setup_pid=$!
box=$(window "$title" -lt 400) || fail "the installer did not ask before replacing a newer version"
press_return "$box"
status=0
wait "$setup_pid" || status=$?
[ "$status" = 2 ] || fail "the default answer did not end the installer (exit code $status)"
[ "$(program_state)" = "$before" ] || fail "the refused installer changed the installation"
"$wine_run" "$setup" >"$tmp/setup.log" 2>&1 &
setup_pid=$!
box=$(window "$title" -lt 400) || fail "the installer did not ask again"
# The focus from "Nie" back to "Tak", which the space bar presses.
timeout 10 xdotool windowfocus --sync "$box" key shift+Tab space
window "$title" -ge 400 >/dev/null || fail "Tak did not go on to the wizard"
WINEPREFIX=$KV_WINEPREFIX /usr/lib/wine/wineserver -k || true
wait "$setup_pid" || true
echo "installer windows: all checks passed"
