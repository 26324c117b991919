#!/bin/sh
# Times `KV_DSB download` of a synthetic producer (20 herds of 500 animals) against the
# registry stand-in answering every request after 20 ms, with "ParallelRequests" 1 and 8, and
# reports wall time and peak memory of each run (/usr/bin/time -v).
#
#   bench/download/run.sh [BUILD_DIR] [HERDS] [ANIMALS] [LATENCY_MS]
#
# Needs the targets KV_DSB and irzplus-standin built in BUILD_DIR (default: build); STANDIN=PATH
# runs another stand-in executable.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
herds=${2:-20}
animals=${3:-500}
latency=${4:-20}
work=$(mktemp -d)
standin_pid=
cleanup() {
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null && wait "$standin_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

/usr/bin/python3 "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 \
    --out "$work/data.json"
sh "$root/standin/make-cert.sh" "$work/cert"
"${STANDIN:-$build/standin/irzplus-standin}" --data "$work/data.json" --cert "$work/cert/server.pem" \
    --key "$work/cert/server.key" --latency-ms "$latency" >"$work/standin.out" &
standin_pid=$!
i=0
until grep -q '^listening on' "$work/standin.out" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 500 ] && { echo "the stand-in did not start" >&2; exit 1; }
    sleep 0.02
done
url=$(sed -n 's/^listening on //p' "$work/standin.out" | head -n 1)

# The data folder of the executable's folder name under XDG_DATA_HOME, as the windows use it.
data="$work/home/KolVarenta/$(basename "$build/app")"
mkdir -p "$data"

echo "$herds herds x $animals animals, $latency ms per request, stand-in at $url"
for parallel in 1 8; do
    printf '[IRZPLUS]\r\nIdentityUrl=%s\r\nApiUrl=%s\r\nCAFile=%s\r\nParallelRequests=%s\r\n' \
        "$url" "$url" "$work/cert/ca.pem" "$parallel" >"$data/KV_DSB.ini"
    XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=demo-haslo \
        /usr/bin/time -v "$build/app/KV_DSB" download --login demo --producer 012345678 \
        --state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy \
        --json "$work/result-$parallel.json" 2>"$work/time-$parallel.txt" </dev/null || {
        cat "$work/time-$parallel.txt" >&2
        exit 1
    }
    wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time-$parallel.txt")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-$parallel.txt")
    rows=$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["slots"][0]["readout"]))' \
        "$work/result-$parallel.json")
    echo "ParallelRequests=$parallel: wall $wall, peak memory $rss kB, $rows animals read out"
done
if cmp -s "$work/result-1.json" "$work/result-8.json"; then
    echo "ParallelRequests 1 and 8 wrote the same JSON"
else
    echo "ParallelRequests 1 and 8 wrote different JSON" >&2
    exit 1
fi
