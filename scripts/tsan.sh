#!/usr/bin/env bash
# Builds the thread tests with ThreadSanitizer in build-tsan/ and runs them:
# documents built on several threads at once, the font layer shared by
# threads, the shaping table, the break opportunities found ahead and pages
# replayed on a worker while the next is laid out. A race
# TSan reports fails the run (status 66).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELPDF_BUILD_APP=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j 4 --target test_pdf_document test_pdf_gdi test_platform_fonts test_textflow
export TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}"
build-tsan/tests/test_pdf_document --gtest_filter='Threads.*:SaveThreads.*:ThreadPool.*'
build-tsan/tests/test_pdf_gdi --gtest_filter='ReplayAhead.*'
build-tsan/tests/test_platform_fonts --gtest_filter='FontThreads.*'
build-tsan/tests/test_platform_fonts --gtest_filter='PlainText.SameAnswersFromSeveralThreads'
build-tsan/tests/test_textflow --gtest_filter='BreakAhead.*'
