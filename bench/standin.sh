# shellcheck shell=sh
# The registry stand-in for the benchmarks that run KV_DSB against it; sourced (POSIX sh):
#
#   . "$root/bench/standin.sh"
#   trap 'stop_standin; rm -rf "$work"' EXIT INT TERM
#   sh "$root/standin/make-cert.sh" "$work/cert"
#   start_standin "$build/standin/irzplus-standin" "$work/data.json" 20   # sets $url
#   standin_ini "$data/KV_DSB.ini" 8
#
# $work is the benchmark's temporary folder: the certificate of make-cert.sh in $work/cert, the
# stand-in's standard output goes to $work/standin.out.
# shellcheck disable=SC2154

standin_pid=

# start_standin EXE DATA LATENCY_MS [ARG ...]: (re)starts the stand-in in the background and waits
# for its first line; sets $standin_pid and $url.
start_standin() {
    stop_standin
    standin_exe=$1 standin_data=$2 standin_latency=$3
    shift 3
    # The file is made anew by the background process, which may come after the wait below has
    # read the previous stand-in's line from it; without the file the wait sees only this one's.
    rm -f "$work/standin.out"
    "$standin_exe" --data "$standin_data" --cert "$work/cert/server.pem" --key "$work/cert/server.key" \
        --latency-ms "$standin_latency" "$@" >"$work/standin.out" &
    standin_pid=$!
    standin_tries=0
    until grep -q '^listening on' "$work/standin.out" 2>/dev/null; do
        standin_tries=$((standin_tries + 1))
        [ $standin_tries -gt 500 ] && { echo "the stand-in did not start" >&2; exit 1; }
        sleep 0.02
    done
    url=$(sed -n 's/^listening on //p' "$work/standin.out" | head -n 1)
    # An empty address would aim the program at the real registry.
    [ -n "$url" ] || { echo "the stand-in gave no address" >&2; exit 1; }
}

stop_standin() {
    if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; fi
    standin_pid=
}

# standin_ini INI_FILE [PARALLEL_REQUESTS]: the program's settings aimed at the stand-in at $url.
standin_ini() {
    printf '[IRZPLUS]\r\nIdentityUrl=%s\r\nApiUrl=%s\r\nCAFile=%s\r\n' "$url" "$url" "$work/cert/ca.pem" >"$1"
    if [ $# -ge 2 ]; then printf 'ParallelRequests=%s\r\n' "$2" >>"$1"; fi
}
