#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
# Clang compiles the sanitized build two to three times as fast as GCC (it maps the precompiled
# header instead of reading it whole); a folder configured before keeps its compiler, and CXX still
# chooses another.
export CXX="${CXX:-clang++-14}"
# The project's sources are compiled in groups, as this command builds from scratch. Benchmarks are
# left out: their figures only mean something from a Release build (README), and
# compiling them here cost the 2-core test command about a tenth of its time.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTUNORA_SANITIZE=ON -DTUNORA_BUILD_TESTS=ON \
    -DTUNORA_BUILD_BENCH=OFF -DTUNORA_GROUP_SOURCES=ON
# A clean build is quiet: a warning the compiler, the linker or a Qt code generator prints fails
# this command and every later one, until its file is rebuilt without it.
cmake --build build/test --parallel "$(nproc)" 2>&1 | tee build/test/build.log
bash tools/check-build-warnings.sh build/test/build.log build/test/warnings build/test
cd build/test
export QT_QPA_PLATFORM=offscreen
# Everything the tests use is installed above: a test that would skip for a missing tool, font,
# bus or kernel feature fails instead (tests/support/SkipMissing.h).
export TUNORA_TESTS_REQUIRE_ALL=1
# Each test runs once: a test that passes only on a second try is a fault to mend
# (tools/stress-tests.sh runs the suite on a loaded machine to find them).
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
