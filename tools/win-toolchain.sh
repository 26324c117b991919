#!/usr/bin/env bash
# The Windows toolchain, from Debian 12 packages only:
#   - installs MinGW-w64 (posix threads), Wine, NSIS and the build tools when missing;
#   - adds a deb-src entry for bookworm main when apt has none;
#   - builds, once, into a cache outside the clone: Qt 6.4.2 (Debian's qt6-base source,
#     only the modules the program uses), libcurl with Schannel (Debian's curl source),
#     GoogleTest (from libgtest-dev's source), a folder with the header-only libraries, and
#     SQLite as a static library (Debian's sqlite3 source).
# Each of the five parts is kept under a hash of its recipe (its options, the toolchain file,
# the versions of the Debian packages it is made from, its REV below), so a second run only
# checks them, and a change to one part rebuilds that part alone. Bump a part's REV when its
# build steps change.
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
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine64 wine fonts-wine nsis
  xvfb xauth x11-utils imagemagick
  quilt autoconf automake libtool make dpkg-dev ccache tcl
  cmake ninja-build qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev
  nlohmann-json3-dev libsimpleini-dev libboost-stacktrace-dev
  python3 python3-xlrd poppler-utils
)
# Only what the program uses: Core, Gui, Widgets, PrintSupport, Network, Test; the windows,
# offscreen and minimal platforms and the windowsvista style come with them. The wintab
# sources are not in Debian's source, hence no tablet events; -no-direct2d does not link in
# 6.4.2. No TLS in Qt (libcurl does it) and no compiler cache: Qt is built once per recipe
# and kept whole, and a cached build of it has linked stale precompiled headers.
QT_REV=2
QT_CONFIGURE=(
  -release -shared -qt-host-path /usr -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-openssl -no-ssl -no-zstd -no-pkg-config -direct2d
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
  -no-feature-sql -no-feature-xml -no-feature-concurrent -no-feature-vulkan
  -no-feature-tabletevent -no-feature-direct2d1_1 -no-feature-tuiotouch
  -no-feature-textodfwriter
)
# Schannel, Windows' own TLS, and zlib for compressed answers (linked into libcurl-4.dll, so
# that no zlib1.dll is shipped); nothing else that libcurl could link.
CURL_REV=2
CURL_CONFIGURE=(
  --host=x86_64-w64-mingw32 --enable-shared --disable-static --with-schannel
  --without-openssl --without-gnutls --without-brotli --without-zstd
  --without-libpsl --without-libidn2 --without-nghttp2 --without-libssh2 --without-librtmp
  --without-ca-bundle --without-ca-path --disable-ldap --disable-ldaps --disable-manual
)
GTEST_REV=1
# The Windows build takes its header-only libraries from here, not from /usr/include: all of
# nlohmann-json and SimpleIni, and of Boost the headers these pull in when compiled for
# Windows with any of the stack-trace back ends.
DEPS_REV=1
BOOST_HEADERS=(boost/stacktrace.hpp)
BOOST_VARIANTS=("" -DBOOST_STACKTRACE_LINK -DBOOST_STACKTRACE_USE_WINDBG
  -DBOOST_STACKTRACE_USE_WINDBG_CACHED -DBOOST_STACKTRACE_USE_NOOP)
# SQLite: the amalgamation made from Debian's source (with Debian's patches), linked statically.
# Of Debian's own options, those that change what SQL means or what the file holds, so that
# both builds keep the same archive alike: secure delete, LIKE on blobs, URI names, the
# schema retries, the bound-parameter limit, the math functions. None of its extensions, and
# no loading of any.
SQLITE_REV=1
SQLITE_CFLAGS=(
  -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_SECURE_DELETE -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
  -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_MAX_VARIABLE_NUMBER=250000
  -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_OMIT_LOAD_EXTENSION
)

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
ensure_deb_src

versions() { dpkg-query -W "$@" | tr '\t' '='; }
# Qt and libcurl are built from the newest source apt-get source fetches, which need not be the
# version of the installed binary packages.
source_version() {
  printf '%s=%s\n' "$1" "$(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -n1)"
}
mingw=$(versions g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64)
key() { { printf '%s\n' "$@" "$mingw"; cat "$toolchain_file"; } | sha256sum | cut -c1-16; }
qt_key=qt-$(key "$QT_REV" "${QT_CONFIGURE[@]}" "$(source_version qt6-base)")
curl_key=curl-$(key "$CURL_REV" "${CURL_CONFIGURE[@]}" "$(source_version curl)" "$(versions libz-mingw-w64-dev)")
gtest_key=gtest-$(key "$GTEST_REV" "$(versions libgtest-dev)")
deps_key=deps-$(key "$DEPS_REV" "${BOOST_HEADERS[@]}" "${BOOST_VARIANTS[@]}" \
  "$(versions nlohmann-json3-dev libsimpleini-dev libboost1.74-dev libboost-stacktrace1.74-dev)")
sqlite_key=sqlite-$(key "$SQLITE_REV" "${SQLITE_CFLAGS[@]}" "$(source_version sqlite3)")
prefix=$cache/$(key "$qt_key" "$curl_key" "$gtest_key" "$deps_key" "$sqlite_key")
parts=$cache/parts

complete() {
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
}
complete

