#!/usr/bin/env bash
# Runs the built test suite again and again, each test once per run, pinned to a few cores while
# every other core is kept busy, and prints how often each test failed. A test that fails here
# depends on the machine's speed. Nothing is rebuilt: build the tests first (tools/test.sh).
#
#   tools/stress-tests.sh [-n RUNS] [-R REGEX] [-c CORES] [-H HOG_CORES] [-b BUILD_DIR] [-o LOG_DIR]
#
#   -n RUNS       how many times the suite runs (default 5)
#   -R REGEX      only the tests whose names match (ctest -R; default every test)
#   -c CORES      the cores the tests run on, as taskset names them (default 0,1); ctest runs as
#                 many tests at once as there are cores here
#   -H HOG_CORES  the cores kept busy (default every core not in CORES; "none" for none)
#   -b BUILD_DIR  the built suite (default build/test)
#   -o LOG_DIR    where each failed run's output and every run's skipped rows are kept (default a
#                 new folder under /tmp)
#
# Several of these can run at once on different cores over the same build, with -H none for all
# but one of them. Ctrl+C stops the runs and the busy loops.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
regex=""
cores="0,1"
hog_cores=""
build_dir="build/test"
log_dir=""
usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }
while getopts "n:R:c:H:b:o:h" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    R) regex="$OPTARG" ;;
    c) cores="$OPTARG" ;;
    H) hog_cores="$OPTARG" ;;
    b) build_dir="$OPTARG" ;;
    o) log_dir="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done

if [[ ! -f "$build_dir/CTestTestfile.cmake" ]]; then
    echo "No built suite in $build_dir: build it first (tools/test.sh)." >&2
    exit 2
fi
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "-n takes a positive number of runs." >&2
    exit 2
fi
build_dir="$(cd "$build_dir" && pwd)"
log_dir="${log_dir:-$(mktemp -d /tmp/tunora-stress.XXXXXX)}"
mkdir -p "$log_dir"
log_dir="$(cd "$log_dir" && pwd)"

# The cores as a list of numbers, from taskset's form ("0,1", "2-3").
expand_cores() {
    local part from to
    local -a list=()
    IFS=',' read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ "$part" == *-* ]]; then
            from="${part%-*}"
            to="${part#*-}"
            for ((core = from; core <= to; ++core)); do list+=("$core"); done
        else
            list+=("$part")
        fi
    done
    echo "${list[@]}"
}

read -ra test_cores <<<"$(expand_cores "$cores")"
if [[ -z "$hog_cores" ]]; then
    hogs_on=()
    for ((core = 0; core < $(nproc); ++core)); do
        [[ " ${test_cores[*]} " == *" $core "* ]] || hogs_on+=("$core")
    done
elif [[ "$hog_cores" == none ]]; then
    hogs_on=()
else
    read -ra hogs_on <<<"$(expand_cores "$hog_cores")"
fi

# One busy loop a core. Each ends by itself once this script is gone or after four hours, so
# that none outlives a run killed without its trap.
hog_pids=()
start_hogs() {
    local core
    for core in "${hogs_on[@]}"; do
        taskset -c "$core" bash -c '
            parent=$1
            end=$((SECONDS + 4 * 3600))
            while ((SECONDS < end)) && kill -0 "$parent" 2>/dev/null; do
                for ((i = 0; i < 200000; ++i)); do :; done
            done' hog "$$" &
        hog_pids+=("$!")
    done
}
stop_hogs() {
    local pid
    for pid in "${hog_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${hog_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    hog_pids=()
}
ctest_pid=""
stop() {
    if [[ -n "$ctest_pid" ]]; then
        # Everything in the run's session: ctest starts some tests in process groups of their own.
        pkill -TERM -s "$ctest_pid" 2>/dev/null || true
        wait "$ctest_pid" 2>/dev/null || true
    fi
    stop_hogs
}
trap stop EXIT
trap 'echo; echo "Stopped."; exit 130' INT TERM

