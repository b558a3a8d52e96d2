#!/usr/bin/env bash
# Builds and runs a consumer project of the engine in a scratch folder of the
# build tree: consumer.sh STEP SOURCE_DIR BUILD_DIR CXX
#   subdir     the engine added with add_subdirectory from the source tree
#   install    cmake --install of the build into a scratch prefix
#   package    find_package(QelPdf) against that prefix
#   pkgconfig  pkg-config against that prefix (CMake, then a bare compiler)
set -euo pipefail
step=$1 src=$2 bin=$3 cxx=$4
here="$src/tests/consumer"
scratch="$bin/consumer"
prefix="$scratch/prefix"
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

fail() { echo "FAIL: $*" >&2; exit 1; }

# The consumer's sources, copied only when changed so that a second run
# rebuilds nothing.
project() {
  mkdir -p "$scratch/$1/src"
  cmake -E copy_if_different "$here/$1/CMakeLists.txt" "$here/main.cpp" "$scratch/$1/src/"
}

# The program writes a page of Chinese text that real readers take back.
check_run() {
  local exe=$1 out="$1.pdf"
  rm -f "$out"
  "$exe" "$out" || fail "$exe exited $?"
  qpdf --check "$out" >/dev/null || fail "qpdf --check $out"
  local text
  text=$(pdftotext -enc UTF-8 "$out" -)
  grep -qF '你好，世界' <<<"$text" || fail "pdftotext gave: $text"
  pdffonts "$out" | awk 'NR > 2 && $(NF-4) != "yes" { bad = 1 } END { exit bad }' \
    || fail "a font is not embedded: $(pdffonts "$out")"
}

case $step in
subdir)
  project subdir
  ln -sfn "$src" "$scratch/subdir/src/qelpdf"
  cmake -S "$scratch/subdir/src" -B "$scratch/subdir/build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cache="$scratch/subdir/build/CMakeCache.txt"
  # A subproject leaves the build type to its user and asks for neither Qt
  # nor GoogleTest; only the engine is configured.
  grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$cache" || fail "the build type was set: $(grep CMAKE_BUILD_TYPE: "$cache")"
  ! grep -q '^\(Qt6_DIR\|GTest_DIR\)' "$cache" || fail "Qt or GoogleTest was looked for"
  for d in tests tools app generator textflow; do
    [ ! -e "$scratch/subdir/build/qelpdf/$d" ] || fail "qelpdf/$d was configured"
  done
  tests=$(ctest --test-dir "$scratch/subdir/build" -N | sed -n 's/^Total Tests: //p')
  [ "$tests" = 0 ] || fail "the engine added $tests tests to its user's ctest"
  cmake --build "$scratch/subdir/build" -j "$jobs" >/dev/null
  check_run "$scratch/subdir/build/consumer"
  # Nor does it install itself with its user's project.
  rm -rf "$scratch/subdir/prefix"
  cmake --install "$scratch/subdir/build" --prefix "$scratch/subdir/prefix" >/dev/null
  [ -z "$(find "$scratch/subdir/prefix" -type f 2>/dev/null)" ] || fail "the subproject installed files"
  ;;
install)
  rm -rf "$prefix"
  cmake --install "$bin" --prefix "$prefix" >/dev/null
  [ -f "$prefix/include/qelpdf/pdf/QelPdf.h" ] || fail "pdf/QelPdf.h is not installed"
  # The public headers stand on the standard library alone.
  if grep -rEn '#include <(ft2build|freetype|hb[-.]|fontconfig|fribidi|unicode/|zlib|jpeglib|lz4|nettle)' \
       "$prefix/include"; then
    fail "an installed header includes a platform library"
  fi
  ;;
package)
  project package
  cmake -S "$scratch/package/src" -B "$scratch/package/build" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$scratch/package/build" -j "$jobs" >/dev/null
  check_run "$scratch/package/build/consumer"
  ;;
pkgconfig)
  project pkgconfig
  pc=$(dirname "$(find "$prefix" -name qelpdf.pc | head -n 1)")
  export PKG_CONFIG_PATH="$pc"
  cmake -S "$scratch/pkgconfig/src" -B "$scratch/pkgconfig/build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build "$scratch/pkgconfig/build" -j "$jobs" >/dev/null
  check_run "$scratch/pkgconfig/build/consumer"
  # The public headers compile without warnings in a user's strict build.
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$scratch/pkgconfig/consumer-cc" "$here/main.cpp" \
    $(pkg-config --cflags --libs --static qelpdf)
  check_run "$scratch/pkgconfig/consumer-cc"
  ;;
*)
  fail "unknown step $step"
  ;;
esac
