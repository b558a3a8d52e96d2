#!/usr/bin/env python3
"""Measures how the lines of a typeset PDF sit on its pages.

Usage: measure_layout.py --pdf FILE.pdf --body BODY.txt [--title TEXT]
                         [--margins-cm CM] [--json]

The glyphs come from `mutool draw -F stext` (quads, fonts, sizes), the glyph
ids from `mutool trace`, the text from `pdftotext` and `mutool draw -F text`.
Glyphs are grouped into lines per page by their baseline; digits alone on a
line near the page bottom are a page number and are left out. Each line is
mapped back to the input's paragraphs (the title, then every input line of
the body); a line is "full" when the line after it continues the same
paragraph.

The figures:
  lines, full          lines of text, and how many of them are full
  short                full lines whose last glyph ends more than 1/2 em
                       (em: the line's font size) before the right margin
                       (page width less the margin); with the median
                       shortfall of the short lines and of all full lines
  past_margin          lines whose last glyph ends more than 0.1 pt past the
                       right margin, by the script of that glyph; a single
                       one of 。，、．,. past the margin is hung punctuation,
                       counted apart and not as a fault
  forbidden_starts     lines that start with closing punctuation, or with the
                       second half of a dash or ellipsis pair split by the
                       break; forbidden_ends: lines that end with opening
                       punctuation
  round_trip           per extractor: the difflib ratio of its characters
                       against title + body, line breaks ignored, and the
                       spaces added and characters lost or added (a tab
                       counts as a space)
  notdef               glyphs drawn with glyph id 0 (the missing-glyph box)
  overlaps             glyphs whose box reaches more than 0.1 em into the
                       next glyph's on the same line

The exit status is 0 whenever the PDF could be read; --json prints the
same figures as one JSON object.
"""
import argparse
import difflib
import json
import re
import statistics
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET

POINTS_PER_CM = 72 / 2.54
OVERFLOW_TOLERANCE = 0.1  # pt
HUNG = set("。，、．,.")
CLOSING = set("。，、；：？！）」』》〉】〕〗〙］｝’”｡､｣,.;:!?)]}")
OPENING = set("（「『《〈【〔〖〘［｛‘“｢([{")
PAIRED = set("—…")


def run(args):
    """The standard output of a command, as text."""
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    return done.stdout.decode("utf-8", errors="replace")


# ---- glyphs and lines -----------------------------------------------------


class Glyph:
    def __init__(self, char, x0, x1, baseline, size, font):
        self.char, self.x0, self.x1 = char, x0, x1
        self.baseline, self.size, self.font = baseline, size, font


class Line:
    def __init__(self, page, width, glyphs):
        self.page, self.page_width = page, width
        self.glyphs = sorted(glyphs, key=lambda g: g.x0)
        self.first_para = self.last_para = None

    @property
    def text(self):
        return "".join(g.char for g in self.glyphs)

    @property
    def inked(self):
        """The glyphs that are not white space."""
        return [g for g in self.glyphs if not g.char.isspace()]

    @property
    def em(self):
        sizes = [g.size for g in self.inked] or [g.size for g in self.glyphs]
        return statistics.mode(sizes)


def read_pages(pdf):
    """Per page: (width, height, glyphs) from mutool's structured text."""
    root = ET.fromstring(run(["mutool", "draw", "-F", "stext", "-O", "inhibit-spaces", "-o", "-", pdf]))
    pages = []
    for page in root.iter("page"):
        glyphs = []
        for font in page.iter("font"):
            name, size = font.get("name"), float(font.get("size"))
            for ch in font.iter("char"):
                q = [float(v) for v in ch.get("quad").split()]
                xs = q[0::2]
                glyphs.append(Glyph(ch.get("c") or "\ufffd", min(xs), max(xs), float(ch.get("y")), size, name))
        pages.append((float(page.get("width")), float(page.get("height")), glyphs))
    return pages


def group_lines(page_number, width, glyphs):
    """The glyphs of one page in lines: a new line where the baseline moves
    by more than a quarter of the font size."""
    lines, current, last = [], [], None
    for g in sorted(glyphs, key=lambda g: (g.baseline, g.x0)):
        if current and g.baseline - last > 0.25 * g.size:
            lines.append(Line(page_number, width, current))
            current = []
        current.append(g)
        last = g.baseline
    if current:
        lines.append(Line(page_number, width, current))
    return lines


def is_page_number(line, height):
    text = line.text.strip()
    return text.isdigit() and line.glyphs[0].baseline > 0.8 * height


def read_lines(pdf):
    """The text lines of the document in reading order, page numbers left out."""
    lines = []
    for number, (width, height, glyphs) in enumerate(read_pages(pdf), 1):
        lines += [ln for ln in group_lines(number, width, glyphs) if not is_page_number(ln, height)]
    return [ln for ln in lines if ln.inked]


# ---- the input ------------------------------------------------------------


