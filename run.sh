#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target pdfsample >/dev/null
mkdir -p out
if [ $# -eq 0 ]; then
  set -- out/sample.pdf
fi
exec "$BUILD_DIR/tools/pdfsample" "$@"
