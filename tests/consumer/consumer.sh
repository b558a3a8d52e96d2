#!/usr/bin/env bash
# Builds and runs a consumer project of the engine in a scratch folder of the
# build tree: consumer.sh STEP SOURCE_DIR BUILD_DIR CXX
#   subdir     the engine added with add_subdirectory from the source tree
#   install    cmake --install of the build into a scratch prefix; its
#              libraries and its headers (exactly cmake/public-headers.txt,
#              each compiling on its own)
#   package    find_package(QelPdf) against that prefix, static and shared
#   pkgconfig  pkg-config against that prefix (CMake, then a bare compiler
#              with the plain flags, which link the shared library, and with
#              --static)
# The shared library is found at run time through LD_LIBRARY_PATH, as an
# installed system library would be through the loader's own paths.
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

# The installed libraries' folder.
libdir() {
  dirname "$(find "$prefix" -name libqelpdf.a | head -n 1)"
}

# check_linked EXE shared|static: whether EXE loads the installed
# libqelpdf.so.N (and finds it there) or has the engine linked in.
check_linked() {
  local exe=$1 how=$2 needed
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(libqelpdf[^]]*\)\]/\1/p')
  if [ "$how" = shared ]; then
    [[ $needed =~ ^libqelpdf\.so\.[0-9] ]] || fail "$exe does not need libqelpdf.so.N: '$needed'"
    # Read whole first: grep -q stopping early would break ldd's pipe.
    local loaded
    loaded=$(LD_LIBRARY_PATH="$(libdir)" ldd "$exe")
    grep -qF "$needed => $(libdir)/$needed" <<<"$loaded" || fail "$exe does not load $(libdir)/$needed: $loaded"
  else
    [ -z "$needed" ] || fail "$exe needs $needed"
  fi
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
  # The libraries: static, and shared with its version in its name.
  lib=$(libdir)
  [ -f "$lib/libqelpdf.a" ] || fail "libqelpdf.a is not installed"
  soname=$(readelf -d "$lib/libqelpdf.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname =~ ^libqelpdf\.so\.[0-9] ]] || fail "libqelpdf.so has the SONAME '$soname'"
  [ -f "$lib/$soname" ] || fail "$soname is not installed"
  # The headers are the public ones, no more, no fewer.
  diff -u <(grep -v '^#' "$src/cmake/public-headers.txt" | sort) \
    <(cd "$prefix/include/qelpdf" && find . -type f | sed 's|^\./||' | sort) \
    || fail "the installed headers are not those of cmake/public-headers.txt"
  # Each compiles alone in a user's strict build against the installed tree.
  headers="$scratch/headers"
  rm -rf "$headers"
  mkdir -p "$headers"
  (cd "$prefix/include/qelpdf" && find . -type f -name '*.h' | sed 's|^\./||') | while read -r h; do
    printf '#include "%s"\n' "$h" >"$headers/$(tr / _ <<<"$h").cpp"
  done
  export cxx prefix
  # shellcheck disable=SC2016
  find "$headers" -name '*.cpp' -print0 | xargs -0 -n 1 -P "$jobs" sh -c \
    '"$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include/qelpdf" "$1" \
       || { echo "FAIL: $(head -n 1 "$1") does not compile alone" >&2; exit 255; }' sh \
    || fail "an installed header does not compile alone"
  ;;
package)
  project package
  cmake -S "$scratch/package/src" -B "$scratch/package/build" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$scratch/package/build" -j "$jobs" >/dev/null
  check_linked "$scratch/package/build/consumer" static
  check_run "$scratch/package/build/consumer"
  check_linked "$scratch/package/build/consumer-shared" shared
  LD_LIBRARY_PATH="$(libdir)" check_run "$scratch/package/build/consumer-shared"
  ;;
pkgconfig)
  project pkgconfig
  pc=$(dirname "$(find "$prefix" -name qelpdf.pc | head -n 1)")
  export PKG_CONFIG_PATH="$pc"
  cmake -S "$scratch/pkgconfig/src" -B "$scratch/pkgconfig/build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build "$scratch/pkgconfig/build" -j "$jobs" >/dev/null
  check_linked "$scratch/pkgconfig/build/consumer" shared
  LD_LIBRARY_PATH="$(libdir)" check_run "$scratch/pkgconfig/build/consumer"
  # The public headers compile without warnings in a user's strict build;
  # the plain flags link (the shared library) without --static.
  [[ $(pkg-config --libs qelpdf) != *--start-group* ]] || fail "qelpdf.pc groups its libraries"
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$scratch/pkgconfig/consumer-cc" "$here/main.cpp" \
    $(pkg-config --cflags --libs qelpdf)
  check_linked "$scratch/pkgconfig/consumer-cc" shared
  LD_LIBRARY_PATH="$(libdir)" check_run "$scratch/pkgconfig/consumer-cc"
  # Static: --static adds what libqelpdf.a needs, and the user asks the
  # linker for the archive.
  libs=$(pkg-config --libs --static qelpdf)
  libs=${libs/-lqelpdf/-Wl,-Bstatic -lqelpdf -Wl,-Bdynamic}
  # shellcheck disable=SC2046,SC2086
  "$cxx" -std=c++20 -Wall -Wextra -Werror -o "$scratch/pkgconfig/consumer-cc-static" "$here/main.cpp" \
    $(pkg-config --cflags qelpdf) $libs
  check_linked "$scratch/pkgconfig/consumer-cc-static" static
  check_run "$scratch/pkgconfig/consumer-cc-static"
  ;;
*)
  fail "unknown step $step"
  ;;
esac
