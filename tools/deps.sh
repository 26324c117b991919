#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the demo need,
# only when one of them is missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev fonts-dejavu-core fonts-dejavu-extra
  libcurl4-openssl-dev libssl-dev openssl ca-certificates zlib1g-dev
  nlohmann-json3-dev libsimpleini-dev libsqlite3-dev
  libboost-stacktrace-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-xlrd python3-olefile poppler-utils qpdf imagemagick xdg-utils
  clang clang-format libclang-rt-14-dev time ccache nginx
  librsvg2-bin icoutils xdotool desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
echo "Instalowanie pakietów: ${missing[*]}" >&2
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
