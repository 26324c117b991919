#!/usr/bin/env bash
# Configures and builds the project into BUILD_DIR (default: build) with Ninja.
# Extra arguments go to CMake's configure step (for example -DKV_SANITIZE=ON).
# Compiles go through ccache, its cache outside the clone (tools/ccache-env.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/deps.sh"
# shellcheck source=tools/ccache-env.sh
. "$root/tools/ccache-env.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
