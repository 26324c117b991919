#!/bin/sh
# `KV_DSB download --json` through Debian's nginx in front of the stand-in (plain HTTP upstream),
# scenario by scenario: the time of the run, its exit status, the bytes nginx sent (headers
# included), its answers by status, and whether the JSON result equals the plain run's.
#
#   bench/download/gateway.sh BUILD_DIR
#
# HERDS and ANIMALS (default 20 and 500) size the producer; LATENCY (ms, default 0) delays each
# answer of the stand-in; RATE (default 20) is the limiter's requests a second, run against
# RATE_ANIMALS animals in each of 2 herds (default 100) so that it ends in seconds.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
herds=${HERDS:-20}
animals=${ANIMALS:-500}
latency=${LATENCY:-0}
rate=${RATE:-20}
rate_animals=${RATE_ANIMALS:-100}
work=$(mktemp -d)
nginx_pid=
standin_pid=
stop_all() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; fi
    nginx_pid= standin_pid=
}
trap 'stop_all; rm -rf "$work"' EXIT INT TERM
sh "$root/standin/make-cert.sh" "$work/cert" >/dev/null 2>&1

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# scenario NAME DATA TLS HTTP2 CAP GZIP RATE
scenario() {
    name=$1 data=$2 tls=$3 h2=$4 cap=$5 gzip=$6 limit=$7
    stop_all
    "$build/standin/irzplus-standin" --data "$data" --plain-http --latency-ms "$latency" >"$work/standin.out" 2>/dev/null &
    standin_pid=$!
    # The whole first line, its end included.
    tries=0
    until [ -s "$work/standin.out" ] && [ "$(wc -l <"$work/standin.out")" -ge 1 ] && grep -q '^listening on' "$work/standin.out"; do
        tries=$((tries + 1))
        [ $tries -gt 500 ] && { echo "the stand-in did not start" >&2; exit 1; }
        sleep 0.02
    done
    up=$(sed -n 's/^listening on http:\/\/127.0.0.1://p' "$work/standin.out" | head -n 1)
    port=$(free_port)
    g="$work/nginx-$name"
    mkdir -p "$g"
    listen="listen 127.0.0.1:$port"
    [ "$tls" = 1 ] && listen="$listen ssl"
    [ "$h2" = 1 ] && listen="$listen http2"
    {
        echo "worker_processes 1; user root; error_log $g/error.log warn; pid $g/nginx.pid;"
        echo "events { worker_connections 512; }"
        echo "http {"
        echo "  log_format gw '\$status \$bytes_sent';"
        echo "  access_log $g/access.log gw;"
        for t in client_body proxy fastcgi uwsgi scgi; do echo "  ${t}_temp_path $g/$t;"; done
        echo "  keepalive_requests $cap; keepalive_timeout 5s;"
        echo "  upstream registry { server 127.0.0.1:$up; keepalive 32; }"
        [ "$limit" -gt 0 ] && echo "  limit_req_zone \$server_port zone=api:1m rate=${limit}r/s; limit_req_status 429;"
        echo "  server { $listen;"
        [ "$tls" = 1 ] && echo "    ssl_certificate $work/cert/server.pem; ssl_certificate_key $work/cert/server.key;"
        [ "$gzip" = 1 ] && echo "    gzip on; gzip_types application/json; gzip_proxied any; gzip_min_length 256;"
        proxy="proxy_pass http://registry; proxy_http_version 1.1; proxy_set_header Connection \"\"; proxy_set_header Accept-Encoding \"\";"
        echo "    location / { $proxy }"
        if [ "$limit" -gt 0 ]; then echo "    location /api/ { limit_req zone=api; $proxy }"; else echo "    location /api/ { $proxy }"; fi
        echo "  }"
        echo "}"
    } >"$g/nginx.conf"
    /usr/sbin/nginx -p "$g" -c "$g/nginx.conf" -g 'daemon off; master_process on;' 2>"$g/stderr.txt" &
    nginx_pid=$!
    tries=0
    until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 250 ] || ! kill -0 "$nginx_pid" 2>/dev/null; then
            echo "nginx did not start:" >&2
            cat "$g/stderr.txt" "$g/error.log" >&2 2>/dev/null
            exit 1
        fi
        sleep 0.02
    done
    scheme=http
    [ "$tls" = 1 ] && scheme=https
    home="$work/home-$name"
    mkdir -p "$home/KolVarenta/app"
    printf '[IRZPLUS]\r\nIdentityUrl=%s\r\nApiUrl=%s\r\nCAFile=%s\r\nAllowPlainLoopback=1\r\nParallelRequests=4\r\n' \
        "$scheme://127.0.0.1:$port" "$scheme://127.0.0.1:$port" "$work/cert/ca.pem" >"$home/KolVarenta/app/KV_DSB.ini"
    start=$(date +%s.%N)
    status=0
    XDG_DATA_HOME="$home" HOME="$home" KV_DSB_PASSWORD=demo-haslo "$build/app/KV_DSB" download --login demo \
        --producer 012345678 --state-date 2026-12-15 --welfare-date 2026-12-15 --suckler --fattening --dairy \
        --json "$work/$name.json" >/dev/null 2>"$work/$name.err" </dev/null || status=$?
    end=$(date +%s.%N)
    bytes=$(awk '{ s += $2 } END { print s }' "$g/access.log")
    statuses=$(awk '{ print $1 }' "$g/access.log" | sort | uniq -c | awk '{ printf "%s×%s ", $1, $2 }')
    same=-
    [ -n "${reference:-}" ] && { cmp -s "$reference" "$work/$name.json" && same=yes || same=no; }
    printf '| %s | %.2f s | %s | %s | %s| %s |\n' "$name" "$(echo "$end - $start" | bc)" "$status" "$bytes" "$statuses" "$same"
}

/usr/bin/python3 "$root/standin/gen-data" --herds "$herds" --animals "$animals" --reference 2026-12-15 --out "$work/big.json"
/usr/bin/python3 "$root/standin/gen-data" --herds 2 --animals "$rate_animals" --reference 2026-12-15 --out "$work/small.json"
requests=$((herds * animals + herds + 2))
# The outage: every request dropped for 5 s from the middle of the download on (nginx: 502).
/usr/bin/python3 - "$work/big.json" "$work/outage.json" "$((requests / 2))" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["faults"] = [{"action": "drop", "after": int(sys.argv[3]), "forMs": 5000}]
json.dump(d, open(sys.argv[2], "w"))
PY

echo "$herds herds of $animals animals ($requests requests); rate limit on 2 herds of $rate_animals"
echo
echo "| run | time | exit | bytes sent | answers | JSON as plain |"
echo "|---|---|---|---|---|---|"
reference=
scenario plain "$work/big.json" 0 0 1000 0 0
reference="$work/plain.json"
scenario gzip "$work/big.json" 0 0 1000 1 0
scenario outage-5s "$work/outage.json" 0 0 1000 0 0
scenario https-1.1-cap50 "$work/big.json" 1 0 50 0 0
scenario https-2-cap50 "$work/big.json" 1 1 50 0 0
scenario https-2 "$work/big.json" 1 1 100000 0 0
scenario https-1.1 "$work/big.json" 1 0 100000 0 0
reference=
scenario sample "$root/data/irzplus-sample.json" 0 0 1000 0 0
reference="$work/sample.json"
scenario sample-gzip "$root/data/irzplus-sample.json" 0 0 1000 1 0
reference=
scenario small-plain "$work/small.json" 0 0 1000 0 0
reference="$work/small-plain.json"
scenario "limit-${rate}rps" "$work/small.json" 0 0 1000 0 "$rate"
