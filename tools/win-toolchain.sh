#!/usr/bin/env bash
# The Windows toolchain, from Debian 12 packages only:
#   - installs MinGW-w64 (posix threads), Wine, NSIS and the build tools when missing;
#   - adds a deb-src entry for bookworm main when apt has none;
#   - builds, once, into a cache outside the clone: Qt 6.4.2 (Debian's qt6-base source,
#     only the modules the program uses), libcurl with Schannel (Debian's curl source),
#     GoogleTest (from libgtest-dev's source), and a folder with the header-only libraries.
# The cache folder is keyed by a hash of this recipe, so a second run only checks it.
# The last line on stdout is the toolchain folder (KV_WIN_PREFIX of the toolchain file);
# everything else goes to stderr.
#
#   KV_WIN_CACHE   cache root (default /var/cache/kv-dsb-win, or ~/.cache/kv-dsb-win
#                  when not run as root)
#   KV_WIN_JOBS    parallel jobs of the builds (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain_file=$root/cmake/mingw-w64-x86_64.cmake
jobs=${KV_WIN_JOBS:-$(nproc)}

if [ "$(id -u)" -eq 0 ]; then
  cache=${KV_WIN_CACHE:-/var/cache/kv-dsb-win}
  SUDO=()
else
  cache=${KV_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kv-dsb-win}
  SUDO=(sudo)
fi

log() { printf '[win-toolchain %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64
  wine64 wine fonts-wine nsis
  xvfb xauth x11-apps imagemagick
  quilt autoconf automake libtool make dpkg-dev ccache
  cmake ninja-build qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev
  nlohmann-json3-dev libsimpleini-dev libboost-stacktrace-dev
  python3 python3-xlrd poppler-utils
)
# Qt's Windows libraries take their header-only libraries from here, not from /usr/include.
BOOST_HEADERS=(boost/stacktrace.hpp)

apt_get() {
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  apt_get update -q >&2
  apt_get install -y -q --no-install-recommends "${missing[@]}" >&2
}

ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  log "adding a deb-src entry for bookworm main"
  "${SUDO[@]}" tee /etc/apt/sources.list.d/kv-dsb-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_get update -q >&2
}

install_packages

# The recipe: this script, the toolchain file and the compilers and host Qt it builds with.
hash=$( {
  cat "${BASH_SOURCE[0]}" "$toolchain_file"
  dpkg-query -W g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev qt6-base-dev libgtest-dev \
    nlohmann-json3-dev libsimpleini-dev libboost-stacktrace-dev
} | sha256sum | cut -c1-16)
prefix=$cache/$hash
work=$cache/work-$hash

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

"${SUDO[@]}" mkdir -p "$cache"
[ -w "$cache" ] || "${SUDO[@]}" chown "$(id -u):$(id -g)" "$cache"
mkdir -p "$prefix" "$work"
# Two runs at the same time (two clones, two stages) build it once.
exec 9>"$cache/lock-$hash"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
ensure_deb_src
log "building into $prefix (jobs: $jobs)"

# Qt's installed CMake files remember the toolchain file; the cache keeps its own copy.
cp "$toolchain_file" "$prefix/mingw-w64-x86_64.cmake"
export CCACHE_DIR=$cache/ccache
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR=$work

stamp() { touch "$prefix/.$1-done"; }
done_already() { [ -f "$prefix/.$1-done" ]; }

