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
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM

/usr/bin/python3 "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 \
    --out "$work/data.json"
sh "$root/standin/make-cert.sh" "$work/cert"
start_standin "${STANDIN:-$build/standin/irzplus-standin}" "$work/data.json" "$latency"

# The data folder of the executable's folder name under XDG_DATA_HOME, as the windows use it.
data="$work/home/KolVarenta/$(basename "$build/app")"
mkdir -p "$data"

echo "$herds herds x $animals animals, $latency ms per request, stand-in at $url"
for parallel in 1 8; do
    standin_ini "$data/KV_DSB.ini" "$parallel"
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
