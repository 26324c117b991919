#!/bin/sh
# Renders the first page of each bundled report to PNG (templates/samples/) for README.md:
# builds kv_report_samples, which fills a small made-up download, prints the four reports to
# PDF, and turns each PDF's first page into a picture with pdftoppm (poppler-utils).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
OUT=$ROOT/templates/samples
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja
cmake --build "$BUILD" --target kv_report_samples
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
QT_QPA_PLATFORM=offscreen "$BUILD/outputs/report/tests/kv_report_samples" "$TMP"
for pdf in "$TMP"/*.pdf; do
    name=$(basename "$pdf" .pdf)
    pdftoppm -png -r 70 -f 1 -l 1 -singlefile "$pdf" "$OUT/$name"
    echo "$OUT/$name.png"
done
