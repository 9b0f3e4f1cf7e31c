#!/usr/bin/env bash
# Makes what the devserver and its clients share, once, in the folder given: a local certificate
# authority (tls/ca.pem) limited to 127.0.0.1 and localhost, the server's certificate and key
# (tls/server.pem, tls/server.key) and the data API's publishable key (publishable-key). Files
# that are present and valid are kept. Users sign in through the devserver's sign-in service.
set -euo pipefail

data=${1:?usage: make-credentials.sh <data folder>}
tls="$data/tls"
umask 077
mkdir -p "$tls"

secret() { # <file> <prefix>
    [[ -s "$1" ]] || { printf '%s%s\n' "$2" "$(openssl rand -hex 24)" > "$1.part" && mv "$1.part" "$1"; }
}
secret "$data/publishable-key" "tunora_pk_dev_"

valid() {
    [[ -s "$tls/ca.pem" && -s "$tls/server.pem" && -s "$tls/server.key" ]] &&
        openssl verify -CAfile "$tls/ca.pem" "$tls/server.pem" >/dev/null 2>&1 &&
        openssl x509 -checkend 2592000 -noout -in "$tls/server.pem" >/dev/null 2>&1
}
valid && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The authority can only vouch for the loopback names, and its key is thrown away once the server
# certificate is signed: nothing else can ever be signed with it.
openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -keyout "$work/ca.key" -out "$work/ca.pem" -subj "/CN=Tunora devserver local authority" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=critical,permitted;IP:127.0.0.1/255.255.255.255,permitted;DNS:localhost" \
    2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=localhost" 2>/dev/null
cat > "$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 825 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
mv "$work/server.key" "$tls/server.key"
mv "$work/server.pem" "$tls/server.pem"
mv "$work/ca.pem" "$tls/ca.pem"
chmod 644 "$tls/ca.pem" "$tls/server.pem"
valid || { echo "make-credentials.sh: the new certificates do not verify" >&2; exit 1; }
