#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"

# A short run of every fuzz target on its seed corpus, when clang is here
# (FUZZ_SECONDS=0 skips it).
FUZZ_SECONDS=${FUZZ_SECONDS:-15}
if [ "$FUZZ_SECONDS" -gt 0 ] && command -v clang++ >/dev/null 2>&1; then
  FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$BUILD_DIR-fuzz}
  # -O1 with line tables: quicker to build, and enough for the reports.
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD_DIR" -DCMAKE_BUILD_TYPE=Fuzz \
    -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DQELPDF_FUZZ=ON \
    -DQELPDF_BUILD_TESTS=OFF -DQELPDF_BUILD_TOOLS=OFF -DQELPDF_BUILD_APP=OFF -DQELPDF_INSTALL=OFF >/dev/null
  cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS"
  tests/fuzz/run.sh "$FUZZ_BUILD_DIR" "$FUZZ_SECONDS" "$JOBS"
fi
