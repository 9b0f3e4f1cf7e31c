#!/usr/bin/env bash
# The stress script counts the skips of every kind of test: QtTest's rows, a script test's
# "SKIP:" line, and a test that ctest itself reports skipped. Runs tools/stress-tests.sh once over
# a small suite of its own, on one core with no busy loops.
#   stress_skips.sh <source folder>
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $1" >&2
    [[ -f ${2:-} ]] && cat "$2" >&2
    exit 1
}

mkdir "$scratch/suite"
cat >"$scratch/suite/CTestTestfile.cmake" <<'SUITE'
add_test(tst_qt "sh" "-c" "echo 'PASS   : A::one()'; echo 'SKIP   : A::two() no font here'")
add_test(tst_script "sh" "-c" "echo 'PASS: one'; echo 'SKIP: no compiler to refuse'")
add_test(tst_whole "sh" "-c" "exit 77")
set_tests_properties(tst_whole PROPERTIES SKIP_RETURN_CODE 77)
add_test(tst_plain "sh" "-c" "echo 'PASS: it says SKIP: only in passing'")
SUITE
core=$(taskset -pc $$ | sed -E 's/.*: ([0-9]+).*/\1/')
bash "$source/tools/stress-tests.sh" -n 1 -b "$scratch/suite" -c "$core" -H none -o "$scratch/logs" \
    >"$scratch/out.txt" 2>&1 || fail "the stress script failed a suite that passes" "$scratch/out.txt"
grep -q "run 1/1: passed (4 tests, 3 rows skipped)" "$scratch/out.txt" ||
    fail "the run's summary does not count the three skips" "$scratch/out.txt"
for row in "tst_qt: SKIP   : A::two() no font here" "tst_script: SKIP: no compiler to refuse" \
    "tst_whole: SKIP (whole test): SKIP_RETURN_CODE=77"; do
    grep -qF "  $row (1 of 1)" "$scratch/out.txt" || fail "the list of skipped rows misses \"$row\"" "$scratch/out.txt"
done
echo "PASS: skips of every kind counted"
