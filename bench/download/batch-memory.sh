#!/bin/sh
# Peak memory of one producer's download (`KV_DSB download --json`) against the batch of that one
# producer (`download --all-from-list`, which writes the same JSON), a synthetic producer of HERDS
# herds of ANIMALS animals (default 20 x 500); the stand-in answers at once. Each runs RUNS times
# (default 3) in turn with the other; the medians and their ratio are printed, and the two JSON
# results must be the same bytes.
#
#   bench/download/batch-memory.sh [BUILD_DIR]   # default build/
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
herds=${HERDS:-20}
animals=${ANIMALS:-500}
runs=${RUNS:-3}
work=$(mktemp -d)
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM
data="$work/home/KolVarenta/$(basename "$build/app")"
mkdir -p "$data/DB"
/usr/bin/python3 "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 --out "$work/big.json"
# The producer list of the one producer (a record of 156 bytes, the password scrambled with the
# default key), as bench/batch/run.sh writes it.
PYTHONPATH="$root/bench" /usr/bin/python3 - "$data/DB/KNTRH_V002.DAT" <<'PY'
import sys
from kntrh_list import record
open(sys.argv[1], "wb").write(record(1, "", "demo", "demo-haslo", "012345678", start=0x5A))
PY
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1
start_standin "$build/standin/irzplus-standin" "$work/big.json" 0
standin_ini "$data/KV_DSB.ini" 4
dates="--state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy"
# measure NAME ARG...: one run under /usr/bin/time; appends its peak RSS in kB to $work/NAME.txt.
measure() {
    name=$1
    shift
    # shellcheck disable=SC2086
    XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=demo-haslo \
        /usr/bin/time -v -o "$work/time.txt" "$build/app/KV_DSB" download "$@" $dates \
        >"$work/out.txt" 2>"$work/err.txt" </dev/null || { cat "$work/err.txt" >&2; exit 1; }
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt" >>"$work/$name.txt"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for _ in $(seq "$runs"); do
    measure single --login demo --producer 012345678 --json "$work/single.json"
    rm -rf "$work/batch"
    measure batch --all-from-list --out "$work/batch"
done
cmp -s "$work/single.json" "$work/batch/1-012345678.json" || { echo "the batch's JSON differs from the download's" >&2; exit 1; }
s=$(median "$work/single.txt")
b=$(median "$work/batch.txt")
echo "$herds herds x $animals animals, median of $runs runs"
echo "single download (--json): $((s / 1024)) MB ($s kB)"
echo "batch of the one producer: $((b / 1024)) MB ($b kB)"
echo "ratio: $(echo "scale=2; $b / $s" | bc)"
