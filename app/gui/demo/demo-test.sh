#!/usr/bin/env bash
# The demo as tools/run-demo.sh starts it, in a folder of the test's own: the program's first
# start writes the three-entry producer list, and the batch over it reads both sample
# producers and fails the entry with the wrong password. Usage: demo-test.sh SOURCE BUILD
set -euo pipefail
root=$1
export BUILD_DIR=$2
DEMO_DIR=$(mktemp -d)
export DEMO_DIR
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  kill "${DEMO_STANDIN_PID:-}" 2>/dev/null || true
  rm -rf "$DEMO_DIR"
}
. "$root/tools/demo-env.sh"
trap cleanup EXIT
QT_QPA_PLATFORM=offscreen KV_DSB_PASSWORD=demo-haslo "$BUILD_DIR/demo/app/KV_DSB" \
  "$root/data/demo-producers.txt" demo 012345678 >"$DEMO_DIR/demo.out" 2>&1 &
demo_pid=$!
for _ in $(seq 300); do
  [ -s "$DEMO_DATA/DB/KNTRH_V002.DAT" ] && break
  sleep 0.1
done
kill "$demo_pid"
wait "$demo_pid" 2>/dev/null || true
demo_pid=""

listed=$("$BUILD_DIR/app/KV_DSB" producers)
echo "$listed"
[ "$(echo "$listed" | wc -l)" -eq 4 ] || { echo "FAIL: three entries expected"; exit 1; }

set +e
KV_DSB_PASSWORD=unused "$BUILD_DIR/app/KV_DSB" download --all-from-list --out "$DEMO_DIR/out" \
  >"$DEMO_DIR/batch.out" 2>"$DEMO_DIR/batch.err"
rc=$?
set -e
cat "$DEMO_DIR/batch.out"
[ "$rc" -eq 1 ] || { echo "FAIL: exit status $rc, 1 expected (one producer failed)"; exit 1; }
ok=$(grep -c $'\tOK\t' "$DEMO_DIR/batch.err" "$DEMO_DIR/batch.out" | awk -F: '{s+=$2} END {print s}')
[ "$ok" -eq 2 ] || { echo "FAIL: two producers read expected, $ok read"; cat "$DEMO_DIR/batch.err"; exit 1; }
grep -q "Ferma ze złym hasłem.*Brak autoryzacji" "$DEMO_DIR/batch.out" "$DEMO_DIR/batch.err" ||
  { echo "FAIL: the wrong password is not reported"; exit 1; }
echo "PASS"
