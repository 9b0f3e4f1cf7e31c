#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo catalogue once, starts the local devserver and
# opens Tunora on it. Closing Tunora stops the devserver. A second run reuses what was made.
set -euo pipefail
cd "$(dirname "$0")/.."

build="$PWD/build/app"
data="$build/devserver-data"
demo_config="$build/demo-Info.json"

bash tools/install-deps.sh
# The bundle's Info.json comes from the demo configuration written below, never from the user's
# own config/Tunora.local.json.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNORA_BUILD_TESTS=OFF \
    -DTUNORA_LOCAL_CONFIG="$demo_config"
cmake --build "$build" --parallel "$(nproc)"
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
if [[ ! -f $demo_config || "$(cat "$demo_config")" != "$config" ]]; then
    printf '%s\n' "$config" > "$demo_config"
    cmake -S . -B "$build" > /dev/null # copies it into the bundle as Info.json
fi

log="$build/devserver.log"
"$build/tools/devserver/tunora-devserver" --data "$data" --port "$port" > "$log" 2>&1 &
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

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "run.sh: no desktop session to open Tunora in; everything else is ready." >&2
    exit 1
fi
TUNORA_EXTRA_CA_CERTS="$data/tls/ca.pem" "$build/Tunora/tunora" "$@"
