#!/usr/bin/env bash
# Sourced by the demo and screenshot scripts: starts the registry stand-in with the bundled
# sample data on a free port and points a demo data folder at it. Expects BUILD_DIR and root.
# Sets DEMO_DIR, DEMO_URL, XDG_DATA_HOME and DEMO_DATA (the program's data folder); the
# stand-in stops when the calling shell exits.

DEMO_DIR=${DEMO_DIR:-$BUILD_DIR/demo}
mkdir -p "$DEMO_DIR"
if [ ! -f "$DEMO_DIR/certs/ca.pem" ]; then
  "$root/standin/make-cert.sh" "$DEMO_DIR/certs"
fi
# The sample herds aged for today, so that the animals fall into the same groups whenever it runs.
"$root/standin/gen-data" --sample --reference "$(date +%F)" --out "$DEMO_DIR/sample.json"
# A second producer of the same login, with the same herds under its own numbers, for the
# demo's producer list (data/demo-producers.txt).
/usr/bin/python3 - "$DEMO_DIR/sample.json" <<'PY'
import json, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    data = json.load(f)
first, second = "012345678", "087654321"
data["producers"][second] = json.loads(json.dumps(data["producers"][first]).replace(first, second))
for account in data["accounts"]:
    if first in account["producers"] and second not in account["producers"]:
        account["producers"].append(second)
with open(path, "w", encoding="utf-8") as f:
    json.dump(data, f, ensure_ascii=False, indent=1)
PY
: > "$DEMO_DIR/standin.out"
"$BUILD_DIR/standin/irzplus-standin" --data "$DEMO_DIR/sample.json" --port 0 \
  --cert "$DEMO_DIR/certs/server.pem" --key "$DEMO_DIR/certs/server.key" \
  >"$DEMO_DIR/standin.out" 2>"$DEMO_DIR/standin.err" &
DEMO_STANDIN_PID=$!
trap 'kill "$DEMO_STANDIN_PID" 2>/dev/null || true' EXIT
line=""
for _ in $(seq 100); do
  line=$(head -n 1 "$DEMO_DIR/standin.out" 2>/dev/null || true)
  [ -n "$line" ] && break
  sleep 0.1
done
if [ -z "$line" ]; then
  echo "Nie udało się uruchomić serwera zastępczego rejestru:" >&2
  cat "$DEMO_DIR/standin.err" >&2
  exit 1
fi
DEMO_URL=${line#listening on }

# The program keeps its data under $XDG_DATA_HOME/KolVarenta/<folder of the executable>/.
export XDG_DATA_HOME=$DEMO_DIR/xdg
DEMO_DATA=$XDG_DATA_HOME/KolVarenta/$(basename "$BUILD_DIR/app")
mkdir -p "$DEMO_DATA"
/usr/bin/python3 - "$DEMO_DATA/KV_DSB.ini" "$DEMO_URL" "$DEMO_DIR/certs/ca.pem" <<'PY'
import configparser, os, sys
path, url, ca = sys.argv[1:4]
ini = configparser.ConfigParser(interpolation=None)
ini.optionxform = str
if os.path.exists(path):
    ini.read(path, encoding="cp1250")
if not ini.has_section("IRZPLUS"):
    ini.add_section("IRZPLUS")
ini["IRZPLUS"]["IdentityUrl"] = url
ini["IRZPLUS"]["ApiUrl"] = url
ini["IRZPLUS"]["CAFile"] = ca
with open(path, "w", encoding="cp1250", newline="\r\n") as f:
    ini.write(f, space_around_delimiters=False)
PY