build_qt() {
  done_already qt && return 0
  local t0=$SECONDS
  rm -rf "$work/qt" "$prefix/qt"
  mkdir -p "$work/qt"
  (cd "$work/qt" && apt-get source -q qt6-base >&2)
  local src
  src=$(find "$work/qt" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
  mkdir -p "$work/qt/build"
  # Only what the program uses: Core, Gui, Widgets, PrintSupport, Network, Test; the
  # windows, offscreen and minimal platforms and the windowsvista style come with them.
  # The wintab sources are not in Debian's source, hence no tablet events; -no-direct2d
  # does not link in 6.4.2.
  (cd "$work/qt/build" && nice -n 10 "$src/configure" -prefix "$prefix/qt" \
    -release -shared -qt-host-path /usr -nomake examples -nomake tests -ccache \
    -no-opengl -no-dbus -no-icu -no-openssl -schannel -no-zstd -no-pkg-config -direct2d \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
    -no-feature-sql -no-feature-xml -no-feature-concurrent -no-feature-vulkan \
    -no-feature-tabletevent \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
  log "Qt configured in $((SECONDS - t0)) s"
  nice -n 10 cmake --build "$work/qt/build" --parallel "$jobs" >&2
  cmake --install "$work/qt/build" >&2
  rm -rf "$work/qt"
  log "Qt built in $((SECONDS - t0)) s"
  stamp qt
}

build_curl() {
  done_already curl && return 0
  local t0=$SECONDS
  rm -rf "$work/curl" "$prefix/curl"
  mkdir -p "$work/curl/empty-pkgconfig"
  (cd "$work/curl" && apt-get source -q curl >&2)
  local src
  src=$(find "$work/curl" -maxdepth 1 -type d -name 'curl-*' | head -n1)
  # Debian's last two patches rename the library for its GnuTLS flavour.
  (cd "$src" && QUILT_PATCHES=debian/patches quilt pop -q && QUILT_PATCHES=debian/patches quilt pop -q \
    && autoreconf -fi) >&2
  (cd "$src" && PKG_CONFIG_LIBDIR=$work/curl/empty-pkgconfig nice -n 10 ./configure -q \
    --prefix="$prefix/curl" --host=x86_64-w64-mingw32 CC="ccache x86_64-w64-mingw32-gcc-posix" \
    --enable-shared --disable-static --with-schannel \
    --without-openssl --without-gnutls --without-zlib --without-brotli --without-zstd \
    --without-libpsl --without-libidn2 --without-nghttp2 --without-libssh2 --without-librtmp \
    --without-ca-bundle --without-ca-path --disable-ldap --disable-ldaps --disable-manual) >&2
  nice -n 10 make -s -C "$src/lib" -j"$jobs" >&2
  make -s -C "$src/lib" install >&2
  make -s -C "$src/include" install >&2
  rm -rf "$work/curl"
  log "libcurl built in $((SECONDS - t0)) s"
  stamp curl
}

build_gtest() {
  done_already gtest && return 0
  local t0=$SECONDS
  rm -rf "$work/gtest" "$prefix/gtest"
  cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_INSTALL_PREFIX="$prefix/gtest" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >&2
  nice -n 10 cmake --build "$work/gtest" --parallel "$jobs" >&2
  cmake --install "$work/gtest" >&2
  rm -rf "$work/gtest"
  log "GoogleTest built in $((SECONDS - t0)) s"
  stamp gtest
}

# nlohmann-json (with its CMake package), SimpleIni, and just the Boost headers that the
# listed ones pull in when compiled for Windows.
stage_headers() {
  done_already deps && return 0
  local deps=$prefix/deps
  rm -rf "$deps" "$work/boost"
  mkdir -p "$deps/include" "$deps/share/cmake" "$work/boost"
  cp -a /usr/include/nlohmann "$deps/include/"
  cp -a /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
  cp -a /usr/include/SimpleIni.h "$deps/include/"
  ln -s /usr/include/boost "$work/boost/boost"
  local h variant
  : >"$work/boost/list"
  for h in "${BOOST_HEADERS[@]}"; do
    for variant in "" -DBOOST_STACKTRACE_LINK -DBOOST_STACKTRACE_USE_WINDBG \
      -DBOOST_STACKTRACE_USE_WINDBG_CACHED -DBOOST_STACKTRACE_USE_NOOP \
      -DBOOST_STACKTRACE_USE_BACKTRACE; do
      # shellcheck disable=SC2086
      printf '#include <%s>\n' "$h" | x86_64-w64-mingw32-g++-posix -std=c++20 $variant \
        -isystem "$work/boost" -x c++ - -M -MG -MT x \
        | tr ' \\' '\n\n' | sed -n "s|^$work/boost/||p" >>"$work/boost/list"
    done
  done
  sort -u "$work/boost/list" | (cd /usr/include && xargs cp --parents -t "$deps/include")
  log "staged $(sort -u "$work/boost/list" | wc -l) Boost headers"
  rm -rf "$work/boost"
  stamp deps
}

t_start=$SECONDS
# Qt takes minutes; libcurl, GoogleTest and the headers are built meanwhile.
build_qt &
qt_pid=$!
build_curl
build_gtest
stage_headers
wait "$qt_pid"
for part in qt curl gtest deps; do
  done_already "$part" || { log "$part did not build"; exit 1; }
done
rmdir "$work" 2>/dev/null || true
touch "$prefix/.complete"
log "toolchain ready in $((SECONDS - t_start)) s: $prefix"
echo "$prefix"
