#!/usr/bin/env bash
# Builds the document tests with ThreadSanitizer in build-tsan/ and runs the
# tests that build documents on several threads at once. Extra arguments go
# to the test binary (--gtest_filter=... for other tests).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_APP=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j 4 --target test_pdf_document
# Races TSan reports exit with status 66.
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  build-tsan/tests/test_pdf_document --gtest_filter='Threads.*' "$@"
