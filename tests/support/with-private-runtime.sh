#!/bin/sh
# Runs a command with a runtime folder of its own, removed after. Services started on a test's
# private bus (the accessibility bus, the keyring) put their sockets there; without it they fall
# back to one folder under the home, and two runs at once take each other's sockets.
dir=$(mktemp -d "${TMPDIR:-/tmp}/tunora-runtime.XXXXXX") || exit 1
XDG_RUNTIME_DIR=$dir "$@"
status=$?
rm -rf "$dir"
exit "$status"
