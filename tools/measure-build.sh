#!/usr/bin/env bash
# Prints what the test command costs: its wall and CPU time, the ten slowest build steps, and CPU
# seconds per 1,000 lines of src/, tests/ and tools/, so that a change can check what it adds.
#
#   tools/measure-build.sh [--run] [checkout]
#
# --run first runs `bash tools/test.sh` in the checkout (from scratch: build/test is removed) under
# /usr/bin/time; without it, the figures of the last --run are shown. Pin it to the cores a CI
# machine has, e.g. `taskset -c 0,1 tools/measure-build.sh --run`, and set CCACHE_DISABLE=1 for the
# cost on a machine whose compiler cache is empty.
set -euo pipefail

run=0
if [[ "${1:-}" == "--run" ]]; then
    run=1
    shift
fi
checkout=$(cd "${1:-$(dirname "$0")/..}" && pwd)
build="$checkout/build/test"
timing="$checkout/build/test-command.time"

if [[ $run -eq 1 ]]; then
    rm -rf "$build"
    mkdir -p "$checkout/build"
    status=0
    (cd "$checkout" && /usr/bin/time -f '%e %U %S' -o "$timing" bash tools/test.sh) || status=$?
    [[ $status -eq 0 ]] || echo "The test command failed (exit status $status); figures follow anyway."
fi

lines=$(cd "$checkout" && git ls-files -z src tests tools | xargs -0 grep -Ic '' | awk -F: '{ s += $NF } END { print s }')
echo "Lines in src/, tests/ and tools/: $lines"
if [[ -f "$build/CMakeCache.txt" ]]; then
    echo "Compiler: $(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
fi

if [[ -s "$timing" ]]; then
    read -r wall user sys < <(tail -n 1 "$timing")
    awk -v wall="$wall" -v user="$user" -v sys="$sys" -v lines="$lines" 'BEGIN {
        cpu = user + sys
        printf "Test command: %.0f s wall (%d min %02d s), %.0f s CPU (%.0f user + %.0f system)\n",
               wall, wall / 60, wall % 60, cpu, user, sys
        printf "CPU seconds per 1,000 lines: %.1f\n", cpu / lines * 1000
    }'
else
    echo "No timing of the test command yet: run with --run."
fi

if [[ -f "$build/.ninja_log" ]]; then
    echo "Ten slowest build steps (seconds, from build/test/.ninja_log):"
    # A step with several outputs has one line per output; the latest build of each output counts.
    awk -F'\t' '!/^#/ { latest[$4] = $1 "\t" $2 "\t" $5 }
        END { for (out in latest) { split(latest[out], f, "\t"); key = f[1] "/" f[2] "/" f[3]
                                   if (!(key in seen) || out < seen[key]) seen[key] = out; step[key] = f[2] - f[1] }
              for (key in seen) printf "%8.1f  %s\n", step[key] / 1000, seen[key] }' "$build/.ninja_log" |
        sed "s|$build/||" | sort -rn | awk 'NR <= 10'
else
    echo "No build/test/.ninja_log yet."
fi
