"""Command-line tables of the page choices beyond numbers (odd, even, pages
from the end, portrait, landscape), the absolute angles /a and the page
report /l, against a fixture of known page sizes and rotations, checked with
pdfinfo and qpdf; natively or under Wine (see orvane_cli.py)."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "differential"))
from orvane_cli import ToolRunner, run_tests  # noqa: E402
from page_report_oracle import disagreements, pdfinfo_pages, report_rows  # noqa: E402

RUNNER = None


def build_pdf(bodies, root=1):
    """A classic file of the objects {number: body}, catalog root."""
    out = bytearray(b"%PDF-1.4\n")
    highest = max(bodies)
    offsets = {}
    for number in sorted(bodies):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, bodies[number])
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (highest + 1)
    for number in range(1, highest + 1):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (highest + 1, root, xref)
    return bytes(out)


# Six pages; the root gives a tall media box, node 3 a /Rotate 90 and a wide
# crop box by reference. Page by page (object, rotation, shown shape):
#   1 (4): inherits the media box            0    portrait
#   2 (5): its own wide media box            0    landscape
#   3 (7): inherits 90 and the wide crop box 90   portrait
#   4 (8): /Rotate by reference to 180       180  landscape
#   5 (12): /Rotate 450, a square crop box   90   square
#   6 (9): 270, a tall crop box cut by a wide media box to 100 x 200   270  landscape
MIXED = build_pdf({
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /MediaBox [0 0 612 792] /Kids [4 0 R 5 0 R 3 0 R 9 0 R] /Count 6 >>",
    3: b"<< /Type /Pages /Parent 2 0 R /Rotate 90 /CropBox 6 0 R /Kids [7 0 R 8 0 R 12 0 R] /Count 3 >>",
    4: b"<< /Type /Page /Parent 2 0 R >>",
    5: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] >>",
    6: b"[0 0 500 300]",
    7: b"<< /Type /Page /Parent 3 0 R >>",
    8: b"<< /Type /Page /Parent 3 0 R /Rotate 13 0 R >>",
    9: b"<< /Type /Page /Parent 2 0 R /Rotate 270 /MediaBox [0 0 300 200] /CropBox [0 0 100 1000] >>",
    12: b"<< /Type /Page /Parent 3 0 R /Rotate 450 /CropBox [0 0 400 400] >>",
    13: b"180",
})
# Boxes as viewers take them: none at all is a Letter page; a crop box outside
# the media box shows the media box; a box's number by reference; an empty
# media box is a Letter page too, within which the crop box is cut.
EDGES = build_pdf({
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
    3: b"<< /Type /Page /Parent 2 0 R >>",
    4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 800 600] /CropBox [900 700 1000 1000] >>",
    5: b"<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 7 0 R 100] >>",
    6: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /CropBox [0 0 300 %comment\n 300.5] >>",
    7: b"900",
})
EDGES_ROWS = [(1, 0, "portrait", 0), (2, 0, "landscape", 0), (3, 90, "portrait", 90), (4, 0, "portrait", 0)]

MIXED_ROTATIONS = [0, 0, 90, 180, 90, 270]
MIXED_SHAPES = ["portrait", "landscape", "portrait", "landscape", "square", "landscape"]
MIXED_PAGE_OBJECTS = [4, 5, 7, 8, 12, 9]


def object_bytes(data, number):
    match = re.search(rb"(?:^|\n)%d 0 obj\b.*?endobj" % number, data, re.S)
    return match.group(0).lstrip(b"\n") if match else None


def pdfinfo_of(data):
    """pdfinfo's (page, rotation, shape) of a file's bytes, after qpdf --check found it sound."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        check = subprocess.run(["qpdf", "--check", f.name], stdout=subprocess.PIPE, text=True)
        if check.returncode != 0:
            raise AssertionError(check.stdout)
        return pdfinfo_pages(f.name, 1000)


def final(status_text):
    return "\n%s\n" % status_text


def text_of(stdout):
    return stdout.decode("cp932" if RUNNER.wine else "utf-8").replace("\r\n", "\n")


class Fixture(unittest.TestCase):
    def test_pdfinfo_reads_the_fixture_as_described(self):
        self.assertEqual(pdfinfo_of(MIXED), [(j + 1, MIXED_ROTATIONS[j], MIXED_SHAPES[j]) for j in range(6)])


