#!/bin/sh
# Times `KV_DSB download` of a synthetic producer (20 herds of 500 animals) against the
# registry stand-in answering every request after 20 ms, for one or more builds side by side
# and each "ParallelRequests" of PARALLEL, and reports per run the wall time, the ideal time
# (requests x latency / connections), their ratio (the efficiency) and the peak memory
# (/usr/bin/time -v). Every run must write the same JSON as the first.
#
#   bench/download/run.sh [BUILD_DIR ...]        (default: build)
#
# PARALLEL (default "1 8"), HERDS (20), ANIMALS (500), LATENCY_MS (20) and RUNS (1: each build
# and setting runs RUNS times in turn, the median is shown) change the run. The builds need the
# targets KV_DSB and irzplus-standin; the stand-in is the first build's, or STANDIN=PATH.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || set -- "$root/build"
herds=${HERDS:-20}
animals=${ANIMALS:-500}
latency=${LATENCY_MS:-20}
parallels=${PARALLEL:-1 8}
runs=${RUNS:-1}
work=$(mktemp -d)
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM
first=$(cd "$1" && pwd)

/usr/bin/python3 "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 \
    --out "$work/data.json"
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1
start_standin "${STANDIN:-$first/standin/irzplus-standin}" "$work/data.json" "$latency"
# The token, the herd list, one animal list per herd and one details request per animal.
requests=$((2 + herds + herds * animals))

# run BUILD PARALLEL N: one download; appends "wall_seconds rss_kb" to $work/$N.txt.
run() {
    data="$work/home/KolVarenta/app"
    mkdir -p "$data"
    standin_ini "$data/KV_DSB.ini" "$2"
    XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=demo-haslo \
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$1/app/KV_DSB" download --login demo \
        --producer 012345678 --state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening \
        --dairy --json "$work/result.json" 2>"$work/err.txt" </dev/null || {
        cat "$work/err.txt" >&2
        exit 1
    }
    if [ -f "$work/first.json" ]; then
        cmp -s "$work/first.json" "$work/result.json" || {
            echo "$1 with ParallelRequests $2 wrote other JSON than the first run" >&2
            exit 1
        }
    else
        cp "$work/result.json" "$work/first.json"
    fi
    tail -n 1 "$work/time.txt" >>"$work/$3.txt"
}

echo "$herds herds x $animals animals ($requests requests), $latency ms per request, stand-in at $url"
echo "| build | ParallelRequests | wall | ideal | efficiency | peak memory |"
echo "|---|---|---|---|---|---|"
for parallel in $parallels; do
    for r in $(seq "$runs"); do
        n=0
        for b in "$@"; do
            n=$((n + 1))
            run "$(cd "$b" && pwd)" "$parallel" "$parallel-$n"
        done
    done
    n=0
    for b in "$@"; do
        n=$((n + 1))
        sort -n "$work/$parallel-$n.txt" | awk -v b="$b" -v p="$parallel" -v q="$requests" -v l="$latency" '
            { w[NR] = $1; m[NR] = $2 }
            END {
                i = int((NR + 1) / 2); ideal = q * l / 1000 / p
                eff = ideal > 0 && w[i] > 0 ? sprintf("%.3f", ideal / w[i]) : "-"
                printf "| %s | %d | %.2f s | %.2f s | %s | %d MB |\n", b, p, w[i], ideal, eff, m[i] / 1024
            }'
    done
done
echo "every run wrote the same JSON"
