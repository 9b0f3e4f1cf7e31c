#!/usr/bin/env bash
# The configure step's choice of compiler: with none named it takes Clang, and it refuses GCC 12
# (whose coroutine faults this code must not meet) with one line that says what to do.
#   compiler_choice.sh <source folder>
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $1" >&2
    [[ -f ${2:-} ]] && cat "$2" >&2
    exit 1
}

if gxx=$(command -v g++-12); then
    if CXX=$gxx cmake -S "$source" -B "$scratch/gcc" -G Ninja > "$scratch/gcc.log" 2>&1; then
        fail "a build folder configured with GCC 12" "$scratch/gcc.log"
    fi
    grep -Eq "^ +GCC 12\.[0-9.]+ miscompiles Tunora's coroutines .*: configure a new build folder with Clang, CXX=clang\+\+-14 " \
        "$scratch/gcc.log" || fail "GCC 12 refused without the line that says why and what to do" "$scratch/gcc.log"
    echo "PASS: GCC 12 refused"
elif [[ "${TUNORA_TESTS_REQUIRE_ALL:-}" == 1 ]]; then
    # tools/install-deps.sh installs it: without it this check would pass having checked nothing.
    fail "no g++-12 to refuse, where the test command needs it (tools/install-deps.sh installs it)"
else
    echo "SKIP: no g++-12 to refuse"
fi

env -u CXX -u CMAKE_CXX_COMPILER cmake -S "$source" -B "$scratch/default" -G Ninja -DTUNORA_BUILD_TESTS=OFF \
    > "$scratch/default.log" 2>&1 || fail "no build folder configured without a compiler named" "$scratch/default.log"
grep -q '^set(CMAKE_CXX_COMPILER_ID "Clang")' "$scratch"/default/CMakeFiles/*/CMakeCXXCompiler.cmake ||
    fail "a build folder configured without a compiler named does not build with Clang" "$scratch/default.log"
echo "PASS: Clang taken when no compiler is named"
