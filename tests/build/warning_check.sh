#!/usr/bin/env bash
# The test command's warning check (tools/check-build-warnings.sh) over real ninja builds of a
# small project whose steps print what compilers and Qt's code generators print: a warning fails
# the build that printed it and every later one in the same folder, until its step runs again
# clean, or until the build no longer has the step; coloured warnings and the code generators'
# "Warning:" count too.
#   warning_check.sh <source folder>
set -euo pipefail
source=$1
check="$source/tools/check-build-warnings.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $1" >&2
    [[ -f ${2:-} ]] && cat "$2" >&2
    exit 1
}

# Each step "compiles" its input by printing it: a source's text is what the tool says about it.
cd "$scratch"
cat >build.ninja <<'EOF'
rule tool
  command = cat $in && cp $in $out
  description = Building CXX object $out
# Descriptions as CMake writes them for generated files (named from the step's own folder), for a
# target's steps and for steps that name neither.
rule named
  command = cat $in && cp $in $out
  description = $desc
build a.o: tool a.cpp
build b.o: tool b.cpp
build qrc.o: tool qrc.txt
build sub/gen.cpp: named gen.txt
  desc = Generating gen.cpp
build sub/moc.stamp: named moc.txt
  desc = Automatic MOC and UIC for target app
build app: phony sub/moc.stamp
build rcc.o: named rcc.txt
  desc = Running rcc for resource demo
EOF
for input in a.cpp b.cpp qrc.txt gen.txt moc.txt rcc.txt; do
    printf 'all clean\n' >$input
done
esc=$'\e'
# Ninja strips colours from what it prints into a pipe, unless told to keep them (as CI services
# and many shells' settings do).
export CLICOLOR_FORCE=1

# build NAME: one build, then the check; its status is the check's.
build() {
    ninja >"$1.log" 2>&1 || fail "ninja failed" "$1.log"
    bash "$check" "$1.log" records . >"$1.check" 2>&1
}
expect_pass() { build "$1" || fail "$2" "$1.check"; }
expect_fail() {
    if build "$1"; then fail "$2" "$1.log"; fi
    grep -q "$3" "$1.check" || fail "$2: the report does not name $3" "$1.check"
}

expect_pass clean "a clean build refused"

printf 'a.cpp:3:5: warning: unused variable [-Wunused-variable]\n' >a.cpp
expect_fail plain "a plain warning passed" "a.o"
expect_fail again "a second build, which ran no step, passed while a.o's warning stands" "unused variable"
touch b.cpp
expect_fail other "a clean rebuild of another file cleared a.o's warning" "a.o"
printf 'all clean\n' >a.cpp
expect_pass mended "a.o rebuilt clean still failed"

# Clang's colours: the word follows an escape that ends in a letter.
printf '%s[1ma.cpp:3:5: %s[0m%s[0;1;35mwarning: %s[0m%s[1munused variable%s[0m\n' \
    "$esc" "$esc" "$esc" "$esc" "$esc" "$esc" >a.cpp
expect_fail colour "a coloured warning passed" "unused variable"
printf 'all clean\n' >a.cpp
expect_pass colour-mended "a.o rebuilt clean after a coloured warning still failed"

printf 'RCC: Warning: No resources in resource description.\n' >qrc.txt
expect_fail rcc "rcc's warning passed" "No resources"
printf 'Warning: Main.qml:4:1: Unused import\n' >qrc.txt
expect_fail qmlcachegen "qmlcachegen's warning passed" "Unused import"
printf 'all clean\n' >qrc.txt
expect_pass generators-mended "qrc.o rebuilt clean still failed"

# Steps still in the build keep their warnings, however their descriptions name them.
printf 'gen.txt:1: warning: generated oddly\n' >gen.txt
printf 'moc.txt:1: warning: moc noticed\n' >moc.txt
printf 'RCC: Warning: No resources in demo.\n' >rcc.txt
expect_fail named "warnings of generators passed" "generated oddly"
expect_fail named-again "a second build let go of a generated file's warning" "generated oddly"
grep -q "moc noticed" named-again.check || fail "a second build let go of a target's warning" named-again.check
grep -q "No resources in demo" named-again.check || fail "a second build let go of rcc's warning" named-again.check

# A file removed, another renamed, a target dropped: their steps are gone, and their warnings with
# them; the steps still in the build keep theirs.
printf 'a.cpp:1:1: warning: soon removed\n' >a.cpp
printf 'b.cpp:1:1: warning: soon renamed\n' >b.cpp
expect_fail doomed "warnings of steps about to go passed" "soon renamed"
sed -i -e '/^build a\.o:/d' -e 's/^build b\.o: tool b\.cpp/build c.o: tool c.cpp/' \
    -e '/^build sub\/moc\.stamp:/,/^build app:/d' build.ninja
mv b.cpp c.cpp
printf 'all clean\n' >c.cpp
expect_fail gone "the generated file's standing warning was let go" "generated oddly"
grep -q "No resources in demo" gone.check || fail "rcc's standing warning was let go" gone.check
for text in "soon removed" "soon renamed" "moc noticed"; do
    if grep -q "$text" gone.check; then fail "a step no longer built still fails the build: $text" gone.check; fi
done
printf 'all clean\n' >gen.txt
printf 'all clean\n' >rcc.txt
expect_pass all-gone "warnings of steps no longer built still failed"
echo "PASS: warnings fail every build until their step is rebuilt clean or leaves the build"
