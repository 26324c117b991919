#!/bin/sh
# Every output of the command line on the bundled sample data (data/irzplus-sample.json) for two
# builds, compared: the JSON results, the XLS and CSV exports, the batch's folder, standard
# output and error of each command, the PDFs as pdftotext text and pdftoppm pages. The export
# time stamps in names, the usage change's send time and the temporary folders are taken out.
# Both runs must be on the same calendar day (the downloads' "today").
#
#   bench/cli/same-outputs.sh BUILD_BEFORE BUILD_AFTER     # prints the differences, or SAME
# $D (the dates and switches) is split into its options on purpose.
# shellcheck disable=SC2086
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BUILD_BEFORE BUILD_AFTER" >&2; exit 2; }
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT INT TERM
# capture BUILD OUT
capture() (
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"; mkdir -p "$out"
work=$(mktemp -d)
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT
data="$work/home/KolVarenta/app"
mkdir -p "$data/DB"
# The producer list: the sample producer with its password and with a wrong one.
PYTHONPATH="$root/bench" python3 - "$data/DB/KNTRH_V002.DAT" <<'PY'
import random, sys
from kntrh_list import record
random.seed(1)
recs = b""
for i, (name, pw) in enumerate([("Demo Żółć", "demo-haslo"), ("Zły", "zle-haslo")], 1):
    recs += record(i, name, "demo", pw, "012345678", maxima=(0, 0, 0, 2, 0, 0, 5))
open(sys.argv[1], "wb").write(recs)
PY
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1
start_standin "$build/standin/irzplus-standin" "$root/data/irzplus-sample.json" 0
standin_ini "$data/KV_DSB.ini" 4
run() { XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=${PW:-demo-haslo} QT_QPA_PLATFORM=offscreen "$build/app/KV_DSB" "$@" </dev/null; }
D="--state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy"
set +e
run download --login demo --producer 012345678 $D --json "$out/d.json" --export-animals --export-groups --export-csv --print-animals "$out/a.pdf" --print-groups "$out/g.pdf" >"$out/d.stdout" 2>"$out/d.stderr"; echo "rc $?" >>"$out/d.stdout"
run download --login demo --producer 012345678 $D --herd 012345678-002 --json - --export-groups >"$out/d2.stdout" 2>"$out/d2.stderr"; echo "rc $?" >>"$out/d2.stdout"
run download --login demo --producer 012345678 $D --json - --export-groups --export-csv --print-groups "$out/g3.pdf" >"$out/d3.stdout" 2>"$out/d3.stderr"; echo "rc $?" >>"$out/d3.stdout"
run download --login demo --producer 012345678 $D --json /dev/stdout >"$out/d4.stdout" 2>"$out/d4.stderr"; echo "rc $?" >>"$out/d4.stdout"
run download --login demo --producer 012345678 $D --json "$out/nofolder/x.json" --print-animals "$out/nofolder/a.pdf" >"$out/d5.stdout" 2>"$out/d5.stderr"; echo "rc $?" >>"$out/d5.stdout"
run download --login demo --producer 012345678 $D --password-env NOPE --json "$out/bad.json" >"$out/d6.stdout" 2>"$out/d6.stderr"; echo "rc $?" >>"$out/d6.stdout"
PW=zle run download --login demo --producer 012345678 $D --json "$out/wrong.json" >"$out/d7.stdout" 2>"$out/d7.stderr"; echo "rc $?" >>"$out/d7.stdout"
run download --all-from-list --ids 2,9 --out "$work/batch2" $D --export-groups >"$out/b2.stdout" 2>"$out/b2.stderr"; echo "rc $?" >>"$out/b2.stdout"
run download --from-list 1 $D --json "$out/fl.json" >"$out/fl.stdout" 2>"$out/fl.stderr"; echo "rc $?" >>"$out/fl.stdout"
run download --all-from-list --out "$work/batch" $D --export-animals --export-groups --export-csv --print-animals a.pdf --print-groups g.pdf >"$out/b.stdout" 2>"$out/b.stderr"; echo "rc $?" >>"$out/b.stdout"
# The first animal of the sample's first herd.
python3 -c "import json;d=json.load(open('$root/data/irzplus-sample.json'));a=d['producers']['012345678']['animals']['012345678-001'][0];print('012345678-001;'+a['numerIdentyfikacyjnyZwierzecia'])" >"$work/animals.txt"
run change-direction --login demo --producer 012345678 --direction OP --animals "$work/animals.txt" --yes --json "$out/cd.json" --pdf "$out/cd.pdf" >"$out/cd.stdout" 2>"$out/cd.stderr"; echo "rc $?" >>"$out/cd.stdout"
run change-direction --login demo --producer 012345678 --direction OP --animals "$work/animals.txt" --yes --json "$out/cd2.json" >"$out/cd2.stdout" 2>"$out/cd2.stderr"; echo "rc $?" >>"$out/cd2.stdout"
set -e
cp -r "$work/batch" "$out/batch"; cp -r "$work/batch2" "$out/batch2"
mkdir -p "$out/export"; find "$work/home" -name '*.XLS' -o -name '*.xls' -o -name '*.csv' -o -name '*.CSV' | grep -v /batch/ | while read -r f; do cp "$f" "$out/export/"; done
find "$out" -name '*.pdf' | while read -r f; do pdftotext -layout "$f" "$f.txt"; pdftoppm -r 40 -png "$f" "$f.page"; rm "$f"; done
# the work folder's path varies: strip it from texts
find "$out" -type f \( -name '*stdout' -o -name '*stderr' -o -name '*.json' \) | while read -r f; do sed -i -e "s#$work#WORK#g" -e "s#$out#OUT#g" "$f"; done
)

# normalise IN OUT
normalise() {
    cp -r "$1" "$2"
    find "$2" -depth -name '* ????-??-?? ??_??_??.*' | while read -r f; do
        mv "$f" "$(dirname "$f")/$(basename "$f" | sed -E 's/ [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}_[0-9]{2}_[0-9]{2}\./ TS./')"
    done
    find "$2" -type f \( -name '*stdout' -o -name '*stderr' -o -name '*.json' \) | while read -r f; do
        sed -i -E 's/ [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}_[0-9]{2}_[0-9]{2}\./ TS./g; s/"WYSLANO": "[^"]*"/"WYSLANO": TS/' "$f"
    done
}
capture "$1" "$top/a"
capture "$2" "$top/b"
normalise "$top/a" "$top/before"
normalise "$top/b" "$top/after"
cd "$top" && diff -r before after && echo SAME