# The rows a run skipped, from the output of every test in ctest's JUnit file (a passed entry's
# output is not printed): QtTest's "tst_name: SKIP   : Class::function(row) reason", a script
# test's "tst_name: SKIP: reason", and a test that ctest itself reports skipped
# ("tst_name: SKIP (whole test): SKIP_RETURN_CODE=77").
skipped_rows() {
    sed -nE -e 's/^[[:space:]]*<testcase name="([^"]*)".*/@\1/p' \
        -e 's/^[[:space:]]*<skipped message="([^"]*)".*/SKIP (whole test): \1/p' \
        -e 's/^.*(SKIP   : .*)$/\1/p' -e 's/^(.*<system-out>)?(SKIP: .*)$/\2/p' "$1" |
        awk '/^@/ { name = substr($0, 2); next } { print name ": " $0 }' |
        sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g'
}

declare -A ran=() failed=()
start_hogs
echo "Tests on cores ${test_cores[*]}, busy loops on cores ${hogs_on[*]:-(none)}; $runs runs; logs in $log_dir"
echo "Load at start: $(uptime)"
for ((run = 1; run <= runs; ++run)); do
    log="$log_dir/run-$run.log"
    junit="$log_dir/run-$run.xml"
    skips="$log_dir/skipped-run-$run.txt"
    arguments=(--test-dir "$build_dir" --output-on-failure --parallel "${#test_cores[@]}" --timeout 600
        --output-junit "$junit" --test-output-size-passed 67108864 --test-output-size-failed 67108864)
    [[ -n "$regex" ]] && arguments+=(-R "$regex")
    # Each test once: no --repeat, so a test that fails only sometimes shows here. In a session of
    # its own, so that stopping takes the tests it started with it.
    QT_QPA_PLATFORM=offscreen setsid taskset -c "$cores" ctest "${arguments[@]}" >"$log" 2>&1 &
    ctest_pid=$!
    wait "$ctest_pid" && status=0 || status=$?
    ctest_pid=""
    run_failures=()
    # "  3/12 Test  #7: tst_name ......   Passed    1.23 sec" or "...***Failed", "***Timeout".
    while read -r name outcome; do
        ran[$name]=$((${ran[$name]:-0} + 1))
        # A test that ctest skips whole is counted with the skipped rows below.
        if [[ "$outcome" != Passed && "$outcome" != Skipped ]]; then
            failed[$name]=$((${failed[$name]:-0} + 1))
            run_failures+=("$name ($outcome)")
        fi
    done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: +([^ ]+) +\.*(\*\*\*)? *([A-Za-z]+).*/\1 \3/p' "$log")
    if [[ -f "$junit" ]]; then
        skipped_rows "$junit" >"$skips"
        rm -f "$junit"
    else
        echo "(no JUnit file: ctest stopped before writing it)" >"$skips"
    fi
    if ((${#run_failures[@]} == 0 && status == 0)); then
        echo "run $run/$runs: passed ($(grep -cE '^ *[0-9]+/[0-9]+ +Test' "$log") tests, $(grep -c ': SKIP' "$skips") rows skipped)"
        rm -f "$log"
    else
        echo "run $run/$runs: FAILED ${run_failures[*]:-(ctest exit $status)}; output in $log"
    fi
done
echo "Load at end: $(uptime)"

echo
echo "Rows skipped, with the runs that skipped them (each run's list in $log_dir/skipped-run-N.txt):"
for ((run = 1; run <= runs; ++run)); do cat "$log_dir/skipped-run-$run.txt"; done | grep ': SKIP' | sort | uniq -c |
    sed -E 's/^ *([0-9]+) (.*)/  \2 (\1 of '"$runs"')/' || echo "  none"

echo
echo "Failures per test, of the runs each took part in:"
for name in "${!ran[@]}"; do
    if ((${failed[$name]:-0} > 0)); then
        printf '  %-40s %d/%d\n' "$name" "${failed[$name]}" "${ran[$name]}"
    fi
done | sort
total=0
for name in "${!ran[@]}"; do total=$((total + ${failed[$name]:-0})); done
if ((total == 0)); then
    echo "  none: ${#ran[@]} tests, each run $runs times"
    exit 0
fi
exit 1
