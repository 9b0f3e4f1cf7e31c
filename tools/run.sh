#!/usr/bin/env bash
# Installs what is missing, builds and opens Tunora.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNORA_BUILD_TESTS=OFF
cmake --build build/app --parallel "$(nproc)"
exec build/app/Tunora/tunora "$@"
