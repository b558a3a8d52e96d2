#!/usr/bin/env bash
# Typesets the bundled sample and the texts of examples/typeset with textpdf,
# in the default layout and, when textpdf offers --layout, in the book layout
# too; measures each PDF with tools/measure_layout.py and prints one markdown
# table of the figures with each file's verdict of validate-pdf.sh.
#
# Usage: scripts/typeset-figures.sh [BUILD_DIR] [OUT_DIR]
#   BUILD_DIR  the build folder (default build); textpdf is built there
#   OUT_DIR    where the PDFs go (default out/typeset)
# Environment:
#   VALIDATE_PDF     the checker (default /work/shared/tools/validate-pdf.sh)
#   BOOK_MARGINS_CM  the right margin of the book layout (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-out/typeset}
validate=${VALIDATE_PDF:-/work/shared/tools/validate-pdf.sh}
book_margins=${BOOK_MARGINS_CM:-2}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target textpdf >/dev/null
textpdf=$build/tools/textpdf
mkdir -p "$out"

# name | body | title
texts=(
  "sample|examples/body.txt|$(cat examples/title.txt)"
  "classical|examples/typeset/classical.txt|溪记"
  "news|examples/typeset/news.txt|临江数字经济大会开幕"
  "quotes|examples/typeset/quotes.txt|见字如面"
  "mixed|examples/typeset/mixed.txt|多语言排版测试"
)
layouts=(default)
if "$textpdf" --help | grep -q -- '--layout'; then layouts+=(book); fi

# One table row from the measurement's JSON (standard input): the text's
# name, the layout and the verdict are the arguments.
read -r -d '' row_program <<'EOF' || true
import json, sys
name, layout, verdict = sys.argv[1:4]
f = json.load(sys.stdin)
past, bad = f["past_margin"], f["forbidden"]
scripts = ", ".join(f"{k} {v} ({past['max_pt'][k]} pt)" for k, v in sorted(past["by_script"].items())) or "0"
trip = lambda t: "{ratio:.4f} (+{spaces_added} sp, -{lost}, +{added})".format(**f["round_trip"][t])
cells = [name, layout, f["pages"], f["lines"], f["full"],
         f"{f['short']} ({100 * f['short_share']:.0f} %, {f['short_median_pt']} pt)",
         scripts, past["hung"], f"{bad['starts']}/{bad['ends']}",
         trip("pdftotext"), trip("mutool"), f["notdef"], f["overlaps"], verdict]
print("| " + " | ".join(str(c) for c in cells) + " |")
EOF
row() { python3 -c "$row_program" "$@"; }

echo "| text | layout | pages | lines | full | short full lines (share, median) | past the margin (max) | hung | bad starts/ends | pdftotext | mutool text | notdef | overlaps | validate-pdf |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for entry in "${texts[@]}"; do
  IFS='|' read -r name body title <<<"$entry"
  for layout in "${layouts[@]}"; do
    pdf=$out/$name-$layout.pdf
    margins=2
    options=()
    if [ "$layout" = book ]; then
      options=(--layout book)
      margins=$book_margins
    fi
    # The texts keep one character no font has, to show how it is drawn.
    if "$textpdf" --help | grep -q -- --allow-missing-glyphs; then options+=(--allow-missing-glyphs); fi
    "$textpdf" --title "$title" --body "$body" "${options[@]}" -o "$pdf" >/dev/null 2>&1
    verdict="not run"
    if [ -x "$validate" ]; then
      verdict=$({ PNG_DIR="$out/png" "$validate" "$pdf" || true; } | sed -n 's/^RESULT: //p')
    fi
    python3 tools/measure_layout.py --pdf "$pdf" --body "$body" --title "$title" --margins-cm "$margins" --json |
      row "$name" "$layout" "$verdict"
  done
done
