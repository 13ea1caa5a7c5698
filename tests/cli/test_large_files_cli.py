"""Sources of more than a gigabyte, natively or under Wine: each is rotated
whole, with every object of the output where its table says, or refused with
status 10 (Error) when it can't fit the program's address space, never with a
crash. The files are sparse (a huge stream of zeros between small objects),
so making them costs no time; each is deleted after its case.

    test_large_files_cli.py --tool PATH [--wine ...] --rotated SIZE... [--refused SIZE...]

ORVANE_LARGE_TMP names another folder for them than the system's temporary one.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orvane_cli import ToolRunner, run_tests  # noqa: E402

RUNNER = None
ROTATED = []
REFUSED = []


def write_sparse_pdf(path, size):
    """Catalog 1, page tree 2, page 3, a stream 4 that fills the file to
    about size bytes, page 5 and the table beyond it. Answers the offsets by
    number."""
    offsets = {}
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n")
        for number, body in ((1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                             (2, b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"),
                             (3, b"<< /Type /Page /Parent 2 0 R >>")):
            offsets[number] = f.tell()
            f.write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
        offsets[4] = f.tell()
        length = size - f.tell() - 1024
        f.write(b"4 0 obj\n<< /Length %d >>\nstream\n" % length)
        f.seek(length, os.SEEK_CUR)  # a hole: zeros that take no disk
        f.write(b"\nendstream\nendobj\n")
        offsets[5] = f.tell()
        f.write(b"5 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 6\n0000000000 65535 f \n")
        f.write(b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, 6)))
        f.write(b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)
    return offsets


def read_at(path, offset, length):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(length)


def objects_by_table(path):
    """{number: first bytes of the object} for every in-use entry of the
    output's table, found through its startxref."""
    size = os.path.getsize(path)
    tail = read_at(path, max(0, size - 64), 64)
    xref = int(re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", tail).group(1))
    table = read_at(path, xref, size - xref)
    first, count = map(int, re.match(rb"xref\s+(\d+) (\d+)", table).groups())
    entries = re.findall(rb"(\d{10}) (\d{5}) ([nf])", table)
    assert len(entries) == count, (len(entries), count)
    found = {}
    for index, (offset, _, kind) in enumerate(entries):
        if kind == b"n":
            found[first + index] = read_at(path, int(offset), 80)
    return found


class LargeSources(unittest.TestCase):
    def test_rotated_whole(self):
        for size in ROTATED:
            with self.subTest(size=size):
                folder = tempfile.mkdtemp(prefix="orvane-large-", dir=os.environ.get("ORVANE_LARGE_TMP"))
                try:
                    source = os.path.join(folder, "big.pdf")
                    offsets = write_sparse_pdf(source, size)
                    size = os.path.getsize(source)
                    r = RUNNER.run_in(folder, ["big.pdf", "/r90"], timeout=900)
                    self.assertEqual(r.status, 0, r.stdout[-200:])
                    self.assertTrue(r.stdout.endswith(RUNNER.expected("\nCompleted\n")), r.stdout[-200:])
                    output = os.path.join(folder, "big-r.pdf")
                    self.assertLess(abs(os.path.getsize(output) - size), 4096)
                    found = objects_by_table(output)
                    self.assertEqual(sorted(found), [1, 2, 3, 4, 5])
                    for number, head in found.items():
                        self.assertTrue(head.startswith(b"%d 0 obj" % number), (number, head))
                    for page in (3, 5):
                        self.assertIn(b"/Rotate 90", found[page])
                    # the source is only read
                    self.assertEqual(os.path.getsize(source), size)
                    self.assertEqual(read_at(source, offsets[5], 8), b"5 0 obj\n")
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    def test_too_large_for_the_address_space_is_refused(self):
        for size in REFUSED:
            with self.subTest(size=size):
                folder = tempfile.mkdtemp(prefix="orvane-large-", dir=os.environ.get("ORVANE_LARGE_TMP"))
                try:
                    write_sparse_pdf(os.path.join(folder, "big.pdf"), size)
                    r = RUNNER.run_in(folder, ["big.pdf", "/r90"], timeout=900)
                    self.assertEqual(r.status, 10)
                    self.assertTrue(r.stdout.endswith(RUNNER.expected("\nError\n")), r.stdout[-200:])
                    self.assertEqual(sorted(os.listdir(folder)), ["big.pdf"])
                finally:
                    shutil.rmtree(folder, ignore_errors=True)


def main():
    global RUNNER, ROTATED, REFUSED
    RUNNER, rest = ToolRunner.from_args()
    parser = argparse.ArgumentParser()
    parser.add_argument("--rotated", type=float, nargs="*", default=[], help="sizes in bytes that must rotate")
    parser.add_argument("--refused", type=float, nargs="*", default=[], help="sizes that must end with Error")
    args, rest = parser.parse_known_args(rest)
    ROTATED = [int(s) for s in args.rotated]
    REFUSED = [int(s) for s in args.refused]
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
