#!/bin/sh
# Peak memory of `KV_DSB download --json` of synthetic producers against a 10-animal one, per
# animal read out, for one or more builds side by side; the stand-in answers at once (memory
# does not depend on latency). Each build runs RUNS times (default 3) in turn with the others;
# the median is printed. The JSON results of all builds must be the same bytes. The program's
# own CPU time (user + system) of the large download, per request and per animal, is the
# client's work (TLS, parsing, tables, the JSON file).
#
#   bench/download/memory.sh BUILD_DIR [BUILD_DIR ...]
#
# SHAPES (default "1x10000 2x5000 20x500 20x5000": herds x animals per herd), or HERDS and
# ANIMALS for one shape; PARALLEL (default 8, the program's own) and RUNS change the run; the
# stand-in is the first build's.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BUILD_DIR ...]" >&2; exit 2; }
if [ -n "${HERDS:-}${ANIMALS:-}" ]; then
    shapes="${HERDS:-20}x${ANIMALS:-500}"
else
    shapes=${SHAPES:-1x10000 2x5000 20x500 20x5000}
fi
runs=${RUNS:-3}
parallel=${PARALLEL:-8}
work=$(mktemp -d)
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM
first=$(cd "$1" && pwd)
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1

# run BUILD OUT: one download; prints its peak RSS in kB and its CPU seconds.
run() {
    data="$work/home/KolVarenta/app"
    mkdir -p "$data"
    standin_ini "$data/KV_DSB.ini" "$parallel"
    XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=demo-haslo \
        /usr/bin/time -v "$1/app/KV_DSB" download --login demo --producer 012345678 \
        --state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy \
        --json "$2" 2>"$work/time.txt" </dev/null || { cat "$work/time.txt" >&2; exit 1; }
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    user=$(sed -n 's/.*User time (seconds): //p' "$work/time.txt")
    sys=$(sed -n 's/.*System time (seconds): //p' "$work/time.txt")
    echo "$rss $(echo "$user + $sys" | bc)"
}

# median COLUMN
median() { awk -v c="$1" '{ print $c }' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

/usr/bin/python3 "$root/standin/gen-data" --herds 1 --animals 10 --reference 2026-12-15 --out "$work/small.json"
echo "ParallelRequests $parallel, median of $runs"
echo
echo "| build | shape | peak RSS | peak RSS, 10 animals | per animal | CPU | CPU per request | CPU per animal |"
echo "|---|---|---|---|---|---|---|---|"
# The small download once per build, for all shapes.
n=0
for b in "$@"; do n=$((n + 1)); : >"$work/small-$n.txt"; done
start_standin "$first/standin/irzplus-standin" "$work/small.json" 0
for r in $(seq "$runs"); do
    n=0
    for b in "$@"; do n=$((n + 1)); run "$(cd "$b" && pwd)" "$work/small-$n.json" >>"$work/small-$n.txt"; done
done
for shape in $shapes; do
    herds=${shape%x*}
    animals=${shape#*x}
    /usr/bin/python3 "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 --out "$work/big.json"
    big=$((herds * animals))
    requests=$((big + herds + 2))
    n=0
    for b in "$@"; do n=$((n + 1)); : >"$work/big-$n.txt"; done
    start_standin "$first/standin/irzplus-standin" "$work/big.json" 0
    for r in $(seq "$runs"); do
        n=0
        for b in "$@"; do n=$((n + 1)); run "$(cd "$b" && pwd)" "$work/big-$n.json" >>"$work/big-$n.txt"; done
    done
    n=0
    for b in "$@"; do
        n=$((n + 1))
        bk=$(median 1 <"$work/big-$n.txt")
        sk=$(median 1 <"$work/small-$n.txt")
        cpu=$(median 2 <"$work/big-$n.txt")
        echo "| $b | $herds x $animals | $((bk / 1024)) MB ($bk kB) | $((sk / 1024)) MB | $(( (bk - sk) * 1024 / (big - 10) )) bytes | $cpu s | $(echo "scale=3; $cpu * 1000 / $requests" | bc) ms | $(echo "scale=1; $cpu * 1000000 / $big" | bc) µs |"
        if [ $n -gt 1 ]; then
            cmp -s "$work/big-1.json" "$work/big-$n.json" || { echo "the JSON of $b differs from that of $1 ($shape)" >&2; exit 1; }
            cmp -s "$work/small-1.json" "$work/small-$n.json" || { echo "the small JSON of $b differs from that of $1" >&2; exit 1; }
        fi
    done
done
stop_standin
[ $# -gt 1 ] && echo "all builds wrote the same JSON"
exit 0
