"""The known answers of the system's hashes and AES (CNG) and of RC4, run by
crypto_probe.exe under Wine."""

import subprocess
import sys
import unittest

import wine_probe

RUNNER = None
PROBE = None


class WindowsCrypto(unittest.TestCase):
    def test_known_answers(self):
        done = subprocess.run([RUNNER.wine_loader, PROBE], env=RUNNER.environment(False),
                              capture_output=True, timeout=120)
        lines = done.stdout.decode().split()
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode()[-2000:])
        self.assertIn("checked", lines)


if __name__ == "__main__":
    wine_probe.run_probe_tests(sys.modules[__name__])
