"""The manual page renders cleanly and agrees with the README, cmake --install
lays out the tool, its manual and its desktop entry under a prefix, and scripts/run-sample.sh
builds and runs the tool in a clean copy of the tree where GoogleTest and
Python can't be found."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def readme_status_table(readme):
    """{code: message} from the README's table of status codes."""
    return {int(code): message.strip() for code, message in re.findall(r"^\| (\d+) +\| ([^|]+)\|$", readme, re.M)}


def manual_status_table(manual):
    """{code: message} from the manual's table (tbl rows "code<TAB>message")."""
    block = manual.split("\n.SH EXIT STATUS", 1)[1].split("\n.TE", 1)[0]
    return {int(code): message for code, message in re.findall(r"^(\d+)\t(.+)$", block, re.M)}


def readme_switches(readme):
    """The switches of the README's argument table, such as /p and /us."""
    usage = readme.split("## Using OrvaneC", 1)[1].split("\nExamples:", 1)[0]
    return set(re.findall(r"^\| `(/[a-z]+)", usage, re.M)) | set(re.findall(r"`(/[a-z]{2})`", usage))


class Manual(unittest.TestCase):
    def setUp(self):
        self.manual = read(os.path.join(ARGS.source, "OrvaneC.1"))
        self.readme = read(os.path.join(ARGS.source, "README.md"))

    def test_renders_without_warnings(self):
        if not shutil.which("groff"):
            self.skipTest("needs groff")
        done = subprocess.run(["groff", "-t", "-man", "-Tutf8", "-ww", "-z", os.path.join(ARGS.source, "OrvaneC.1")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_says_what_the_readme_says(self):
        readme_statuses = readme_status_table(self.readme)
        self.assertEqual(len(readme_statuses), 12)
        self.assertEqual(manual_status_table(self.manual), readme_statuses)
        text = self.manual.replace("\\fB", "").replace("\\fP", "")
        for switch in sorted(readme_switches(self.readme)):
            with self.subTest(switch=switch):
                self.assertRegex(text, r"(^\.B[IR]* |\s)%s" % re.escape(switch))
        for words in ("qpdf \\-\\-rotate=+90", "in the order", "skipped", "stop"):
            self.assertIn(words, self.manual)


class Install(unittest.TestCase):
    def test_tool_and_manual_under_the_prefix(self):
        prefix = tempfile.mkdtemp(prefix="orvane-install-")
        try:
            done = subprocess.run(["cmake", "--install", ARGS.build, "--prefix", prefix],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(done.returncode, 0, done.stdout)
            tool = os.path.join(prefix, "bin", ARGS.tool_name)
            manual = os.path.join(prefix, "share", "man", "man1", "OrvaneC.1")
            self.assertTrue(os.access(tool, os.X_OK), tool)
            self.assertEqual(read(manual), read(os.path.join(ARGS.source, "OrvaneC.1")))
            if not ARGS.tool_name.endswith(".exe"):
                usage = subprocess.run([tool], stdout=subprocess.PIPE)
                self.assertEqual(usage.returncode, 0)
                self.assertTrue(usage.stdout.startswith(b"*** OrvaneC"), usage.stdout)
                self.check_desktop_entry(prefix, tool)
        finally:
            shutil.rmtree(prefix, ignore_errors=True)

    def check_desktop_entry(self, prefix, tool):
        """The entry is valid and each of its commands turns the first page of a file as its name says."""
        entry = os.path.join(prefix, "share", "applications", "orvane-rotate.desktop")
        text = read(entry)
        self.assertEqual(text, read(os.path.join(ARGS.source, "desktop", "orvane-rotate.desktop")))
        if shutil.which("desktop-file-validate"):
            done = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual((done.returncode, done.stdout), (0, b""))
        else:
            self.skipTest("needs desktop-file-validate (desktop-file-utils)")
        groups = dict(re.findall(r"^\[([^\]]+)\]\n(.*?)(?=^\[|\Z)", text, re.M | re.S))
        self.assertIn("application/pdf;", groups["Desktop Entry"])
        actions = {"Rotate 90\u00b0 clockwise": 90, "Rotate 180\u00b0": 180, "Rotate 90\u00b0 counter-clockwise": 270}
        japanese = {90: "\u6642\u8a08\u56de\u308a\u306b90\u00b0\u56de\u8ee2", 180: "180\u00b0\u56de\u8ee2",
                    270: "\u53cd\u6642\u8a08\u56de\u308a\u306b90\u00b0\u56de\u8ee2"}
        seen = {}
        for group, body in groups.items():
            if not group.startswith("Desktop Action "):
                continue
            keys = dict(re.findall(r"^([^=\n]+)=(.*)$", body, re.M))
            angle = actions[keys["Name"]]
            self.assertEqual(keys["Name[ja]"], japanese[angle])
            folder = tempfile.mkdtemp(prefix="orvane-desktop-")
            try:
                source = os.path.join(folder, "scan 1.pdf")  # a name with a space, as file managers hand over
                shutil.copy(os.path.join(ARGS.source, "samples", "sample.pdf"), source)
                command = [tool if word == "OrvaneC" else source if word == "%f" else word
                           for word in keys["Exec"].split()]
                done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual(done.returncode, 0, done.stdout)
                info = subprocess.run(["pdfinfo", "-f", "1", "-l", "1", os.path.join(folder, "scan 1-r.pdf")],
                                      stdout=subprocess.PIPE, text=True).stdout
                seen[angle] = int(re.search(r"^Page +1 rot: +(\d+)", info, re.M).group(1))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        self.assertEqual(seen, {90: 90, 180: 180, 270: 270})


class SampleScript(unittest.TestCase):
    def test_builds_and_rotates_without_the_test_packages(self):
        copy = tempfile.mkdtemp(prefix="orvane-clean-")
        try:
            tree = os.path.join(copy, "orvane")
            shutil.copytree(ARGS.source, tree, symlinks=True, ignore=shutil.ignore_patterns("build", ".git"))
            env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="4")
            # a test that reached for either package would stop the configuration
            done = subprocess.run([os.path.join(tree, "scripts", "run-sample.sh"),
                                   "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"],
                                  cwd=copy, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=840)
            self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
            output = os.path.join(tree, "build", "sample", "sample-r.pdf")
            self.assertIn(b"Rotated: " + output.encode(), done.stdout)
            with open(output, "rb") as f:
                rotated = f.read()
            # pages 1 and 3 turned; page 2 keeps the 90 it had
            self.assertEqual((rotated.count(b"/Rotate 90"), rotated.count(b"/Rotate 180")), (3, 0))
        finally:
            shutil.rmtree(copy, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--tool-name", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
