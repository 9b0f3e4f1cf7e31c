#!/usr/bin/env bash
# A second `tools/run.sh` while the demo runs brings the running app to the front and leaves every
# file of the first run as it was: no port picked, no configuration written, no configure or build,
# no devserver started, its log not truncated. Runs the real run.sh in a scratch copy of the
# checkout, over a build folder whose programs are stand-ins: the app and its checker share a
# "running" mark, the devserver prints its ready line and waits, and cmake only notes its calls.
#   second_run.sh <source folder>
set -euo pipefail
source=$1
scratch=$(mktemp -d)
state="$scratch/state"
tree="$scratch/tree"
build="$tree/build/app"
first=""
cleanup() {
    local status=$?
    # The stand-in app waits on a pipe; whatever is left of a failed run is ended by its id.
    [[ -f $state/app.pid ]] && kill "$(cat "$state/app.pid")" 2> /dev/null || true
    [[ -n $first ]] && kill "$first" 2> /dev/null && { wait "$first" 2> /dev/null || true; }
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $1" >&2
    for log in "${@:2}"; do
        [[ -f $log ]] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    exit 1
}

mkdir -p "$state/bin" "$tree/tools/devserver" "$tree/data" "$build/Tunora" "$build/tools/devserver" \
    "$build/devserver-data" "$scratch/home"
cp "$source/tools/run.sh" "$source/tools/demo-desktop-entry.sh" "$source/tools/install-deps.sh" "$tree/tools/"
cp "$source/data/app.tunora.Tunora.desktop" "$tree/data/"
echo "demo-key" > "$build/devserver-data/publishable-key"
: > "$build/build.ninja"
touch "$build/.deps-checked" # the packages were checked after the list last changed
mkfifo "$state/quit"

# Each stand-in notes its arguments, one call a line.
stand_in() { # <path> <body>
    printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$*" >> "%s/calls-$(basename "$0")"\n%s\n' "$state" "$2" > "$1"
    chmod +x "$1"
}
stand_in "$tree/tools/devserver/make-credentials.sh" ":"
stand_in "$state/bin/cmake" ":"
stand_in "$state/bin/xdg-mime" ":"
stand_in "$state/bin/update-desktop-database" ":"
stand_in "$build/tools/devserver/tunora-devserver" "echo \"Tunora devserver listening on https://127.0.0.1:\$4\"; exec sleep infinity"
# The app: the first start runs until the test writes to the pipe; a later one hands over and ends.
stand_in "$build/Tunora/tunora" "
if [[ -e $state/running ]]; then echo 'Tunora is already running; it was brought to the front.'; exit 0; fi
echo \$\$ > $state/app.pid
touch $state/running
read -r _ < $state/quit
rm $state/running $state/app.pid"
stand_in "$build/Tunora/tunora-bring-to-front" "
[[ -e $state/running ]] || exit 3
echo 'Tunora is already running; it was brought to the front.'"

export PATH="$state/bin:$PATH" HOME="$scratch/home" QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME XDG_CONFIG_HOME TUNORA_DEVSERVER_PORT DISPLAY WAYLAND_DISPLAY

calls() { # <stand-in>: how many times it ran
    if [[ -f $state/calls-$1 ]]; then wc -l < "$state/calls-$1"; else echo 0; fi
}
# Every file of the checkout and the user's home, with its size, time and contents.
files() {
    (cd "$scratch" && find tree home -type f -printf '%p %s %T@\n' | sort && find tree home -type f -print0 | sort -z |
        xargs -0 sha256sum)
}
start_first() { # <log>: a run whose app stays open
    bash "$tree/tools/run.sh" > "$1" 2>&1 &
    first=$!
    until [[ -e $state/running ]]; do
        kill -0 "$first" 2> /dev/null || fail "the first run ended before its app started" "$1"
        sleep 0.1
    done
}
end_first() { # <log>
    echo > "$state/quit"
    local status=0
    wait "$first" || status=$?
    first=""
    [[ $status == 0 ]] || fail "the first run ended with $status" "$1"
}

# The first run starts the devserver and the app.
start_first "$state/first.out"
grep -q "^Devserver on https://127.0.0.1:" "$state/first.out" || fail "the first run printed no devserver" "$state/first.out"
[[ $(calls tunora-devserver) == 1 && $(calls tunora) == 1 ]] || fail "the first run did not start one devserver and one app"
before=$(files)
cmake_calls=$(calls cmake)
credential_calls=$(calls make-credentials.sh)

# The second run, with a sign-in callback to hand over, while the first one's app is open.
callback="app.tunora.tunora://callback?code=1"
status=0
bash "$tree/tools/run.sh" "$callback" > "$state/second.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the second run ended with $status" "$state/second.out"
[[ $(cat "$state/second.out") == "Tunora is already running; it was brought to the front." ]] ||
    fail "the second run did not say only that the app was brought to the front" "$state/second.out"
[[ $(tail -n 1 "$state/calls-tunora-bring-to-front") == "$callback" ]] ||
    fail "the callback was not handed to the running app" "$state/calls-tunora-bring-to-front"
[[ $(calls cmake) == "$cmake_calls" ]] || fail "the second run configured or built" "$state/calls-cmake"
[[ $(calls make-credentials.sh) == "$credential_calls" ]] || fail "the second run renewed the credentials"
[[ $(calls tunora-devserver) == 1 ]] || fail "the second run started a devserver" "$state/calls-tunora-devserver"
[[ $(calls tunora) == 1 ]] || fail "the second run started the app" "$state/calls-tunora"
diff <(echo "$before") <(files) > "$state/changed" || fail "the second run changed files of the first" "$state/changed"
end_first "$state/first.out"
echo "PASS: a second run while the demo runs brings it to the front and changes nothing"

# Once the app has ended, a run starts the demo again; so does one whose build has no checker yet
# (made before it existed), as before.
start_first "$state/third.out"
end_first "$state/third.out"
[[ $(calls tunora-devserver) == 2 && $(calls tunora) == 2 ]] || fail "a run after the app ended did not start it"
rm "$build/Tunora/tunora-bring-to-front"
start_first "$state/fourth.out"
end_first "$state/fourth.out"
[[ $(calls tunora-devserver) == 3 && $(calls tunora) == 3 ]] || fail "a run without the checker did not start the app"
echo "PASS: a run with no app running starts the demo, with or without the checker"

# The demo serves only songs that play; the songs made to fail are the tests' own.
grep -q -- "--only-playable-songs" "$state/calls-tunora-devserver" ||
    fail "the demo's devserver serves the songs made to fail too" "$state/calls-tunora-devserver"
echo "PASS: the demo's devserver serves only songs that play"
