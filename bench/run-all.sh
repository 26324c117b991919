#!/usr/bin/env bash
# Runs every benchmark of bench/README.md's table on this machine and prints its rows:
#
#   bench/run-all.sh [BUILD_DIR]            (default: build; the targets are built first)
#
# Each figure comes with a ratio against a floor measured in the same run:
#   download  - wall clock against requests x latency (the serial floor), ParallelRequests 1, 4, 8;
#   memory    - peak RSS of the 10,000-animal download against a 10-animal one;
#   XLS/CSV   - export time of 20,000 animals (bench/xls) against copying a file of that size;
#   PDF       - the animal report as PDF (bench/report) against its layout alone;
#   start-up  - first paint of the main window from process start (bench/startup) against an
#               empty Qt main window started the same way.
# HERDS, ANIMALS, LATENCY_MS and STARTUP_RUNS change the sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
herds=${HERDS:-20}
animals=${ANIMALS:-500}
latency=${LATENCY_MS:-20}
runs=${STARTUP_RUNS:-9}
py=/usr/bin/python3

cmake --build "$build" --target KV_DSB irzplus-standin bench_xls_export bench_report bench_startup \
    bench_startup_window bench_startup_bare >/dev/null

work=$(mktemp -d)
# shellcheck source=bench/standin.sh
. "$root/bench/standin.sh"
trap 'stop_standin; rm -rf "$work"' EXIT INT TERM
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run"
mkdir -p "$work/run" && chmod 700 "$work/run"
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1

# logged_standin DATA LATENCY: a stand-in with a request log; sets $url.
logged_standin() {
    stop_standin
    : >"$work/requests.jsonl"
    start_standin "$build/standin/irzplus-standin" "$1" "$2" --log "$work/requests.jsonl"
}

# download PARALLEL TAG: KV_DSB download under /usr/bin/time -v; sets $wall_s $rss_kb $rows $requests.
download() {
    local data="$work/home/KolVarenta/app"
    mkdir -p "$data"
    standin_ini "$data/KV_DSB.ini" "$1"
    : >"$work/requests.jsonl"
    XDG_DATA_HOME="$work/home" HOME="$work/home" KV_DSB_PASSWORD=demo-haslo \
        /usr/bin/time -v "$build/app/KV_DSB" download --login demo --producer 012345678 \
        --state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy \
        --json "$work/result-$2.json" 2>"$work/time-$2.txt" </dev/null || { cat "$work/time-$2.txt" >&2; exit 1; }
    wall_s=$($py - "$work/time-$2.txt" <<'PY'
import re, sys
t = re.search(r"Elapsed \(wall clock\) time.*: (.*)", open(sys.argv[1]).read()).group(1).split(":")
print(sum(float(x) * 60 ** i for i, x in enumerate(reversed(t))))
PY
)
    rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-$2.txt")
    rows=$($py -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["slots"][0]["readout"]))' "$work/result-$2.json")
    requests=$(wc -l <"$work/requests.jsonl")
}

row() { printf '| %s | %s | %s | %s |\n' "$@"; }

echo "| Benchmark | Figure | Floor (same run) | Ratio |"
echo "|---|---|---|---|"

# ---- download and its memory ----
$py "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 --out "$work/big.json"
logged_standin "$work/big.json" "$latency"
for p in 1 4 8; do
    download "$p" "p$p"
    [ "$p" = 4 ] && { big_rss=$rss_kb; big_rows=$rows; }
    floor=$($py -c "print($requests * $latency / 1000)")
    row "download $herds×$animals, ${latency} ms latency, ParallelRequests $p" "$(printf '%.1f' "$wall_s") s ($rows animals)" \
        "$requests requests × $latency ms = $(printf '%.1f' "$floor") s" "$($py -c "print(f'{$wall_s / $floor:.3f}')")"
done
$py "$root/standin/gen-data" --herds 1 --animals 10 --reference 2026-12-15 --out "$work/small.json"
logged_standin "$work/small.json" 0
download 4 small
small_rss=$rss_kb
row "peak memory, download of $big_rows animals (ParallelRequests 4)" "$((big_rss / 1024)) MB" \
    "$((small_rss / 1024)) MB for $rows animals" \
    "$($py -c "print(f'{$big_rss / $small_rss:.2f} ({($big_rss - $small_rss) / ($big_rows - $rows):.2f} kB per animal)')")"
stop_standin

# ---- exports ----
"$build/bench/xls/bench_xls_export" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true >"$work/xls.json" 2>/dev/null
$py - "$work/xls.json" "$work/files" <<'PY'
import json, os, shutil, sys, time
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
os.makedirs(sys.argv[2], exist_ok=True)
# The floor: copying a file of the export's size, which the page cache makes a pure memory copy.
def copy_ms(size):
    path = os.path.join(sys.argv[2], "floor")
    with open(path, "wb") as f:
        f.write(os.urandom(int(size)))
    best = 1e9
    for _ in range(5):
        t = time.perf_counter(); shutil.copyfile(path, path + ".copy"); best = min(best, time.perf_counter() - t)
    return best * 1000
for name, label in [("BM_AnimalWorkbookTotal", "XLS export, 20,000 animals (total sheet)"),
                    ("BM_FilteredCsv", "CSV export, 20,000 animals")]:
    b = runs[name]
    floor = copy_ms(b["bytes"])
    print(f"| {label} | {b['real_time']:.1f} ms ({b['bytes'] / 1e6:.2f} MB) | copying a file that size: {floor:.1f} ms | {b['real_time'] / floor:.1f} |")
PY

# ---- the animal report as PDF ----
"$build/bench/report/bench_report" --benchmark_format=json >"$work/report.json" 2>/dev/null
$py - "$work/report.json" <<'PY'
import json, sys
b = {x["name"]: x for x in json.load(open(sys.argv[1]))["benchmarks"]}
layout = b["BM_AnimalReportLayout/iterations:3"]["real_time"]
for key, label in [("total_000", "\"000\" (20,000 animals)"), ("all_herds", "\"ALL\" (total and herds, 40,000 rows)")]:
    pdf = b[f"BM_AnimalReportPdf/{key}/iterations:2"]
    # The layout benchmark lays out "ALL" only, so the "000" print has no floor of its own.
    floor = f"its layout alone: {layout / 1000:.2f} s" if key == "all_herds" else "—"
    ratio = f"{pdf['real_time'] / layout:.1f}" if key == "all_herds" else f"{pdf['real_time'] / pdf['pages']:.1f} ms per page"
    print(f"| PDF of the animal report, {label} | {pdf['real_time'] / 1000:.2f} s, {int(pdf['pages'])} pages, {pdf['MB']:.1f} MB | {floor} | {ratio} |")
PY

# ---- start-up ----
startup() {
    rm -rf "$work/su" && mkdir -p "$work/su"
    XDG_DATA_HOME="$work/su" HOME="$work/su" "$build/bench/startup/bench_startup" --runs "$runs" "$@" 2>/dev/null |
        sed -n 's/^first paint after \([0-9.]*\) ms$/\1/p'
}
main_ms=$(startup)
bare_ms=$(startup --bare)
row "start-up to the first paint of the main window (median of $runs)" "$main_ms ms" "empty Qt main window: $bare_ms ms" \
    "$($py -c "print(f'{$main_ms / $bare_ms:.1f}')")"
