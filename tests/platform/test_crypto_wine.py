"""The known answers of the system's hashes and AES (CNG) and of RC4, run by
crypto_probe.exe under Wine."""

import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from orvane_cli import ToolRunner, run_tests  # noqa: E402

RUNNER = None
PROBE = None


class WindowsCrypto(unittest.TestCase):
    def test_known_answers(self):
        done = subprocess.run([RUNNER.wine_loader, PROBE], env=RUNNER.environment(False),
                              capture_output=True, timeout=120)
        lines = done.stdout.decode().split()
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode()[-2000:])
        self.assertIn("checked", lines)


def main():
    global RUNNER, PROBE
    RUNNER, rest = ToolRunner.from_args()
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args, rest = parser.parse_known_args(rest)
    PROBE = os.path.abspath(args.probe)
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
