#!/bin/sh
# Times `KV_DSB download --all-from-list` over a producer list of PRODUCERS synthetic producers
# (one herd of ANIMALS animals each) against the registry stand-in answering every request after
# LATENCY_MS, next to the same producers downloaded one by one (`download --from-list ID`), under
# /usr/bin/time -v. Both use the default "ParallelRequests" (8).
#
#   bench/batch/run.sh [BUILD_DIR] [PRODUCERS] [ANIMALS] [LATENCY_MS]   # defaults 20, 200, 20
#
# Needs KV_DSB and irzplus-standin built in BUILD_DIR (default: build).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
producers=${2:-20}
animals=${3:-200}
latency=${4:-20}
work=$(mktemp -d)
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM

data="$work/home/KolVarenta/$(basename "$build/app")"
mkdir -p "$data/DB"
/usr/bin/python3 "$root/standin/gen-data" --herds 1 --animals "$animals" --reference 2026-12-15 --out "$work/one.json"
# The one producer as PRODUCERS producers of accounts of their own, and the producer list that
# holds them (records of 156 bytes, passwords scrambled with the default key).
PYTHONPATH="$root/bench" /usr/bin/python3 - "$work/one.json" "$work/data.json" "$data/DB/KNTRH_V002.DAT" "$producers" <<'PY'
import json, sys
from kntrh_list import record
one = json.load(open(sys.argv[1]))
n = int(sys.argv[4])
template = json.dumps(one["producers"]["012345678"])
out = dict(one)
out["accounts"], out["producers"] = [], {}
records = b""
for i in range(1, n + 1):
    number = "%09d" % (100000000 + i)
    login, password = "doradca%d" % i, "haslo-%d" % i
    out["accounts"].append({"login": login, "password": password, "producers": [number]})
    out["producers"][number] = json.loads(template.replace("012345678", number))
    records += record(i, "Producent %02d" % i, login, password, number)
json.dump(out, open(sys.argv[2], "w"))
open(sys.argv[3], "wb").write(records)
PY
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null
start_standin "$build/standin/irzplus-standin" "$work/data.json" "$latency"
standin_ini "$data/KV_DSB.ini"
run() {
    XDG_DATA_HOME="$work/home" HOME="$work/home" "$build/app/KV_DSB" download "$@" \
        --state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy </dev/null
}

echo "$producers producers x $animals animals, $latency ms per request, stand-in at $url"
XDG_DATA_HOME="$work/home" HOME="$work/home" /usr/bin/time -v -o "$work/time-batch.txt" "$build/app/KV_DSB" \
    download --all-from-list --out "$work/batch" --state-date 2026-12-15 --welfare-date 2026-12-15 \
    --suckler --fattening --dairy </dev/null >"$work/batch.out" 2>"$work/batch.err" || {
    cat "$work/batch.err" >&2
    exit 1
}
wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time-batch.txt")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-batch.txt")
ok=$(grep -c '	OK	' "$work/batch.out" || true)
echo "batch (--all-from-list): wall $wall, peak memory $rss kB, $ok of $producers producers OK"

start=$(date +%s.%N)
i=1
while [ $i -le "$producers" ]; do
    run --from-list "$i" --json "$work/single-$i.json" >/dev/null 2>"$work/single.err" || {
        cat "$work/single.err" >&2
        exit 1
    }
    i=$((i + 1))
done
end=$(date +%s.%N)
echo "$producers single downloads (--from-list ID, one process each): wall $(echo "$end - $start" | bc) s"
# The batch wrote what the single downloads wrote, the day of the download aside.
i=1
while [ $i -le "$producers" ]; do
    /usr/bin/python3 - "$work/batch/$i-$(printf '%09d' $((100000000 + i))).json" "$work/single-$i.json" <<'PY' || exit 1
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:3])
a["producer"]["DATA2"] = b["producer"]["DATA2"] = None
sys.exit(0 if a == b else "batch and single download differ: " + sys.argv[1])
PY
    i=$((i + 1))
done
echo "the batch wrote the same JSON as the single downloads"
