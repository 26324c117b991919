#!/bin/sh
# Whether two builds write the same bytes: `KV_DSB download` with the JSON, both XLS exports of
# all herds and the CSV, on the stand-in's sample data and on generated producers (SHAPES,
# default "1x10 2x300 20x50"), each against the first build's stand-in.
#
#   bench/download/same-outputs.sh BEFORE_BUILD AFTER_BUILD
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BEFORE_BUILD AFTER_BUILD" >&2; exit 2; }
shapes=${SHAPES:-1x10 2x300 20x50}
work=$(mktemp -d)
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM
first=$(cd "$1" && pwd)
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1

# run BUILD OUT_DIR PRODUCER
run() {
    data="$work/home/KolVarenta/app"
    mkdir -p "$data" "$2"
    standin_ini "$data/KV_DSB.ini" 8
    (cd "$2" && XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=demo-haslo \
        "$1/app/KV_DSB" download --login demo --producer "$3" --state-date 2026-12-15 \
        --welfare-date 2026-12-15 --suckler --fattening --dairy --herd ALL --json result.json \
        --export-animals --export-groups --export-csv >out.txt 2>&1 </dev/null) || true
    # The exports go where the program keeps them; each written path is a line of its output.
    while IFS= read -r line; do
        # (without the time of day some of their names carry)
        case $line in /*) [ -f "$line" ] && mv "$line" "$2/$(basename "$line" |
            sed 's/ [0-9-]\{10\} [0-9_]\{8\}\././')" ;; esac
    done <"$2/out.txt"
}

compare() {
    name=$1 producer=$2
    start_standin "$first/standin/irzplus-standin" "$3" 0
    run "$first" "$work/$name/a" "$producer"
    run "$(cd "$4" && pwd)" "$work/$name/b" "$producer"
    files=$(cd "$work/$name/a" && ls | grep -v '^out.txt$' | tr '\n' ' ')
    if diff -r -x out.txt "$work/$name/a" "$work/$name/b" >/dev/null; then
        echo "$name: the same ($files)"
    else
        echo "$name: DIFFERENT ($files)"
        diff -r -x out.txt "$work/$name/a" "$work/$name/b" | head -5
        status=1
    fi
}
status=0
compare sample "$(/usr/bin/python3 -c 'import json,sys; print(sorted(json.load(open(sys.argv[1]))["producers"])[0])' "$root/data/irzplus-sample.json")" "$root/data/irzplus-sample.json" "$2"
for shape in $shapes; do
    /usr/bin/python3 "$root/standin/gen-data" --herds "${shape%x*}" --animals "${shape#*x}" \
        --reference 2026-12-15 --out "$work/$shape.json"
    compare "$shape" 012345678 "$work/$shape.json" "$2"
done
stop_standin
exit $status
