#!/bin/sh
# Runs a command with a runtime folder of its own, removed after. Services started on a test's
# private bus put their sockets there; without it the accessibility bus falls back to one path
# under the home, and two runs at once take each other's socket.
dir=$(mktemp -d "${TMPDIR:-/tmp}/tunora-runtime.XXXXXX") || exit 1
XDG_RUNTIME_DIR=$dir "$@"
status=$?
rm -rf "$dir"
exit "$status"
