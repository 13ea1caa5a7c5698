"""The repair table: every damaged variant of make_damaged.py is rotated with
/p1,3- /r90 (natively or under Wine) and must come out with status 0, an output
that `qpdf --check` finds no worse than qpdf's own rotation of the same file,
the pages and rotations of the sound file turned alike (pdfinfo), the same
drawing as the sound file's rotation (pdftoppm), and the source untouched."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "cli"))
sys.path.insert(0, HERE)
from orvane_cli import ToolRunner, run_tests  # noqa: E402
from make_damaged import VARIANTS, root_lost_in_damaged_stream  # noqa: E402

RUNNER = None
# page 2 keeps its own 90; pages 1 and 3 are turned
EXPECTED_ROTATIONS = {1: 90, 2: 90, 3: 90}
# variants whose damage takes something that is drawn
DRAWN_DIFFERENTLY = {"truncated-in-font", "truncated-in-content", "stream-keyword-damaged"}
# outputs qpdf --check may warn about: the object stream is copied as it stands,
# its pairs that name no sound member with it; a missing or unresolvable
# /Length is still copied as it stands by the writer
CHECK_WARNS = {"object-stream-lists-itself", "stream-length-missing", "stream-length-unresolvable"}


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout.decode("latin-1") + done.stderr.decode("latin-1")


def check_code(path):
    """qpdf --check: 0 clean, 1 warnings, 2 errors."""
    code, text = run(["qpdf", "--check", path])
    return {0: 0, 3: 1}.get(code, 2), text


def rotations(path):
    code, text = run(["pdfinfo", "-f", "1", "-l", "99", path])
    if code != 0:
        return None
    return {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"^Page\s+(\d+) rot:\s+(-?\d+)", text, re.M)}


def page_count(path):
    code, text = run(["qpdf", "--show-npages", path])
    return text.split()[0] if code in (0, 3) and text.split() else None


def render(path):
    with tempfile.TemporaryDirectory() as folder:
        code, _ = run(["pdftoppm", "-r", "10", path, os.path.join(folder, "p")])
        if code != 0:
            return None
        return [open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))]


class RepairTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        sound = os.path.join(cls.scratch.name, "sound.pdf")
        with open(sound, "wb") as handle:
            handle.write(VARIANTS["sound"][0])
        reference = os.path.join(cls.scratch.name, "sound-qpdf.pdf")
        subprocess.run(["qpdf", "--rotate=+90:1,3-z", sound, reference], check=True)
        cls.reference_drawing = render(reference)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def qpdf_severity(self, name, source):
        """How qpdf --check judges qpdf's own rotation of the file (0 when qpdf can't rotate it)."""
        folder = self.scratch.name
        path = os.path.join(folder, name + ".pdf")
        out = os.path.join(folder, name + "-qpdf.pdf")
        with open(path, "wb") as handle:
            handle.write(source)
        code, _ = run(["qpdf", "--rotate=+90:1,3-z", path, out])
        return check_code(out)[0] if code in (0, 3) and os.path.exists(out) else 0

    def test_every_damage_is_repaired(self):
        for name, (source, expect) in VARIANTS.items():
            with self.subTest(name):
                r = RUNNER.run(["a.pdf", "b.pdf", "/p1,3-", "/r90"], files={"a.pdf": source})
                self.assertEqual(r.status, 0)
                self.assertEqual(r.files["a.pdf"], source)
                output = os.path.join(self.scratch.name, name + "-out.pdf")
                with open(output, "wb") as handle:
                    handle.write(r.files["b.pdf"])
                severity, text = check_code(output)
                allowed = 1 if name in CHECK_WARNS else self.qpdf_severity(name, source)
                self.assertLessEqual(severity, allowed, text)
                if expect.get("pages", 3) == 0:
                    # no page to turn: the pages readers count, and their rotations, are the source's
                    self.assertEqual(page_count(output), page_count(os.path.join(self.scratch.name, name + ".pdf")))
                    self.assertEqual(rotations(output), rotations(os.path.join(self.scratch.name, name + ".pdf")))
                else:
                    self.assertEqual(rotations(output), EXPECTED_ROTATIONS)
                header = r.files["b.pdf"].split(b"\n", 1)[0]
                self.assertEqual(header[:5], b"%PDF-")
                if "version" in expect:
                    self.assertEqual(header, b"%PDF-" + expect["version"].encode())
                if "title" in expect:
                    self.assertIn("Title:           " + expect["title"], run(["pdfinfo", output])[1])
                if name not in DRAWN_DIFFERENTLY and expect.get("pages", 3):
                    self.assertEqual(render(output), self.reference_drawing)


class Refusals(unittest.TestCase):
    def test_a_root_lost_with_a_damaged_object_stream_is_refused(self):
        # rewritten without them, the document would lose its tree and its font
        source = root_lost_in_damaged_stream()
        r = RUNNER.run(["a.pdf", "b.pdf", "/r90"], files={"a.pdf": source})
        self.assertEqual(r.status, 10)
        self.assertNotIn("b.pdf", r.files)
        self.assertEqual(r.files["a.pdf"], source)


def main():
    global RUNNER
    RUNNER, rest = ToolRunner.from_args()
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
