#!/usr/bin/env bash
# Prints of two builds side by side: the PDF benchmark's times and sizes (medians of RUNS runs,
# the builds in turn), then whether the files are the same to a reader: every page of the four
# sample reports and of both benchmark reports rendered at 150 dpi pixel for pixel
# (compare -metric AE), pdftotext's reading, the page count, and qpdf --check on the second
# build's files.
#   bench/report/compare.sh BEFORE_BUILD AFTER_BUILD [RUNS]    (RUNS: default 3)
# Both builds need bench_report and kv_report_samples built (and bench_report must know
# KV_BENCH_PDF_DIR to have its files compared). Run it on idle cores, e.g. taskset -c 4-11.
set -euo pipefail
[ $# -ge 2 ] || {
  echo "usage: $0 BEFORE_BUILD AFTER_BUILD [RUNS]" >&2
  exit 2
}
builds=("$1" "$2")
runs=${3:-3}
jobs=${JOBS:-6}
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in 0 1; do
  b=${builds[$side]}
  mkdir -p "$work/$side/samples" "$work/$side/bench"
  "$b/outputs/report/tests/kv_report_samples" "$work/$side/samples" >/dev/null 2>&1
done

# name -> list of times (ms) per side
for ((r = 0; r < runs; r++)); do
  for side in 0 1; do
    KV_BENCH_PDF_DIR="$work/$side/bench" "${builds[$side]}/bench/report/bench_report" \
      --benchmark_filter=Pdf 2>/dev/null |
      awk -v side="$side" '/^BM_AnimalReportPdf/ { split($1, n, "/"); print side, n[2], $2 }' >>"$work/times"
  done
done

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
size() { if [ -f "$1" ]; then stat -c %s "$1"; else echo 0; fi; }

echo "| PDF | before | after | after / before | size before | size after | after / before |"
echo "|---|---|---|---|---|---|---|"
for bm in total_000:000 all_herds:ALL; do
  name=${bm%%:*} file=${bm##*:}
  t0=$(awk -v n="$name" '$1 == 0 && $2 == n { print $3 }' "$work/times" | median)
  t1=$(awk -v n="$name" '$1 == 1 && $2 == n { print $3 }' "$work/times" | median)
  s0=$(size "$work/0/bench/$file.pdf") s1=$(size "$work/1/bench/$file.pdf")
  awk -v n="$file" -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" 'BEGIN {
    printf "| \"%s\" | %d ms | %d ms | %.2f | %.2f MB | %.2f MB | %.3f |\n", n, t0, t1, t1 / t0, s0 / 1e6, s1 / 1e6, (s0 ? s1 / s0 : 0) }'
done

# One page range of one file rendered from both sides and compared; prints the pages that differ.
# shellcheck disable=SC2317  # run by xargs
compare_range() {
  local file=$1 first=$2 last=$3 d
  d=$(mktemp -d)
  pdftoppm -r 150 -png -f "$first" -l "$last" "$work/0/$file" "$d/a"
  pdftoppm -r 150 -png -f "$first" -l "$last" "$work/1/$file" "$d/b"
  for a in "$d"/a-*.png; do
    local b=${a/\/a-/\/b-}
    if [ ! -f "$b" ] || ! compare -metric AE "$a" "$b" null: 2>/dev/null; then echo "$file ${a##*-}"; fi
  done
  rm -rf "$d"
}
export -f compare_range
export work

status=0
echo
echo "| File | pages | pages that differ at 150 dpi | pdftotext | qpdf --check (after) |"
echo "|---|---|---|---|---|"
for f in samples/rozczytane-zwierzeta.pdf samples/grupy-technologiczne.pdf \
  samples/rozczytane-zwierzeta-z-filtrem.pdf samples/zgloszenie-zmiany-tuku.pdf bench/000.pdf bench/ALL.pdf; do
  if [ ! -f "$work/0/$f" ] || [ ! -f "$work/1/$f" ]; then
    echo "| $f | — | not written by both builds | — | — |"
    continue
  fi
  p0=$(pdfinfo "$work/0/$f" | awk '/^Pages:/ { print $2 }')
  p1=$(pdfinfo "$work/1/$f" | awk '/^Pages:/ { print $2 }')
  differ=$(for ((s = 1; s <= p0; s += 20)); do echo "$f $s $((s + 19 < p0 ? s + 19 : p0))"; done |
    xargs -P "$jobs" -L 1 bash -c 'compare_range "$@"' _ | wc -l)
  text=same
  cmp -s <(pdftotext -layout "$work/0/$f" -) <(pdftotext -layout "$work/1/$f" -) || text=different
  check=clean
  out=$(qpdf --check "$work/1/$f" 2>&1) || check=failed
  grep -qi warning <<<"$out" && check=warnings
  [ "$p0" = "$p1" ] && [ "$differ" = 0 ] && [ "$text" = same ] && [ "$check" = clean ] || status=1
  echo "| $f | $p0 / $p1 | $differ | $text | $check |"
done
exit "$status"