def read_input(body_path, title):
    """The input's paragraphs: the title, then each line of the body."""
    with open(body_path, "rb") as f:
        raw = f.read()
    if raw.startswith((b"\xff\xfe", b"\xfe\xff")):
        body = raw.decode("utf-16")
    else:
        body = raw.decode("utf-8-sig", errors="replace")
    paragraphs = body.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    return ([title] if title else []) + paragraphs


def map_paragraphs(lines, paragraphs):
    """Sets each line's first_para and last_para: the input paragraphs of its
    first and last glyphs that the alignment of the two texts matches."""
    drawn = [(i, g.char) for i, ln in enumerate(lines) for g in ln.inked]
    given = [(p, c) for p, text in enumerate(paragraphs) for c in text if not c.isspace()]
    matcher = difflib.SequenceMatcher(None, [c for _, c in drawn], [c for _, c in given], autojunk=False)
    for a, b, n in matcher.get_matching_blocks():
        for k in range(n):
            line, para = lines[drawn[a + k][0]], given[b + k][0]
            if line.first_para is None:
                line.first_para = para
            line.last_para = para


def is_full(lines, i):
    nxt = lines[i + 1] if i + 1 < len(lines) else None
    return nxt is not None and lines[i].last_para is not None and nxt.first_para == lines[i].last_para


# ---- the figures ----------------------------------------------------------


def script_of(char):
    """A short name of the script a character belongs to."""
    cp = ord(char[0])
    if 0x1F000 <= cp <= 0x1FAFF or 0x2600 <= cp <= 0x27BF:
        return "Emoji"
    name = unicodedata.name(char[0], "")
    for prefix, script in (("CJK", "Han"), ("HIRAGANA", "Kana"), ("KATAKANA", "Kana"),
                           ("HALFWIDTH KATAKANA", "Kana"), ("HANGUL", "Hangul"), ("LATIN", "Latin"),
                           ("GREEK", "Greek"), ("CYRILLIC", "Cyrillic"), ("ARABIC", "Arabic"),
                           ("HEBREW", "Hebrew")):
        if name.startswith(prefix):
            return script
    category = unicodedata.category(char[0])
    if category.startswith("N"):
        return "Digit"
    if category.startswith("P") or category.startswith("S"):
        return "Punctuation"
    return "Other"


def median(values):
    return round(statistics.median(values), 2) + 0.0 if values else 0.0


def raggedness(lines, margin):
    """The full lines and the short ones among them."""
    full = [ln for i, ln in enumerate(lines) if is_full(lines, i)]
    shortfalls = [ln.page_width - margin - ln.inked[-1].x1 for ln in full]
    short = [s for s, ln in zip(shortfalls, full) if s > 0.5 * ln.em]
    return {
        "full": len(full),
        "short": len(short),
        "short_share": round(len(short) / len(full), 4) if full else 0.0,
        "short_median_pt": median(short),
        "full_median_pt": median(shortfalls),
    }


def overflows(lines, margin):
    """Lines past the right margin by script, and hung punctuation."""
    by_script, worst, hung = {}, {}, 0
    for ln in lines:
        limit = ln.page_width - margin + OVERFLOW_TOLERANCE
        past = [g for g in ln.inked if g.x1 > limit]
        if not past:
            continue
        if len(past) == 1 and past[0].char in HUNG:
            hung += 1
            continue
        script = script_of(ln.inked[-1].char)
        by_script[script] = by_script.get(script, 0) + 1
        amount = round(ln.inked[-1].x1 - (limit - OVERFLOW_TOLERANCE), 2)
        worst[script] = max(worst.get(script, 0.0), amount)
    return {"lines": sum(by_script.values()), "by_script": by_script, "max_pt": worst, "hung": hung}


def forbidden(lines):
    """Lines that start or end with a character a line may not start or end with."""
    starts, ends, examples = 0, 0, []
    for i, ln in enumerate(lines):
        first, last = ln.inked[0].char, ln.inked[-1].char
        prev = lines[i - 1].inked[-1].char if i else None
        if first in CLOSING or (first in PAIRED and prev == first):
            starts += 1
            examples.append(f"p{ln.page} starts: {ln.text[:12]}")
        if last in OPENING:
            ends += 1
            examples.append(f"p{ln.page} ends: {ln.text[-12:]}")
    return {"starts": starts, "ends": ends, "examples": examples[:10]}


# Full-width marks whose blank half compressed punctuation removes: their
# boxes overlap by design, their ink does not.
FULL_WIDTH_PUNCTUATION = set("。，、．：；！？）」』》〉】〕（「『《〈【〔“”‘’")


def overlaps(lines):
    """Glyphs reaching more than 0.1 em into the next glyph of their line
    (not counted: a pair of full-width marks, compressed on purpose)."""
    count = 0
    for ln in lines:
        glyphs = [g for g in ln.inked if not unicodedata.combining(g.char[0])]
        for a, b in zip(glyphs, glyphs[1:]):
            if a.char in FULL_WIDTH_PUNCTUATION and b.char in FULL_WIDTH_PUNCTUATION:
                continue
            if a.x1 - b.x0 > 0.1 * ln.em:
                count += 1
    return count


