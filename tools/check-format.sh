#!/usr/bin/env bash
# Fails, with the list of files, when a tracked C++ file differs from what clang-format makes of
# it under .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The result depends on the version: this is Debian 12's (tools/deps.sh).
command -v clang-format >/dev/null || { echo "clang-format is missing (tools/deps.sh installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
differ=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ "${#differ[@]}" -gt 0 ]; then
  echo "${#differ[@]} of ${#files[@]} C++ files differ from .clang-format:" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "Format them with: clang-format -i <file>... (all: cmake --build <build> --target format)" >&2
  exit 1
fi
echo "${#files[@]} C++ files match .clang-format"
