#!/usr/bin/env bash
# Checks what the install and the packages give a user, in a scratch folder
# of the build tree: install.sh STEP SOURCE_DIR BUILD_DIR WINDOW(ON|OFF)
#   files  cmake --install into a scratch prefix: the programs run from it,
#          their manual pages and bash completion know every option their
#          --help lists, the window's desktop entry, icon and metadata name
#          what is installed
#   deb    cpack -G DEB: the packages hold every installed file once, with
#          their dependencies, copyright and changelog; unpacked into a
#          scratch root, textpdf from it writes a PDF
# Exits 77 (skipped) when a tool the step needs is missing.
set -euo pipefail
step=$1 src=$2 bin=$3 window=$4
scratch="$bin/install-check/$step"  # one folder per step: the steps may run at once
mkdir -p "$scratch"

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

programs=(textpdf emf2pdf)
completed=(textpdf emf2pdf)
[ "$window" = ON ] && programs+=(textpdf-window)
app_id=org.qelpdf.textpdf

# The long options a program's --help names: those its lines start with
# and those of its usage line.
help_options() {
  local help
  help=$("$1" --help) || return 1
  grep -E -- '^usage:|^ +(-[a-zA-Z], )?--[a-z]' <<<"$help" \
    | sed 's/^ *\(-[a-zA-Z], \)\{0,1\}\(--[a-z][a-z-]*\) .*/\2/' \
    | grep -oE -- '(^|[ [])--[a-z][a-z-]*' | tr -d ' [' | sort -u || true
}

# A page of text from the examples, written by the textpdf in $1 and read
# back by a real reader.
check_textpdf_writes() {
  local exe=$1 out=$2 title
  title=$(cat "$src/examples/title.txt")
  rm -f "$out"
  "$exe" --title "$title" --body "$src/examples/body.txt" -o "$out" || fail "$exe exited $?"
  pdftotext -enc UTF-8 -l 1 "$out" - | grep -qF "$title" || fail "$out does not hold the title $title"
}

# The words the bash completion of $1 (installed in $2) offers on the
# command line given as the remaining arguments, the last being the word
# completed. Without bash-completion the two helpers it uses are stood in.
complete_words() {
  local prog=$1 file=$2
  shift 2
  bash -c '
    if [ -f /usr/share/bash-completion/bash_completion ]; then
      . /usr/share/bash-completion/bash_completion
    else
      _init_completion() {
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD split=false
        cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
      }
      _filedir() { COMPREPLY=(FILE); }
      compopt() { :; }
    fi
    . "$1"
    prog=$2
    shift 2
    COMP_WORDS=("$prog" "$@") COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}
    fn=$(complete -p "$prog" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    [ -n "$fn" ] || { echo "no completion for $prog" >&2; exit 1; }
    "$fn" "$prog" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' sh "$file" "$prog" "$@"
}

