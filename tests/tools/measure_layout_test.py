#!/usr/bin/env python3
"""The layout measurement on pages whose faults are known: lines drawn by
layout_fixture where the plan says, and a textpdf job of the bundled sample."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None
# 14 pt glyphs of one em: 34 fit between the 2 cm margins of A4 (481.9 pt).
TEXT = "春风吹过小河两岸的柳树新芽初绽水面泛起细细的波纹远处传来孩子们的笑声田野里油菜花开得正好蜜蜂忙着采蜜"
MARGIN = 72 / 2.54 * 2
RIGHT = 595 - MARGIN


def measure(pdf, body, title=""):
    out = subprocess.run([sys.executable, ARGS.measure, "--pdf", pdf, "--body", body, "--title", title, "--json"],
                         stdout=subprocess.PIPE, check=True).stdout
    return json.loads(out)


class MeasureLayout(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def figures(self, plan, paragraphs):
        """Draws the plan's lines and measures them against the paragraphs."""
        path = lambda name: os.path.join(self.dir.name, name)
        with open(path("plan.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(plan) + "\n")
        with open(path("body.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(paragraphs) + "\n")
        subprocess.run([ARGS.fixture, path("page.pdf"), path("plan.txt")], check=True)
        return measure(path("page.pdf"), path("body.txt"))

    def test_page_faults(self):
        a, b, c = TEXT[:34], TEXT[3:37], TEXT[:10]
        # name, plan, paragraphs, the figures expected
        cases = [
            ("clean", ["R " + a, "R " + b, "L " + c, "L " + c], [a + b + c, c],
             {"lines": 4, "full": 2, "short": 0, "past": 0, "hung": 0, "starts": 0, "ends": 0}),
            ("short", ["L " + a[:31], "R " + b, "L " + c], [a[:31] + b + c],
             {"full": 2, "short": 1, "past": 0}),
            ("past the margin", ["L " + TEXT[:36], "L " + c], [TEXT[:36] + c],
             {"full": 1, "short": 0, "past": 1, "hung": 0}),
            ("hung full stop", [f"{RIGHT - 34 * 14:.2f} {a}。", "L " + c], [a + "。" + c],
             {"past": 0, "hung": 1}),
            ("full stop after a glyph past the margin", [f"{RIGHT - 34 * 14 + 3:.2f} {a}。", "L " + c],
             [a + "。" + c], {"past": 1, "hung": 0}),
            ("forbidden breaks", ["R " + a[:33] + "「", "L 。" + c], [a[:33] + "「。" + c],
             {"starts": 1, "ends": 1}),
            ("split dash", ["R " + a[:33] + "—", "L —" + c], [a[:33] + "——" + c],
             {"starts": 1, "ends": 0}),
        ]
        for name, plan, paragraphs, expected in cases:
            with self.subTest(name):
                f = self.figures(plan, paragraphs)
                got = {"lines": f["lines"], "full": f["full"], "short": f["short"],
                       "past": f["past_margin"]["lines"], "hung": f["past_margin"]["hung"],
                       "starts": f["forbidden"]["starts"], "ends": f["forbidden"]["ends"]}
                self.assertEqual({k: got[k] for k in expected}, expected)
                for tool, trip in f["round_trip"].items():
                    self.assertEqual(trip["ratio"], 1.0, tool)

    def test_overflow_is_told_by_script_and_amount(self):
        f = self.figures(["L " + TEXT[:36]], [TEXT[:36]])
        self.assertEqual(f["past_margin"]["by_script"], {"Han": 1})
        self.assertAlmostEqual(f["past_margin"]["max_pt"]["Han"], 36 * 14 - (RIGHT - MARGIN), delta=0.05)

    def test_round_trip_of_the_bundled_sample(self):
        examples = ARGS.examples
        with open(os.path.join(examples, "title.txt"), encoding="utf-8") as f:
            title = f.read().strip()
        body = os.path.join(examples, "body.txt")
        pdf = os.path.join(self.dir.name, "sample.pdf")
        subprocess.run([ARGS.textpdf, "--title", title, "--body", body, "-o", pdf], check=True,
                       stdout=subprocess.DEVNULL)
        f = measure(pdf, body, title)
        for tool, trip in f["round_trip"].items():
            self.assertEqual(trip, {"ratio": 1.0, "spaces_added": 0, "lost": 0, "added": 0}, tool)
        self.assertEqual(f["notdef"], 0)
        self.assertEqual(f["overlaps"], 0)

    def test_a_lost_character_is_counted(self):
        # The measure compares with the input, not with itself.
        f = self.figures(["L " + TEXT[:20]], [TEXT[:20] + "多"])
        for tool, trip in f["round_trip"].items():
            self.assertEqual(trip["lost"], 1, tool)
            self.assertLess(trip["ratio"], 1.0, tool)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--measure", "--fixture", "--textpdf", "--examples"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
