"""The Windows side's mapping of a source under Wine (map_probe.exe): the
bytes of the file; a file cut short while mapped reads as zeros past its new
end, is reported, and never ends the program; writing into the mapping never
reaches the file."""

import os
import subprocess
import sys
import tempfile
import unittest

import wine_probe

RUNNER = None
PROBE = None
PAGE = 4096
LENGTH = 8 << 20


class WindowsMapping(unittest.TestCase):
    def probe(self, cut_to):
        with tempfile.TemporaryDirectory(prefix="orvane-map-") as folder:
            path = os.path.join(folder, "source.pdf")
            with open(path, "wb") as f:
                f.write(b"a" * LENGTH)
            process = subprocess.Popen([RUNNER.wine_loader, PROBE, RUNNER.tool_path(path)], cwd=folder,
                                       env=RUNNER.environment(False), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            first = process.stdout.readline()
            if cut_to is not None:
                os.truncate(path, cut_to)
            rest, errors = process.communicate(b"go\n", timeout=120)
            with open(path, "rb") as f:
                kept = f.read(2)
        return process.returncode, (first + rest).decode().split("\r\n"), kept, errors

    def test_whole_file(self):
        status, lines, kept, errors = self.probe(None)
        self.assertEqual(status, 0, errors)
        self.assertEqual(lines[:4], ["mapped %d" % LENGTH, "read %d 97 cut 0" % (97 * LENGTH // PAGE),
                                     "wrote W", "kept"])
        self.assertEqual(kept, b"aa")

    def test_file_cut_short_while_mapped(self):
        status, lines, kept, errors = self.probe(1 << 20)
        self.assertEqual(status, 0, errors)
        # the rest reads as zeros; the pages before the cut read as they stand
        # until a reader meets the cut (one of the threads that bring the
        # pages in may meet it first), from then on the whole view reads zeros
        self.assertEqual(lines[0], "mapped %d" % LENGTH)
        read, total, last, _, cut = lines[1].split()
        self.assertEqual((read, last, cut), ("read", "0", "1"))
        self.assertIn(int(total), range(0, 97 * (1 << 20) // PAGE + 1, 97))
        self.assertEqual(lines[2:4], ["wrote W", "kept"])
        self.assertEqual(kept, b"aa")


if __name__ == "__main__":
    wine_probe.run_probe_tests(sys.modules[__name__])