case $step in
files)
  prefix="$scratch/prefix"
  rm -rf "$prefix"
  cmake --install "$bin" --prefix "$prefix" >/dev/null
  share="$prefix/share"
  for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
    page="$share/man/man1/$p.1.gz"
    [ -f "$page" ] || fail "no manual page man1/$p.1.gz"
    # groff reads it without a warning, and it has the usual sections.
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
    text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
      grep -qx "$section" <<<"$text" || fail "$p.1 has no $section section"
    done
    grep -qE "^ +$p - " <<<"$text" || fail "$p.1's NAME is not '$p - ...'"
  done
  # The command-line programs run from the prefix, and their manual pages
  # and completion name every option their --help lists.
  for p in "${completed[@]}"; do
    exe="$prefix/bin/$p"
    text=$(MANWIDTH=200 man -l "$share/man/man1/$p.1.gz" 2>/dev/null)
    comp="$share/bash-completion/completions/$p"
    [ -f "$comp" ] || fail "no bash completion for $p"
    bash -n "$comp" || fail "$comp is not valid bash"
    offered=$(complete_words "$p" "$comp" --) || fail "the completion of $p failed"
    options=$(help_options "$exe") || fail "$p --help failed"
    for o in $options; do
      grep -qE -- "(^|[^a-z-])$o([^a-z-]|$)" <<<"$text" || fail "man $p does not describe $o"
      grep -qx -- "$o" <<<"$offered" || fail "the completion of $p does not offer $o"
    done
    exit_section=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text")
    for code in 0 1 2; do
      grep -qE "^ +$code( |$)" <<<"$exit_section" || fail "man $p gives no exit status $code"
    done
  done
  comp="$share/bash-completion/completions/textpdf"
  [ "$(complete_words textpdf "$comp" --layout '' | sort | xargs)" = "book parts" ] \
    || fail "textpdf --layout does not complete to its layouts"
  [ "$(complete_words textpdf "$comp" --body-style bold,it | xargs)" = "bold,italic" ] \
    || fail "textpdf --body-style does not complete the second style of a list"
  [ "$(complete_words textpdf "$comp" --out | xargs)" = "--output" ] \
    || fail "textpdf --out does not complete to --output"
  check_textpdf_writes "$prefix/bin/textpdf" "$scratch/installed.pdf"

  if [ "$window" = ON ]; then
    desktop="$share/applications/$app_id.desktop"
    [ -f "$desktop" ] || fail "no applications/$app_id.desktop"
    if command -v desktop-file-validate >/dev/null; then
      desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
    fi
    [ "$(head -n 1 "$desktop")" = "[Desktop Entry]" ] || fail "$desktop does not start with [Desktop Entry]"
    key() { sed -n "s/^$1=//p" "$desktop"; }
    [ "$(key Type)" = Application ] || fail "$desktop: Type is not Application"
    exec_prog=$(key Exec | cut -d ' ' -f 1)
    [ -x "$prefix/bin/$exec_prog" ] || fail "$desktop: Exec names $exec_prog, which is not installed"
    icon=$(key Icon)
    svg="$share/icons/hicolor/scalable/apps/$icon.svg"
    [ -f "$svg" ] || fail "$desktop: Icon $icon is not in the hicolor theme"
    python3 -c 'import sys, xml.etree.ElementTree as E
r = E.parse(sys.argv[1]).getroot()
sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg" or not r.get("viewBox"))' "$svg" \
      || fail "$svg is not an SVG picture with a viewBox"
    [[ $(key Categories) == *\; ]] || fail "$desktop: Categories does not end with ;"
    metainfo="$share/metainfo/$app_id.metainfo.xml"
    [ -f "$metainfo" ] || fail "no metainfo/$app_id.metainfo.xml"
    if command -v appstreamcli >/dev/null; then
      appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli validate $metainfo: $(appstreamcli validate --no-net "$metainfo")"
    fi
    python3 - "$metainfo" "$prefix" "$app_id" <<'PY' || fail "$metainfo does not name what is installed"
import os, sys, xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
prefix, app_id = sys.argv[2], sys.argv[3]
assert root.findtext("id") == app_id, root.findtext("id")
desktop = root.findtext("launchable[@type='desktop-id']")
assert os.path.isfile(os.path.join(prefix, "share/applications", desktop)), desktop
for b in root.iter("binary"):
    assert os.access(os.path.join(prefix, "bin", b.text), os.X_OK), b.text
release = root.find("releases/release").get("version")
assert "@" not in release and release, release
PY
  fi
  ;;
