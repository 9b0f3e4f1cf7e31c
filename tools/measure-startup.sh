#!/usr/bin/env bash
# Measures Tunora's start on a virtual X display against the local devserver: the time from the
# process start to the main window's first frame, and the resident memory a few seconds later.
# The same figures for Qt's own `qml` viewer showing an empty window give the toolkit's floor.
# Usage: tools/measure-startup.sh [runs]   (builds a Release tree in build/measure)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
build="$PWD/build/measure"
data="$build/devserver-data"
work=$(mktemp -d)
cleanup() {
    [[ -n ${server:-} ]] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
    [[ -n ${display_server:-} ]] && kill "$display_server" 2> /dev/null && wait "$display_server" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target tunora tunora-devserver tunora_devserver_data > "$work/build.log" || { cat "$work/build.log"; exit 1; }
bash tools/devserver/make-credentials.sh "$data" # renews a certificate that is about to expire

port=8543
"$build/tools/devserver/tunora-devserver" --data "$data" --port "$port" > "$work/devserver.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "listening on" "$work/devserver.log" && break; sleep 0.1; done
host="127.0.0.1:$port"
cat > "$build/Tunora/Info.json" <<JSON
{ "SupabaseHost": "$host", "SupabasePublishableKey": "$(cat "$data/publishable-key")",
  "SearchAPIHost": "$host", "RecommendationsAPIHost": "$host", "TunoraAPIHost": "$host" }
JSON

Xvfb :97 -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
display_server=$!
sleep 1
export DISPLAY=:97 QT_QPA_PLATFORM=xcb

cat > "$work/Empty.qml" <<'QML'
import QtQuick
Window {
    property bool reported: false
    width: 1180; height: 720; visible: true
    onFrameSwapped: if (!reported) { reported = true; console.log("first frame at " + Date.now() + " ms") }
}
QML

measure() { # <label> <command...>; prints "<label> <ms to first frame> <ms to home loaded> <VmRSS kB> <ms to home drawn>"
    local label=$1; shift
    local log="$work/$label.log" start pid frame home=0 drawn=0
    start=$(date +%s%3N)
    "$@" > "$log" 2>&1 &
    pid=$!
    for _ in $(seq 500); do grep -q "first frame at" "$log" && break; sleep 0.02; done
    frame=$(grep -o "first frame at [0-9]*" "$log" | head -1 | grep -o "[0-9]*$")
    if [[ $label == tunora ]]; then
        for _ in $(seq 500); do grep -q "home loaded at" "$log" && break; sleep 0.02; done
        home=$(grep -o "home loaded at [0-9]*" "$log" | head -1 | grep -o "[0-9]*$")
        home=$((home - start))
        # The home page with its catalogue and the covers in view drawn, from a cold picture cache.
        for _ in $(seq 500); do grep -q "home drawn at" "$log" && break; sleep 0.02; done
        drawn=$(grep -o "home drawn at [0-9]*" "$log" | head -1 | grep -o "[0-9]*$")
        drawn=$((drawn - start))
    fi
    sleep 2 # the views settle after the data arrives
    echo "$label $((frame - start)) $home $(awk '/VmRSS/ {print $2}' "/proc/$pid/status") $drawn"
    kill "$pid"; wait "$pid" 2> /dev/null || true
}

for _ in $(seq "$runs"); do
    rm -rf "$work/cache" # every run starts with no pictures cached
    XDG_RUNTIME_DIR="$work" XDG_CACHE_HOME="$work/cache" TUNORA_EXTRA_CA_CERTS="$data/tls/ca.pem" TUNORA_REPORT_FIRST_FRAME=1 \
        measure tunora "$build/Tunora/tunora"
    measure qml /usr/lib/qt6/bin/qml "$work/Empty.qml"
done | sort -k1,1 -k2n | awk '{ print; ms[$1] = ms[$1] " " $2; home[$1] = home[$1] " " $3; kb[$1] = kb[$1] " " $4
        drawn[$1] = drawn[$1] " " $5; n[$1]++; sum[$1] += $2; drawnSum[$1] += $5 }
    END { for (k in ms) print k ": first frame (ms)" ms[k] "; home loaded (ms)" home[k] "; resident (kB)" kb[k]
          print "tunora: home drawn (ms)" drawn["tunora"]
          if (n["qml"] && sum["qml"]) printf "home drawn / qml first frame (means): %.2f\n", (drawnSum["tunora"] / n["tunora"]) / (sum["qml"] / n["qml"]) }'
