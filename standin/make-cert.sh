#!/bin/sh
# Writes a test CA (ca.pem, ca.key) and a server certificate for 127.0.0.1 and localhost
# signed by it (server.pem, server.key) into DIR. Point the client's "CAFile" at DIR/ca.pem
# and start irzplus-standin with --cert DIR/server.pem --key DIR/server.key.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir"
cd "$dir"
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
    -subj "/CN=KV_DSB test CA" -keyout ca.key -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=127.0.0.1" \
    -keyout server.key -out server.csr >/dev/null 2>&1
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 825 -sha256 \
    -extfile server.ext -out server.pem >/dev/null 2>&1
rm -f server.csr server.ext ca.srl
chmod 644 ca.pem server.pem
