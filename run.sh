#!/usr/bin/env bash
# Installs what is missing, builds textpdf and the window (textpdf-window),
# and makes a PDF from the bundled sample text (out/sample.pdf). With
# arguments, they are passed to textpdf instead.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target textpdf textpdf-window >/dev/null
if [ $# -gt 0 ]; then
  exec "$BUILD_DIR/tools/textpdf" "$@"
fi
mkdir -p out
echo "the window: $BUILD_DIR/app/textpdf-window" >&2
exec "$BUILD_DIR/tools/textpdf" --title "$(cat examples/title.txt)" --body examples/body.txt -o out/sample.pdf