def notdef_glyphs(pdf):
    """Glyphs drawn with glyph id 0."""
    return len(re.findall(r'<g [^>]*glyph="0"', run(["mutool", "trace", pdf])))


# ---- the round trip -------------------------------------------------------


def extracted_text(raw):
    """An extractor's text without its line breaks and page numbers, with the
    positions where line breaks were."""
    text, breaks, length = [], set(), 0
    for page in raw.split("\f"):
        rows = page.split("\n")
        while rows and not rows[-1].strip():
            rows.pop()
        if rows and rows[-1].strip().isdigit():
            rows.pop()
        # A reader that follows the content stream may give the number first.
        while rows and not rows[0].strip():
            rows.pop(0)
        if rows and rows[0].strip().isdigit():
            rows.pop(0)
        for row in rows:
            text.append(row)
            length += len(row)
            breaks.add(length)
    return "".join(text), breaks


def diff_counts(expected, got):
    """The ratio, the spaces added, and the characters lost or added."""
    matcher = difflib.SequenceMatcher(None, expected, got, autojunk=False)
    spaces = lost = added = 0
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        lost += a1 - a0 if op in ("delete", "replace") else 0
        if op in ("insert", "replace"):
            inserted = got[b0:b1]
            spaces += sum(c.isspace() for c in inserted)
            added += sum(not c.isspace() for c in inserted)
    return {"ratio": round(matcher.ratio(), 4), "spaces_added": spaces, "lost": lost, "added": added}


def round_trip(expected, raw):
    """Compares an extractor's text with the input. A space of the input that
    the extractor gives as a line break counts as kept; a tab is a space."""
    expected = expected.replace("\t", " ")
    got, breaks = extracted_text(raw.replace("\t", " "))
    matcher = difflib.SequenceMatcher(None, expected, got, autojunk=False)
    restored, done = [], 0
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        if op == "delete" and b0 in breaks and not expected[a0:a1].strip():
            restored.append(got[done:b0] + expected[a0:a1])
            done = b0
    restored.append(got[done:])
    return diff_counts(expected, "".join(restored))


# ---- the report -----------------------------------------------------------


def measure(pdf, paragraphs, margin_cm):
    margin = margin_cm * POINTS_PER_CM
    lines = read_lines(pdf)
    map_paragraphs(lines, paragraphs)
    expected = "".join(paragraphs)
    figures = {"pdf": pdf, "pages": max((ln.page for ln in lines), default=0), "lines": len(lines)}
    figures.update(raggedness(lines, margin))
    figures["past_margin"] = overflows(lines, margin)
    figures["forbidden"] = forbidden(lines)
    figures["round_trip"] = {
        "pdftotext": round_trip(expected, run(["pdftotext", "-enc", "UTF-8", pdf, "-"])),
        "mutool": round_trip(expected, run(["mutool", "draw", "-F", "text", "-o", "-", pdf])),
    }
    figures["notdef"] = notdef_glyphs(pdf)
    figures["overlaps"] = overlaps(lines)
    return figures


def by_script(counts):
    return ", ".join(f"{k} {v}" for k, v in sorted(counts.items())) or "none"


def print_report(f):
    past = f["past_margin"]
    print(f"{f['pdf']}: {f['pages']} page(s)")
    print(f"lines: {f['lines']}, full lines: {f['full']}")
    print(f"short full lines (> 1/2 em before the margin): {f['short']} ({100 * f['short_share']:.1f} %), "
          f"median shortfall {f['short_median_pt']} pt (all full lines {f['full_median_pt']} pt)")
    print(f"lines past the margin: {past['lines']} ({by_script(past['by_script'])}; "
          f"max {by_script(past['max_pt'])} pt); hung punctuation: {past['hung']}")
    print(f"forbidden line starts: {f['forbidden']['starts']}, ends: {f['forbidden']['ends']}")
    for example in f["forbidden"]["examples"]:
        print(f"  {example}")
    for tool, r in f["round_trip"].items():
        print(f"round trip ({tool}): {r['ratio']:.4f}, spaces added {r['spaces_added']}, "
              f"lost {r['lost']}, added {r['added']}")
    print(f"notdef glyphs: {f['notdef']}, overlapping glyphs: {f['overlaps']}")


def main(argv):
    parser = argparse.ArgumentParser(description="Measures the lines of a typeset PDF.")
    parser.add_argument("--pdf", required=True)
    parser.add_argument("--body", required=True, help="the body text the PDF was made from")
    parser.add_argument("--title", default="", help="the title above the body")
    parser.add_argument("--margins-cm", type=float, default=2.0, help="the right margin (default 2)")
    parser.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    args = parser.parse_args(argv)
    figures = measure(args.pdf, read_input(args.body, args.title), args.margins_cm)
    if args.json:
        print(json.dumps(figures, ensure_ascii=False))
    else:
        print_report(figures)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
