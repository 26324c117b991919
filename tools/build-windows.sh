#!/usr/bin/env bash
# Builds the Windows program and its tests with MinGW-w64 into build-win/ (BUILD_WIN_DIR) and
# the installer build-win/KV_DSB-setup.exe, on Debian 12:
#   1. the toolchain (tools/win-toolchain.sh: packages, and once Qt, libcurl, GoogleTest, SQLite);
#   2. the Linux build's stand-in and program (BUILD_DIR, default build/), which the Windows
#      tests run against and compare with;
#   3. the Windows build;
#   4. build-win/dist/: KV_DSB.exe, the DLLs it imports, the Qt plugins, the bundled report
#      templates, stripped;
#   5. the NSIS installer from dist/ (tools/windows/KV_DSB.nsi).
# The last line printed is the installer's path. Extra arguments go to CMake's configure step.
# The compiler cache lies beside the toolchain cache (KV_WIN_CACHE), outside the clone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_WIN_DIR:-$root/build-win}
linux_build=${BUILD_DIR:-$root/build}
jobs=$(nproc)
log() { printf '[build-windows %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

"$root/tools/deps.sh"
prefix=$("$root/tools/win-toolchain.sh" | tail -n1)
export CCACHE_DIR=${CCACHE_DIR:-$(dirname "$prefix")/ccache}
export CCACHE_BASEDIR=$root

log "Linux stand-in and program ($linux_build)"
[ -f "$linux_build/build.ninja" ] || cmake -S "$root" -B "$linux_build" -G Ninja >/dev/null
cmake --build "$linux_build" --parallel "$jobs" --target irzplus-standin KV_DSB

log "Windows build ($build)"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKV_WIN_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DKV_LINUX_BUILD_DIR="$linux_build" "$@" >/dev/null
cmake --build "$build" --parallel "$jobs"

log "distribution folder"
dist=$build/dist
rm -rf "$dist"
mkdir -p "$dist/templates"
read -r -a dll_dirs <"$build/win-dll-dirs.txt"
qt_plugins=$(sed -n 's/^KV_WIN_QT_PLUGIN_DIR=//p' "$build/win-dll-dirs.txt" 2>/dev/null || true)
qt_plugins=${qt_plugins:-$prefix/qt/plugins}
cp "$build/app/KV_DSB.exe" "$dist/"
# The plugins Qt loads on Windows: the platform (without it the program stops at a dialog),
# the native style, the connection state and the image formats of logos and skins.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  networkinformation/qnetworklistmanager.dll imageformats/qico.dll imageformats/qjpeg.dll \
  imageformats/qgif.dll; do
  if [ -f "$qt_plugins/$plugin" ]; then
    mkdir -p "$dist/$(dirname "$plugin")"
    cp "$qt_plugins/$plugin" "$dist/$plugin"
  fi
done
cp "$root"/templates/*.fr3 "$dist/templates/"
# The report font and its licence (registered by the program itself).
cp -r "$build/app/fonts" "$dist/"
# Qt's own Polish texts (buttons and standard dialogs); the program looks for them in
# "translations" beside the executable.
qm=/usr/share/qt6/translations/qtbase_pl.qm
if [ -f "$qm" ]; then
  mkdir -p "$dist/translations"
  cp "$qm" "$dist/translations/"
fi
# Every DLL the program and the plugins import, found in the toolchain folders; what is not
# there is Windows' own.
queue=("$dist/KV_DSB.exe" $(find "$dist" -name '*.dll'))
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$dist/$dll" ] && continue
    for dir in "${dll_dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$dist/$dll"
        queue+=("$dist/$dll")
        break
      fi
    done
  done
done
find "$dist" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The installer's file list: what is installed is what the uninstaller removes, and nothing else.
(
  cd "$dist"
  find . -type d ! -name . | sed 's|^\./||' | sort | while read -r d; do
    printf 'CreateDirectory "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
  find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf 'File "/oname=%s" "%s"\n' "${f//\//\\}" "$dist/$f"
  done
) >"$build/files.nsh"
(
  cd "$dist"
  find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  find . -type d ! -name . | sed 's|^\./||' | sort -r | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) >"$build/unfiles.nsh"

log "installer"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
size_kb=$(du -sk "$dist" | cut -f1)
makensis -V2 -DDIST="$dist" -DLISTS="$build" -DVERSION="$version" -DSIZE_KB="$size_kb" \
  -DICON="$build/app/icons/KV_DSB.ico" -DOUTFILE="$build/KV_DSB-setup.exe" "$root/tools/windows/KV_DSB.nsi" >&2
log "$(du -h "$build/KV_DSB-setup.exe" | cut -f1) installer, $(du -sh "$dist" | cut -f1) installed"
echo "$build/KV_DSB-setup.exe"
