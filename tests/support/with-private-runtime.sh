#!/bin/sh
# Runs a command with folders of its own, removed after: a home, the XDG cache, config, data and
# runtime folders, and TMPDIR. What a test writes (Qt's QML cache under the program's name, a
# keyring, temporary files) reaches neither the user's folders nor another run's. Services started
# on a test's private bus put their sockets in the runtime folder; without it the accessibility
# bus falls back to one path under the home, and two runs at once take each other's socket.
dir=$(mktemp -d "${TMPDIR:-/tmp}/tunora-test.XXXXXX") || exit 1
# Open to pass through: a web engine's child runs as another user from a home in TMPDIR.
chmod 755 "$dir" &&
    mkdir "$dir/home" "$dir/cache" "$dir/config" "$dir/data" "$dir/runtime" "$dir/tmp" &&
    chmod 700 "$dir/runtime" && chmod 1777 "$dir/tmp" || { rm -rf "$dir"; exit 1; }
HOME=$dir/home XDG_CACHE_HOME=$dir/cache XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data \
    XDG_RUNTIME_DIR=$dir/runtime TMPDIR=$dir/tmp "$@"
status=$?
rm -rf "$dir"
exit "$status"