"${SUDO[@]}" mkdir -p "$cache"
[ -w "$cache" ] || "${SUDO[@]}" chown "$(id -u):$(id -g)" "$cache"
mkdir -p "$parts"
export CCACHE_DIR=$cache/ccache
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# build_part KEY FUNCTION: runs FUNCTION OUT WORK once for the part; OUT is its folder in the
# cache, WORK a scratch folder removed afterwards. Two runs at the same time (two clones, two
# stages) build a part once: the second waits for the first.
build_part() {
  local key=$1 fn=$2 out=$parts/$1 work=$cache/work-$1
  exec {lock}>"$parts/$key.lock"
  flock "$lock"
  if [ ! -f "$out/.done" ]; then
    local t0=$SECONDS
    rm -rf "$out" "$work"
    mkdir -p "$out" "$work"
    export CCACHE_BASEDIR=$work
    "$fn" "$out" "$work"
    rm -rf "$work"
    touch "$out/.done"
    log "$key built in $((SECONDS - t0)) s"
  fi
  exec {lock}>&-
}

# Qt's installed CMake files remember the toolchain file: the part keeps its own copy.
qt_build() {
  local out=$1 work=$2 src
  cp "$toolchain_file" "$out/mingw-w64-x86_64.cmake"
  (cd "$work" && apt-get source -q qt6-base >&2)
  src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
  mkdir -p "$work/build"
  (cd "$work/build" && nice -n 10 "$src/configure" -prefix "$out" "${QT_CONFIGURE[@]}" \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$out/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
  nice -n 10 cmake --build "$work/build" --parallel "$jobs" >&2
  cmake --install "$work/build" >&2
}

curl_build() {
  local out=$1 work=$2 src
  mkdir -p "$work/empty-pkgconfig"
  (cd "$work" && apt-get source -q curl >&2)
  src=$(find "$work" -maxdepth 1 -type d -name 'curl-*' | head -n1)
  # Debian's MinGW zlib, its static library alone: the linker would take the DLL's otherwise.
  mkdir -p "$work/zlib/include" "$work/zlib/lib"
  cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$work/zlib/include/"
  cp /usr/x86_64-w64-mingw32/lib/libz.a "$work/zlib/lib/"
  # Debian's last two patches rename the library for its GnuTLS flavour.
  (cd "$src" && export QUILT_PATCHES=debian/patches && quilt pop -q && quilt pop -q && autoreconf -fi) >&2
  (cd "$src" && PKG_CONFIG_LIBDIR=$work/empty-pkgconfig nice -n 10 ./configure -q --prefix="$out" \
    CC="ccache x86_64-w64-mingw32-gcc-posix" "${CURL_CONFIGURE[@]}" --with-zlib="$work/zlib") >&2
  nice -n 10 make -s -C "$src/lib" -j"$jobs" >&2
  make -s -C "$src/lib" install >&2
  make -s -C "$src/include" install >&2
}

gtest_build() {
  local out=$1 work=$2
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_INSTALL_PREFIX="$out" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >&2
  nice -n 10 cmake --build "$work" --parallel "$jobs" >&2
  cmake --install "$work" >&2
}

deps_build() {
  local out=$1 work=$2 h variant
  mkdir -p "$out/include" "$out/share/cmake"
  cp -a /usr/include/nlohmann /usr/include/SimpleIni.h "$out/include/"
  cp -a /usr/share/cmake/nlohmann_json "$out/share/cmake/"
  # Only Boost is visible to the compiler here, not the rest of /usr/include.
  mkdir -p "$work/inc"
  ln -s /usr/include/boost "$work/inc/boost"
  for h in "${BOOST_HEADERS[@]}"; do
    for variant in "${BOOST_VARIANTS[@]}"; do
      # shellcheck disable=SC2086
      printf '#include <%s>\n' "$h" | x86_64-w64-mingw32-g++-posix -std=c++20 $variant \
        -isystem "$work/inc" -x c++ - -M -MG -MT x | tr ' \\' '\n\n' |
        sed -n -e "s|^$work/inc/boost/|boost/|p" -e 's|^/usr/include/boost/|boost/|p' >>"$work/boost.list"
    done
  done
  sort -u "$work/boost.list" | (cd /usr/include && xargs cp --parents -t "$out/include")
  log "staged $(sort -u "$work/boost.list" | wc -l) Boost headers"
}

# The amalgamation is generated by a host build of the source tree (Tcl scripts, lemon).
sqlite_build() {
  local out=$1 work=$2 src
  (cd "$work" && apt-get source -q sqlite3 >&2)
  src=$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -n1)
  mkdir -p "$work/host" "$out/include" "$out/lib"
  (cd "$work/host" && "$src/configure" -q --disable-tcl && make -s sqlite3.c) >&2
  nice -n 10 ccache x86_64-w64-mingw32-gcc-posix "${SQLITE_CFLAGS[@]}" \
    -c "$work/host/sqlite3.c" -o "$work/sqlite3.o" >&2
  x86_64-w64-mingw32-ar rcs "$out/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$work/host/sqlite3.h" "$src/src/sqlite3ext.h" "$out/include/"
}

log "building into $parts (jobs: $jobs)"
t_start=$SECONDS
# Qt takes the longest; libcurl, GoogleTest, the headers and SQLite are made meanwhile.
build_part "$qt_key" qt_build &
qt_pid=$!
build_part "$curl_key" curl_build
build_part "$gtest_key" gtest_build
build_part "$deps_key" deps_build
build_part "$sqlite_key" sqlite_build
wait "$qt_pid"

mkdir -p "$prefix"
for part in qt:$qt_key curl:$curl_key gtest:$gtest_key deps:$deps_key \
  sqlite:$sqlite_key; do
  [ -f "$parts/${part#*:}/.done" ] || { log "${part%%:*} did not build"; exit 1; }
  ln -sfn "../parts/${part#*:}" "$prefix/${part%%:*}"
done
touch "$prefix/.complete"
log "toolchain ready in $((SECONDS - t_start)) s: $prefix"
complete
