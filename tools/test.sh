#!/usr/bin/env bash
# The whole test suite, in up to four builds, stopping at the first that fails; before them the
# C++ files' format (tools/check-format.sh). The builds treat warnings as errors (KV_WERROR):
#   1. the normal build (BUILD_DIR, default build/) and all its tests;
#   2. the Windows build (tools/build-windows.sh, build-win/) and its installer; its tests run
#      under Wine in Xvfb, against the normal build's stand-in;
#   3. the sanitizer build (address and undefined behaviour, build-asan/) and all its tests;
#   4. when clang and its libFuzzer runtime are there, the fuzz build (build-fuzz/): each fuzz
#      target runs KV_FUZZ_SECONDS (default 20) seconds on its seed corpus.
# The Windows toolchain (tools/win-toolchain.sh: Qt and libcurl built once into a cache outside
# the clone) is made meanwhile, at the lowest priority, from the start of the normal stage: it
# takes the processor time that the tests leave, and it does not slow them. Its log is
# build-win-toolchain.log.
# The last lines printed are the summary of the last ctest run.
# KV_TEST_STAGES picks stages, e.g. KV_TEST_STAGES="normal windows" (default: all four).
# Extra arguments go to CMake's configure step of the normal build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
stages=${KV_TEST_STAGES:-normal windows asan fuzz}
ctest_args=(--output-on-failure --parallel "$jobs" --timeout 900)

has_stage() { [[ " $stages " == *" $1 "* ]]; }
banner() { printf '\n==== %s (%s)\n' "$1" "$(date +%H:%M:%S)"; }

"$root/tools/deps.sh"
"$root/tools/check-format.sh"

# Known before anything runs, so that the last lines stay ctest's.
fuzz_ok=0
if has_stage fuzz; then
  fuzz_rt=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
  if command -v clang++ >/dev/null && [ -f "$fuzz_rt" ]; then
    fuzz_ok=1
  else
    echo "clang++ or its libFuzzer runtime (libclang-rt-14-dev) is missing: the fuzz build is skipped" >&2
  fi
fi

toolchain_pid=""
toolchain_log=$root/build-win-toolchain.log
if has_stage windows; then
  # A session of its own, so that a stage that fails takes the whole build down with it. A new
  # session is a scheduling group of its own too, which would share the processors equally
  # with this one whatever its niceness: the group is made the lowest as well.
  setsid sh -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec nice -n 19 "$0"' \
    "$root/tools/win-toolchain.sh" >"$toolchain_log" 2>&1 &
  toolchain_pid=$!
  trap 'kill -- "-$toolchain_pid" 2>/dev/null || true' EXIT
fi

if has_stage normal; then
  banner "normal build"
  export BUILD_DIR=${BUILD_DIR:-$root/build}
  "$root/tools/build.sh" -DKV_WERROR=ON "$@"
  ctest --test-dir "$BUILD_DIR" "${ctest_args[@]}"
fi

if has_stage windows; then
  banner "Windows build"
  if ! wait "$toolchain_pid"; then
    tail -n 40 "$toolchain_log" >&2
    echo "the Windows toolchain did not build (see $toolchain_log)" >&2
    exit 1
  fi
  win_dir=${BUILD_WIN_DIR:-$root/build-win}
  BUILD_DIR=${BUILD_DIR:-$root/build} BUILD_WIN_DIR=$win_dir "$root/tools/build-windows.sh" -DKV_WERROR=ON >/dev/null
  # Each test program gets a Wine prefix and a virtual display of its own (wine-run.sh).
  ctest --test-dir "$win_dir" "${ctest_args[@]}"
fi

if has_stage asan; then
  banner "sanitizer build"
  asan_dir=${ASAN_BUILD_DIR:-$root/build-asan}
  # -O1 is what the sanitizers are tuned for; the benchmarks are not run here, so not built.
  BUILD_DIR=$asan_dir "$root/tools/build.sh" -DKV_WERROR=ON -DKV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DKV_BENCH=OFF
  # Leaks count as failures; what system libraries keep for the process's life is listed in
  # tools/lsan.supp. Child processes (the stand-in, the program itself) inherit the settings.
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$asan_dir" "${ctest_args[@]}"
fi

if [ "$fuzz_ok" = 1 ]; then
  banner "fuzz build"
  fuzz_dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
  # shellcheck source=tools/ccache-env.sh
  . "$root/tools/ccache-env.sh"
  cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DKV_FUZZ=ON -DKV_FUZZ_SECONDS="${KV_FUZZ_SECONDS:-20}" >/dev/null
  # Only the fuzz targets: the rest of the suite already ran twice.
  targets=$(cmake --build "$fuzz_dir" --target help | sed -n 's/^\(fuzz_[a-z_]*\): .*/\1/p' | grep -v '^fuzz_support$')
  # shellcheck disable=SC2086
  cmake --build "$fuzz_dir" --parallel "$jobs" --target $targets
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
  unset LSAN_OPTIONS
  ctest --test-dir "$fuzz_dir" -L '^fuzz$' --output-on-failure --parallel "$jobs"
fi