deb)
  for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v $tool >/dev/null || skip "$tool is not installed"
  done
  out="$scratch/deb"
  rm -rf "$out"
  cpack -G DEB -B "$out" --config "$bin/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 \
    || fail "cpack -G DEB: $(cat "$scratch/cpack.log")"
  rm -rf "$out/_CPack_Packages"
  mapfile -t debs < <(find "$out" -maxdepth 1 -name '*.deb' | sort)
  expected=(libqelpdf-dev libqelpdf0.1 qelpdf-tools)
  [ "$window" = ON ] && expected+=(textpdf-window)
  names=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package; done | sort | xargs)
  [ "$names" = "${expected[*]}" ] || fail "cpack made the packages '$names', not '${expected[*]}'"

  listed="$scratch/deb-files.txt"
  : >"$listed"
  for d in "${debs[@]}"; do
    pkg=$(dpkg-deb -f "$d" Package)
    files=$(dpkg-deb -c "$d" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||')
    grep -qx "usr/share/doc/$pkg/copyright" <<<"$files" || fail "$pkg has no copyright file"
    grep -qx "usr/share/doc/$pkg/changelog.Debian.gz" <<<"$files" || fail "$pkg has no changelog"
    for field in Maintainer Description Section Version; do
      [ -n "$(dpkg-deb -f "$d" $field)" ] || fail "$pkg has no $field"
    done
    # Everything in a package is owned by root.
    owners=$(dpkg-deb -c "$d" | awk '{ print $2 }' | sort -u | xargs)
    [ "$owners" = root/root ] || fail "$pkg has files owned by $owners"
    grep -v '^usr/share/doc/' <<<"$files" >>"$listed" || true
  done
  # Each file of a plain install is in exactly one package, under /usr.
  prefix="$scratch/usr"
  rm -rf "$prefix"
  cmake --install "$bin" --prefix "$prefix" >/dev/null
  diff -u <(cd "$scratch" && find usr \( -type f -o -type l \) | sort) <(sort "$listed") \
    || fail "the packages do not hold the installed files once each"

  deb_of() { printf '%s\n' "${debs[@]}" | grep "/$1_"; }
  version=$(dpkg-deb -f "$(deb_of libqelpdf0.1)" Version)
  dpkg-deb -f "$(deb_of libqelpdf-dev)" Depends | grep -qF "libqelpdf0.1 (= $version)" \
    || fail "libqelpdf-dev does not depend on the library of its version"
  # The dependencies are those of the binaries.
  for pkg in libqelpdf0.1 qelpdf-tools; do
    depends=$(dpkg-deb -f "$(deb_of $pkg)" Depends)
    for lib in libc6 libfreetype6 libharfbuzz0b libicu; do
      grep -qF "$lib" <<<"$depends" || fail "$pkg does not depend on $lib: $depends"
    done
  done
  if [ "$window" = ON ]; then
    dpkg-deb -f "$(deb_of textpdf-window)" Depends | grep -qF libqt6widgets6 \
      || fail "textpdf-window does not depend on Qt's widgets"
  fi
  control="$scratch/control"
  rm -rf "$control"
  dpkg-deb -e "$(deb_of libqelpdf0.1)" "$control"
  grep -qE "^libqelpdf [0-9.]+ libqelpdf0.1 " "$control/shlibs" || fail "the library's shlibs: $(cat "$control/shlibs")"

  root="$scratch/root"
  rm -rf "$root"
  for d in "${debs[@]}"; do dpkg -x "$d" "$root"; done
  check_textpdf_writes "$root/usr/bin/textpdf" "$scratch/packaged.pdf"
  # The packaged archive lost its debugging sections, not its symbols.
  archive=$(find "$root/usr" -name libqelpdf.a)
  # Read whole first: grep -q stopping early would break the pipe.
  symbols=$(nm -g --defined-only "$archive" 2>/dev/null)
  grep -q 'TPdfDocument.*SaveToFile' <<<"$symbols" || fail "$archive does not define the engine's symbols"
  sections=$(readelf -S "$archive" 2>/dev/null)
  ! grep -q '\.debug_info' <<<"$sections" || fail "$archive keeps its debugging sections"
  if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "${debs[@]}" | tee "$scratch/lintian.txt"
    ! grep -q '^E:' "$scratch/lintian.txt" || fail "lintian finds errors"
  fi
  ;;
*)
  fail "unknown step $step"
  ;;
esac
