#!/usr/bin/env bash
# Installs what is missing, builds, and starts PELNOVA210 from build/bin on its book there.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/pelnova210
