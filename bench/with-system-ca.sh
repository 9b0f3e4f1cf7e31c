#!/usr/bin/env bash
# Runs a command as if the devserver's certificate authority were installed in the system's store,
# instead of trusted through TUNORA_EXTRA_CA_CERTS (Qt reads the system's certificate folders, not
# SSL_CERT_FILE): in a private mount namespace (a user namespace too when not run as root),
# /etc/ssl/certs is replaced by a copy that also holds the authority, its hash link and the bundle
# with it appended. Nothing outside the command sees the change.
#   bench/with-system-ca.sh <ca.pem> <command> [arguments...]
set -euo pipefail
ca=${1:?usage: with-system-ca.sh <ca.pem> <command> [arguments...]}
shift
as_user=()
[[ $EUID -eq 0 ]] || as_user=(--map-root-user)
# shellcheck disable=SC2016 # the inner script expands its own arguments, inside the namespace
exec unshare "${as_user[@]}" --mount --propagation private bash -c '
    set -euo pipefail
    ca=$1; shift
    copy=$(mktemp -d)
    mount -t tmpfs tmpfs "$copy"
    cp -RP /etc/ssl/certs/. "$copy"/
    cp "$ca" "$copy/tunora-devserver-ca.pem"
    ln -s tunora-devserver-ca.pem "$copy/$(openssl x509 -hash -noout -in "$ca").0"
    cat "$ca" >> "$copy/ca-certificates.crt"
    mount --bind "$copy" /etc/ssl/certs
    umount -l "$copy" && rmdir "$copy"
    exec "$@"' with-system-ca "$ca" "$@"
