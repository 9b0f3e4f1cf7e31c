#!/usr/bin/env bash
# Measures Tunora's start on a virtual X display against the local devserver: the time from the
# process start to the main window's first frame, to the home page drawn with its covers, and the
# resident memory a few seconds later. Qt's own `qml` viewer showing an empty window gives the
# toolkit's floor, timed on the renderer the app picks (Qt's software renderer where there is no
# graphics device, as here in most containers), so the ratios compare like with like; where that is
# the software renderer, `qml` on OpenGL is timed too, for reference.
# Usage: tools/measure-startup.sh [runs]   (default 7; builds a Release tree in build/measure, or
# uses the one named by TUNORA_MEASURE_BUILD). Run it alone on quiet cores, e.g. taskset -c 6,7.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
build=${TUNORA_MEASURE_BUILD:-$PWD/build/measure}
data="$build/devserver-data"
work=$(mktemp -d)
cleanup() {
    [[ -n ${server:-} ]] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
    [[ -n ${display_server:-} ]] && kill "$display_server" 2> /dev/null && wait "$display_server" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The app's own choice (RendererChoice.cpp): an explicit backend wins, LIBGL_ALWAYS_SOFTWARE asks
# for software, and without a DRM node or NVIDIA's device it draws in software.
app_renderer() {
    [[ -n ${QT_QUICK_BACKEND:-} || -n ${QSG_RHI_BACKEND:-} ]] && { echo gl; return; }
    case ${LIBGL_ALWAYS_SOFTWARE:-} in "" | 0 | [Ff][Aa][Ll][Ss][Ee]) ;; *) echo software; return ;; esac
    compgen -G "/dev/dri/renderD*" > /dev/null || compgen -G "/dev/dri/card*" > /dev/null || [[ -e /dev/nvidiactl ]] &&
        { echo gl; return; }
    echo software
}
renderer=$(app_renderer)

if [[ -z ${TUNORA_MEASURE_BUILD:-} ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUNORA_BUILD_TESTS=OFF > /dev/null
fi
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

# The marks are read from the program's output as they come, by the shell itself: polling a log
# with grep and sleep cost about 13 ms of processor a turn here, 40 % of one of the two cores the
# program was measured on.
measure() { # <label> <command...>; prints "<label> <ms to first frame> <ms to home loaded> <VmRSS kB> <ms to home drawn>"
    local label=$1; shift
    local out="$work/$label.out" start pid fd line at frame=0 home=0 drawn=0
    rm -f "$out"
    mkfifo "$out"
    start=${EPOCHREALTIME/./}
    start=${start:0:-3}
    "$@" > "$out" 2>&1 &
    pid=$!
    exec {fd}< "$out"
    # Up to the program's last mark; the home page with its catalogue and the covers in view drawn,
    # from a cold picture cache. Ten seconds without a line end the wait.
    while IFS= read -r -t 10 -u "$fd" line; do
        at=${line##* at }
        at=${at%% *}
        case $line in
        *"first frame at "*) [[ $frame == 0 ]] && frame=$((at - start)); [[ $label == tunora* ]] || break ;;
        *"home loaded at "*) home=$((at - start)) ;;
        *"home drawn at "*) drawn=$((at - start)); break ;;
        esac
    done
    sleep 2 # the views settle after the data arrives
    echo "$label $frame $home $(awk '/VmRSS/ {print $2}' "/proc/$pid/status") $drawn"
    kill "$pid"; wait "$pid" 2> /dev/null || true
    exec {fd}<&-
}

# The software renderer is what the app picks here, whatever the environment asked: the baseline
# is told the same.
baseline_env=(env -u QSG_RHI_BACKEND QT_QUICK_BACKEND=software)
[[ $renderer == gl ]] && baseline_env=(env)
for _ in $(seq "$runs"); do
    rm -rf "$work/cache" # every run starts with no pictures cached
    XDG_RUNTIME_DIR="$work" XDG_CACHE_HOME="$work/cache" TUNORA_EXTRA_CA_CERTS="$data/tls/ca.pem" TUNORA_REPORT_FIRST_FRAME=1 \
        measure tunora "$build/Tunora/tunora"
    measure "qml-$renderer" "${baseline_env[@]}" /usr/lib/qt6/bin/qml "$work/Empty.qml"
    [[ $renderer == software ]] && measure qml-gl env -u QT_QUICK_BACKEND /usr/lib/qt6/bin/qml "$work/Empty.qml"
done > "$work/runs"

echo "The app draws with: $renderer; baseline: qml-$renderer. Medians of $runs runs."
sort -k1,1 -k2n "$work/runs"
awk -v base="qml-$renderer" '
    function median(list,   values, n, i, j, t) {
        n = split(substr(list, 2), values, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] + 0 < values[i] + 0) { t = values[i]; values[i] = values[j]; values[j] = t }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    { frame[$1] = frame[$1] " " $2; home[$1] = home[$1] " " $3; kb[$1] = kb[$1] " " $4; drawn[$1] = drawn[$1] " " $5 }
    END {
        for (k in frame) {
            printf "%s: first frame %d ms, resident %.1f MB", k, median(frame[k]), median(kb[k]) / 1024
            if (k == "tunora") printf ", home loaded %d ms, home drawn %d ms", median(home[k]), median(drawn[k])
            printf "\n"
        }
        b = median(frame[base]); m = median(kb[base])
        printf "against %s: first frame %.2fx (goal 1.2x), home drawn %.2fx (goal 1.6x), resident %.2fx (goal 1.1x)\n",
            base, median(frame["tunora"]) / b, median(drawn["tunora"]) / b, median(kb["tunora"]) / m
    }' "$work/runs"
