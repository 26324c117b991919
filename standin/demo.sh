#!/usr/bin/env bash
# Runs PROGRAM against a fresh stand-in with the sample data (aged for today):
#   standin/demo.sh [--standin EXE] PROGRAM [ARGS...]
# The stand-in listens on a free port of 127.0.0.1 with a new test certificate; the program
# reaches it through a demo data folder ($XDG_DATA_HOME) whose program INI names the
# stand-in and its CA in section "IRZPLUS". Everything is removed when the program ends.
# A MAIN.INI with "APPDATAPATH" beside the program would take precedence over the demo folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
standin=
if [ "${1:-}" = "--standin" ]; then
    standin=$2
    shift 2
fi
if [ $# -lt 1 ]; then
    echo "usage: $0 [--standin EXE] PROGRAM [ARGS...]" >&2
    exit 2
fi
program=$(realpath "$1")
shift
[ -n "$standin" ] || standin=$(dirname "$program")/../standin/irzplus-standin

demo=$(mktemp -d "${TMPDIR:-/tmp}/kv-demo-XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$demo"
}
trap cleanup EXIT INT TERM

"$here/make-cert.sh" "$demo/cert"
"$here/gen-data" --sample --reference "$(date +%F)" --out "$demo/data.json"
"$standin" --data "$demo/data.json" --port 0 --cert "$demo/cert/server.pem" --key "$demo/cert/server.key" \
    --log "$demo/requests.jsonl" >"$demo/standin.out" 2>"$demo/standin.err" &
pid=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$demo/standin.out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$demo/standin.err" >&2; exit 1; }
    sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$demo/standin.out" | head -n 1)
[ -n "$url" ] || { echo "the stand-in did not start" >&2; exit 1; }

# The program's data folder under $XDG_DATA_HOME: maker folder, then the program folder's name.
data="$demo/xdg/KolVarenta/$(basename "$(dirname "$program")")"
mkdir -p "$data"
printf '[IRZPLUS]\r\nIdentityUrl=%s\r\nApiUrl=%s\r\nCAFile=%s\r\n' "$url" "$url" "$demo/cert/ca.pem" \
    >"$data/KV_DSB.ini"

echo "Rejestr testowy: $url  login: demo  hasło: demo-haslo  producent: 012345678" >&2
set +e
XDG_DATA_HOME="$demo/xdg" "$program" "$@"
rc=$?
set -e
exit $rc
