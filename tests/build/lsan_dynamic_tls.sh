#!/usr/bin/env bash
# LeakSanitizer of compiler-rt 14 reads a dynamic thread-local block that glibc's malloc placed 16
# bytes past a page boundary as if glibc 2.19's header stood before it: it takes AddressSanitizer's
# chunk header for the block's bounds and its tracer faults at exit ("Tracer caught signal 11").
# With the options the tests run under (LSAN_OPTIONS, given here), no placement of the block may
# crash the check, a pointer held only in that block is no leak, and a real leak is reported.
#   lsan_dynamic_tls.sh <source folder> <LSAN_OPTIONS of the tests>
set -euo pipefail
here="$1/tests/build/lsan_dynamic_tls"
options=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $1" >&2
    [[ -f ${2:-} ]] && cat "$2" >&2
    exit 1
}

clang-14 -shared -fPIC -O0 -o "$scratch/libtlsblock.so" "$here/tls_block.c"
clang-14 -g -O0 -fsanitize=address -fno-omit-frame-pointer -o "$scratch/main" "$here/main.c" -ldl

# Blocks of this size class lie 64 bytes apart: some count of fillers before it puts the block at
# page offset 16.
at16=""
for ((fillers = 0; fillers < 128; ++fillers)); do
    out="$scratch/run-$fillers.txt"
    LSAN_OPTIONS=$options ASAN_OPTIONS=detect_leaks=1 "$scratch/main" "$fillers" "$scratch/libtlsblock.so" >"$out" 2>&1 ||
        fail "the leak check failed a program that leaks nothing ($fillers fillers)" "$out"
    grep -q "page offset 16$" "$out" && at16=$fillers
done
[[ -n "$at16" ]] || fail "no count of fillers put the thread-local block at page offset 16: nothing was checked"
echo "PASS: $at16 fillers put the block at page offset 16; no run crashed or reported the block held in it"

out="$scratch/leak.txt"
if LSAN_OPTIONS=$options ASAN_OPTIONS=detect_leaks=1 "$scratch/main" "$at16" "$scratch/libtlsblock.so" leak >"$out" 2>&1; then
    fail "a deliberate leak passed" "$out"
fi
grep -q "Tracer caught signal" "$out" && fail "the leak check crashed instead of reporting the leak" "$out"
grep -q "Direct leak of 77 byte(s) in 1 object(s)" "$out" || fail "the deliberate leak is not reported" "$out"
echo "PASS: a deliberate leak is still reported"
