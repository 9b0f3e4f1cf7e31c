#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo catalogue once, starts the local devserver and
# opens Tunora on it. Closing Tunora stops the devserver. A second run reuses what was made.
set -euo pipefail
cd "$(dirname "$0")/.."

build="$PWD/build/app"
data="$build/devserver-data"
demo_config="$build/demo-Info.json"

# Checked first: without a desktop session there is nothing to open the window in, and the build
# would take its time for nothing.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "run.sh: Tunora needs a desktop session (an X11 or Wayland display); run this from a terminal inside one." >&2
    echo "run.sh: to build and run the tests without one, use tools/test.sh." >&2
    exit 1
fi

# A Tunora already running (the demo a first run started, or any other of this user's) is brought
# to the front before anything else happens: the port its devserver holds, the bundle's
# configuration, the build and the server's log (where a new account's e-mail code is read) all stay
# as it uses them. A build from before this checker has none: the app's own check then applies,
# after the build.
if [[ -x $build/Tunora/tunora-bring-to-front ]] && "$build/Tunora/tunora-bring-to-front" "$@"; then
    exit 0
fi

# The package check runs again only when the list of packages changed since it last passed.
deps_stamp="$build/.deps-checked"
if [[ ! -f $deps_stamp || tools/install-deps.sh -nt $deps_stamp ]]; then
    bash tools/install-deps.sh
    mkdir -p "$build"
    touch "$deps_stamp"
fi
bash tools/devserver/make-credentials.sh "$data" # renews a certificate that is about to expire

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=${TUNORA_DEVSERVER_PORT:-}
if [[ -z $port ]]; then
    for candidate in $(seq 8443 8499); do
        if port_is_free "$candidate"; then port=$candidate; break; fi
    done
fi
[[ -n $port ]] || { echo "run.sh: no free port from 8443 to 8499 for the devserver" >&2; exit 1; }

# One devserver serves every host the app knows.
host="127.0.0.1:$port"
config=$(cat <<JSON
{
    "SupabaseHost": "$host",
    "SupabasePublishableKey": "$(cat "$data/publishable-key")",
    "SearchAPIHost": "$host",
    "RecommendationsAPIHost": "$host",
    "TunoraAPIHost": "$host",
    "ClerkPublishableKey": "pk_test_$(printf '%s$' "$host" | base64 -w0)",
    "ORVO_PROJECT_API_URL": "https://$host/orvo",
    "ORVO_AUTH_BASE_URL": "https://$host/orvo/auth",
    "ORVO_STORAGE_BASE_URL": "https://$host/orvo/storage",
    "ORVO_DATA_API_URL": "https://$host/orvo/data/rest/v1"
}
JSON
)
# The bundle's Info.json comes from this demo configuration, never from the user's own
# config/Tunora.local.json. It is written before the first configure, which copies it into the
# bundle: a first run starts on it, not on the fallback configuration.
reconfigure=""
if [[ ! -f $demo_config || "$(cat "$demo_config")" != "$config" ]]; then
    mkdir -p "$build"
    printf '%s\n' "$config" > "$demo_config"
    reconfigure=1
fi
# Configured once (Clang builds it in about half GCC's time; a folder configured before keeps its
# compiler); the build configures again by itself when a CMake file changed. Sources are compiled in
# groups: a first build is what this command costs.
if [[ ! -f $build/build.ninja ]]; then
    if [[ -z ${CXX:-} ]] && command -v clang++-14 > /dev/null; then export CXX=clang++-14; fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNORA_BUILD_TESTS=OFF -DTUNORA_GROUP_SOURCES=ON \
        -DTUNORA_LOCAL_CONFIG="$demo_config"
elif [[ -n $reconfigure ]]; then
    cmake -S . -B "$build" > /dev/null # copies the new configuration into the bundle as Info.json
fi
cmake --build "$build" --parallel "$(nproc)"

log="$build/devserver.log"
# Only songs that play: those made to show how a download fails are the tests' own.
"$build/tools/devserver/tunora-devserver" --data "$data" --port "$port" --only-playable-songs > "$log" 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true' EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq 100); do
    grep -q "listening on" "$log" && break
    kill -0 "$server" 2> /dev/null || break
    sleep 0.1
done
grep -q "listening on" "$log" || { echo "run.sh: the devserver did not start:" >&2; cat "$log" >&2; exit 1; }
echo "Devserver on https://$host (log: $log)"
echo "Sign in as ada@tunora.test, listener@tunora.test or kalisa@tunora.test with the password tunora-demo-password;"
echo "e-mail codes of new accounts appear in the log."

# The sign-in page in the browser returns to the app through its URL scheme: the desktop entry
# is registered for this user while the demo runs, as an installed Tunora would be, and removed
# when it ends (an installed entry of the same name then applies again).
source tools/demo-desktop-entry.sh
demo_entry_register "$build" "$data"
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true; demo_entry_unregister' EXIT

TUNORA_EXTRA_CA_CERTS="$data/tls/ca.pem" "$build/Tunora/tunora" "$@"
