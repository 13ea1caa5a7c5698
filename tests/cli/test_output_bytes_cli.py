"""Whole output files of OrvaneC, byte for byte, natively or under Wine:
small sources built here, and the output each must give, built here too from
the rules of the output (header, objects once in ascending number with their
new /Rotate entries, a fresh table, trailer, the new information dictionary)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orvane_cli import ToolRunner, progress_notifications, run_tests  # noqa: E402

RUNNER = None
EPOCH = {"SOURCE_DATE_EPOCH": "1700000000"}
NOW = b"D:20231114221320"  # the UTC time of 1700000000
PRODUCER = b"\\376\\377" + b"".join(b"\\0\\%o" % c for c in b"OrvaneC Ver 0.80")
HEADER = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"


def table(offsets, highest):
    """One classic section 0..highest; numbers without an object are free."""
    out = b"xref\n0 %d\n0000000000 65535 f \n" % (highest + 1)
    for number in range(1, highest + 1):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 00001 f \n"
    return out


def classic_file(objects, info=None, trailer=b""):
    """A source with one classic table: objects is {number: body bytes};
    trailer holds further entries of the trailer."""
    out = bytearray(HEADER)
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    highest = max(objects)
    xref = len(out)
    out += table(offsets, highest)
    out += b"trailer\n<< /Size %d /Root 1 0 R%s%s >>\nstartxref\n%d\n%%%%EOF\n" % (
        highest + 1, b" /Info %d 0 R" % info if info else b"", trailer, xref)
    return bytes(out)


def expected_output(objects, info=None, info_entries=b""):
    """The output for objects as they must come out ({number: body}); the
    information dictionary, when there is one, is written anew with the
    source's entries but its /ModDate and /Producer."""
    out = bytearray(HEADER)
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        if number == info:
            out += (b"%d 0 obj\n<<\n/ModDate (%s)\n/Producer (%s)\n%s>>\nendobj\n"
                    % (number, NOW, PRODUCER, info_entries))
        else:
            out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    highest = max(objects)
    xref = len(out)
    out += table(offsets, highest)
    out += b"trailer\n<<\n/Size %d\n" % (highest + 1)
    if info:
        out += b"/Info %d 0 R\n" % info
    out += b"/Root 1 0 R\n>>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"
PAGE_PLAIN = b"<</Type/Page/Parent 2 0 R>>"
PAGE_TURNED = b"<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 612 792] >>"
INFO = b"<< /Title (Report \\(draft\\)) /Producer (Old Tool) /Author (Me) /CreationDate (D:2001) >>"
SOURCE = {1: CATALOG, 2: PAGES, 3: PAGE_PLAIN, 4: PAGE_TURNED, 5: INFO}
KEPT_INFO = b"/Title (Report \\(draft\\))\n/Author (Me)\n/CreationDate (D:2001)\n"

CASES = [
    # switches, source objects, info number, objects as they must come out
    ("every page", ["/r90"], SOURCE, 5, {
        3: b"<</Type/Page/Parent 2 0 R/Rotate 90\n>>",
        4: b"<< /Type /Page /Parent 2 0 R /Rotate 180 /MediaBox [0 0 612 792] >>"}),
    ("second page back to 0", ["/p2", "/r270"], SOURCE, 5, {
        4: b"<< /Type /Page /Parent 2 0 R /Rotate 0 /MediaBox [0 0 612 792] >>"}),
    ("angle 0 changes nothing", ["/r0"], SOURCE, 5, {}),
    ("no information dictionary", ["/p1", "/r180"], {1: CATALOG, 2: PAGES, 3: PAGE_PLAIN, 4: PAGE_TURNED}, None, {
        3: b"<</Type/Page/Parent 2 0 R/Rotate 180\n>>"}),
    ("an unused number stays free", ["/p-1", "/r270"], {1: CATALOG, 2: PAGES, 3: PAGE_PLAIN, 4: PAGE_TURNED, 6: INFO},
     6, {3: b"<</Type/Page/Parent 2 0 R/Rotate 270\n>>"}),
]


class OutputBytes(unittest.TestCase):
    def test_whole_outputs(self):
        for name, switches, objects, info, changed in CASES:
            with self.subTest(name):
                source = classic_file(objects, info)
                r = RUNNER.run(["a.pdf"] + switches, files={"a.pdf": source}, env=EPOCH)
                self.assertEqual(r.status, 0, r.stdout)
                want = expected_output({**objects, **changed}, info, KEPT_INFO)
                self.assertEqual(r.files["a-r.pdf"], want)
                self.assertEqual(r.files["a.pdf"], source)

    def test_front_end_run_reports_each_object(self):
        source = classic_file(SOURCE, 5)
        r = RUNNER.run(frontend=True, options='"a.pdf"\r\n/r90\r\n', files={"a.pdf": source}, env=EPOCH)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.notifications, progress_notifications(5, marked_objects=(3, 4), page_count=2) + [(3020, 0)])
        self.assertEqual(r.files["a-r.pdf"], expected_output({**SOURCE, **CASES[0][4]}, 5, KEPT_INFO))
        self.assertEqual(r.stdout, b"")


def main():
    global RUNNER
    RUNNER, rest = ToolRunner.from_args()
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
