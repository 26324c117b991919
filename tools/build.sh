#!/usr/bin/env bash
# Configures and builds the project into BUILD_DIR (default: build) with Ninja.
# Extra arguments go to CMake's configure step (for example -DKV_SANITIZE=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