class Choices(unittest.TestCase):
    """Switches and the rotations pdfinfo then shows, page by page."""

    def test_rotations_table(self):
        cases = [
            (["/podd", "/r90"], [90, 0, 180, 180, 180, 270]),
            (["/peven", "/r270", "-PODD", "/r90"], [90, 270, 180, 90, 180, 180]),
            (["/pr1", "/r90"], [0, 0, 90, 180, 90, 0]),
            (["/p1,r3-r1", "/r180"], [180, 0, 90, 0, 270, 90]),
            (["/pr2-", "/r90"], [0, 0, 90, 180, 180, 0]),
            (["/p-r5", "/r90"], [90, 90, 90, 180, 90, 270]),
            (["/pr9-2", "/r90"], [90, 90, 90, 180, 90, 270]),  # r9 is before page 1
            (["/pr9", "/r90"], MIXED_ROTATIONS),
            (["/plandscape", "/r90"], [0, 90, 90, 270, 90, 0]),
            (["/pportrait", "/r90"], [90, 0, 180, 180, 90, 270]),
            # the second list sees the pages the first turned: no wide page is left
            (["/plandscape", "/r90", "/plandscape", "/r90"], [0, 90, 90, 270, 90, 0]),
            (["/podd,landscape", "/r180"], [180, 180, 270, 0, 270, 90]),
            # a range keeps its pages that the word names: the wide page 2 is outside
            (["/p3-6:landscape", "/r90"], [0, 0, 90, 270, 90, 0]),
            (["/p-2:odd,r1:portrait", "/r180"], [180, 0, 90, 180, 90, 270]),
            (["/a0"], [0, 0, 0, 0, 0, 0]),
            (["/a90", "/p2", "/r90"], [90, 180, 90, 90, 90, 90]),
            (["/p2", "/r90", "-a180", "/pr2-r1", "/a270", "/r90"], [0, 180, 90, 180, 0, 0]),
            (["/pportrait", "/a90"], [90, 0, 90, 180, 90, 270]),
        ]
        for switches, rotations in cases:
            with self.subTest(switches=switches):
                r = RUNNER.run(["m.pdf"] + switches, files={"m.pdf": MIXED})
                self.assertEqual(r.status, 0, r.stdout)
                self.assertEqual([rotation for _, rotation, _ in pdfinfo_of(r.files["m-r.pdf"])], rotations)
                self.assertEqual(r.files["m.pdf"], MIXED)

    def test_pages_at_the_angle_keep_their_bytes(self):
        # /a90: pages 3 (inherited 90) and 5 (450) stand there already
        r = RUNNER.run(["m.pdf", "/a90"], files={"m.pdf": MIXED})
        self.assertEqual(r.status, 0, r.stdout)
        out = r.files["m-r.pdf"]
        for page, number in enumerate(MIXED_PAGE_OBJECTS, 1):
            with self.subTest(page=page):
                same = object_bytes(out, number) == object_bytes(MIXED, number)
                self.assertEqual(same, MIXED_ROTATIONS[page - 1] == 90)
        self.assertIn(b"/Rotate 450", object_bytes(out, 12))
        self.assertNotIn(b"/Rotate", object_bytes(out, 7))

    def test_bad_lists_and_angles(self):
        # the line after the message names the argument and why
        page_list = "a page list that does not parse (ex. /p1,5-8,15-)"
        angles = "the angles accepted are 0, 90, 180, 270, -90 and +90"
        cases = [
            (["m.pdf", "/pfoo", "/r90"], 1, "Bad Parameter", "/pfoo: " + page_list),
            (["m.pdf", "/podd,", "/r90"], 1, "Bad Parameter", "/podd,: " + page_list),
            (["m.pdf", "/podd-2", "/r90"], 1, "Bad Parameter", "/podd-2: " + page_list),
            (["m.pdf", "/pr", "/r90"], 1, "Bad Parameter", "/pr: " + page_list),
            (["m.pdf", "/p1-r", "/r90"], 1, "Bad Parameter", "/p1-r: " + page_list),
            (["m.pdf", "/poddeven", "/r90"], 1, "Bad Parameter", "/poddeven: " + page_list),
            (["m.pdf", "/l1"], 1, "Bad Parameter", "/l1: a switch of the wrong form (/us, /jp, /n, /e, /l)"),
            (["m.pdf", "/a45"], 5, "Bad Rotation Degree", "/a45: " + angles),
            (["m.pdf", "-a"], 5, "Bad Rotation Degree", "-a: " + angles),
            (["m.pdf", "/a360", "/l"], 5, "Bad Rotation Degree", "/a360: " + angles),
            (["m.pdf", "/podd"], 1, "Bad Parameter", "/r: no angle given (/r90, /r180 or /r270)"),
        ]
        for args, status, message, why in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files={"m.pdf": MIXED})
                self.assertEqual((r.status, r.stdout), (status, RUNNER.expected(final(message) + why + "\n")))
                self.assertEqual(sorted(r.files), ["m.pdf"])


