#!/usr/bin/env bash
# Builds the program and runs it against the bundled registry stand-in with the sample data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
exec "$BUILD_DIR/app/KV_DSB" "$@"
