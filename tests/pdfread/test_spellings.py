"""The spellings table: every variant of make_spellings.py is rotated with
/p1,3- /r90 (natively or under Wine) and must read as PDF readers read it:
status 0, the source untouched, an output that `qpdf --check` finds no worse
than qpdf's own rotation of the same file, and the pages, rotations, title
(pdfinfo) and drawing (pdftoppm) of qpdf's rotation."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "cli"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "repair"))
sys.path.insert(0, HERE)
from orvane_cli import ToolRunner, run_tests  # noqa: E402
from make_spellings import READ_AS_SOUND, REFUSED, SOUND, VARIANTS  # noqa: E402
from test_repair import check_code, render, rotations, run  # noqa: E402

RUNNER = None
# variants whose repeated key stands in a dictionary the tool rewrites: the
# output must hold it once
REWRITTEN_ONCE = {"kids-repeated-with-copy"}


def severity_of(path, rewritten=False):
    """qpdf --check of an output: objects copied as they stand keep the
    source's repeated keys, which qpdf warns about; a turned page's /Rotate
    is the tool's own and must stand once."""
    severity, text = check_code(path)
    warnings = [line for line in text.splitlines() if line.startswith("WARNING")]
    copied = [line for line in warnings if "duplicated key" in line and "duplicated key /Rotate" not in line]
    if severity == 1 and warnings and len(copied) == len(warnings) and not rewritten:
        severity = 0
    return severity, text


def title(path):
    found = re.search(r"^Title:\s*(.*)$", run(["pdfinfo", path])[1], re.M)
    return found.group(1) if found else None


class SpellingsTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_every_spelling_reads_as_readers_read_it(self):
        for name, source in VARIANTS.items():
            with self.subTest(name):
                folder = self.scratch.name
                path = os.path.join(folder, name + ".pdf")
                reference = os.path.join(folder, name + "-qpdf.pdf")
                with open(path, "wb") as handle:
                    handle.write(source)
                readable = path
                if name in READ_AS_SOUND:
                    readable = os.path.join(folder, name + "-sound.pdf")
                    with open(readable, "wb") as handle:
                        handle.write(SOUND)
                code, text = run(["qpdf", "--rotate=+90:1,3-z", readable, reference])
                self.assertIn(code, (0, 3), text)
                r = RUNNER.run(["a.pdf", "b.pdf", "/p1,3-", "/r90"], files={"a.pdf": source})
                self.assertEqual(r.status, 0)
                self.assertEqual(r.files["a.pdf"], source)
                output = os.path.join(folder, name + "-out.pdf")
                with open(output, "wb") as handle:
                    handle.write(r.files["b.pdf"])
                severity, text = severity_of(output, name in REWRITTEN_ONCE)
                self.assertLessEqual(severity, check_code(reference)[0], text)
                self.assertEqual(rotations(output), rotations(reference))
                self.assertNotEqual(rotations(output), rotations(path))
                self.assertEqual(title(output), title(reference))
                self.assertEqual(render(output), render(reference))

    def test_what_no_output_could_carry_is_refused(self):
        for name, source in REFUSED.items():
            with self.subTest(name):
                r = RUNNER.run(["a.pdf", "b.pdf", "/p1,3-", "/r90"], files={"a.pdf": source})
                self.assertEqual(r.status, 10)
                self.assertEqual(r.files["a.pdf"], source)
                self.assertNotIn("b.pdf", r.files)


def main():
    global RUNNER
    RUNNER, rest = ToolRunner.from_args()
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