class Report(unittest.TestCase):
    def test_lines_in_both_languages(self):
        args = ["m.pdf", "/l", "/pr2-r1", "/a180", "/peven", "/r90"]
        rows = ["1 0 portrait 0", "2 0 landscape 90", "3 90 portrait 90", "4 180 landscape 270",
                "5 90 square 180", "6 270 landscape 270"]
        r = RUNNER.run(args, files={"m.pdf": MIXED})
        self.assertEqual(r.status, 0)
        expected = "Source File Name:\n%s\nPage Rotation Shape NewRotation\n%s\n\n" % (r.path("m.pdf"),
                                                                                     "\n".join(rows))
        self.assertEqual(r.stdout, RUNNER.expected(expected + final("Completed")))
        self.assertEqual(sorted(r.files), ["m.pdf"])
        r = RUNNER.run(args, files={"m.pdf": MIXED}, japanese=True)
        words = {"portrait": "縦", "landscape": "横", "square": "正方形"}
        japanese_rows = [re.sub(r"[a-z]+", lambda m: words[m.group(0)], row) for row in rows]
        expected = "元のファイル名：\n%s\nページ 回転 向き 回転後\n%s\n\n" % (r.path("m.pdf"), "\n".join(japanese_rows))
        self.assertEqual(r.stdout, RUNNER.expected(expected + final("操作完了")))

    def test_report_agrees_with_pdfinfo_after_the_run(self):
        # the new rotations of the report are what the run without /l writes
        switches = ["/pportrait", "/r90", "/pr1", "/a0"]
        listed = RUNNER.run(["m.pdf", "/l"] + switches, files={"m.pdf": MIXED})
        written = RUNNER.run(["m.pdf"] + switches, files={"m.pdf": MIXED})
        rows = report_rows(text_of(listed.stdout))
        self.assertEqual(disagreements(rows, pdfinfo_of(MIXED)), [])
        self.assertEqual([new for _, _, _, new in rows],
                         [rotation for _, rotation, _ in pdfinfo_of(written.files["m-r.pdf"])])

    def test_boxes_as_viewers_take_them(self):
        r = RUNNER.run(["e.pdf", "-L"], files={"e.pdf": EDGES})
        self.assertEqual(r.status, 0)
        rows = report_rows(text_of(r.stdout))
        self.assertEqual(rows, EDGES_ROWS)
        self.assertEqual(disagreements(rows, pdfinfo_of(EDGES)), [])

    def test_quiet_failing_and_several_sources(self):
        broken = b"%PDF-1.4\nnothing here\n"
        cases = [
            # args, status, stdout (None: not checked), report rows
            (["m.pdf", "/l", "/n"], 0, "", 0),
            (["b.pdf", "/l", "/n"], 10, "", 0),
            (["*.pdf", "/l"], 10, None, 12),  # b.pdf fails, both m copies report
        ]
        for args, status, stdout, count in cases:
            with self.subTest(args=args):
                r = RUNNER.run(args, files={"m.pdf": MIXED, "n.pdf": MIXED, "b.pdf": broken})
                self.assertEqual(r.status, status, r.stdout)
                if stdout is not None:
                    self.assertEqual(r.stdout, RUNNER.expected(stdout))
                self.assertEqual(len(report_rows(text_of(r.stdout))), count)
                self.assertEqual(sorted(r.files), ["b.pdf", "m.pdf", "n.pdf"])
        r = RUNNER.run(["b.pdf", "/l"], files={"b.pdf": broken})
        self.assertEqual(r.stdout, RUNNER.expected("Source File Name:\n%s\nX Error\n%s: %s\n%s" % (
            r.path("b.pdf"), r.path("b.pdf"), "the file's structure can't be read", final("Error"))))


def main():
    global RUNNER
    RUNNER, rest = ToolRunner.from_args()
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
