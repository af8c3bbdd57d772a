#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs the whole test suite headless,
# then builds and runs it again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

# Every C++ file follows the root .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELNOVA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELNOVA_WERROR=ON -DPELNOVA_SANITIZE=ON \
    -DPELNOVA_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The Windows programs, cross-built, and their tests under Wine. Building the cross toolchain from
# nothing takes a third of a first run on few cores (19 of 43 minutes on 2 cores); once it is cached
# (outside the clone), the whole run takes 28 minutes on 2 cores. Only a single core is too few for a
# first run to end in time.
if ./scripts/build-windows.sh --cached || [ "$jobs" -ge 2 ]; then
    JOBS=$jobs ./scripts/build-windows.sh --test
else
    echo "Windows build left out: no cached toolchain, and one core cannot build it within the time of a CI run"
fi

# Last, the readers of the files against fuzzed input (one minute per target).
./scripts/fuzz.sh
