#!/usr/bin/env python3
"""The differential check must notice each kind of fault: run it with stand-in
tools that misbehave in one way each, on a folder of small generated files."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(HERE, "check_corpus.py")
GENERATOR = os.path.join(PROJECT, "bench", "generate_pdf.py")

# Every stand-in is called as: tool source.pdf out.pdf /p1,3- /r90 (cwd = scratch folder).
ROTATE = """
import subprocess, sys
pages = int(subprocess.run(["qpdf", "--show-npages", sys.argv[1]], capture_output=True).stdout)
subprocess.run(["qpdf", "--compress-streams=n", "--rotate=%s:%s" % (ANGLE, "1,3-z" if pages >= 3 else "1"),
                sys.argv[1], sys.argv[2]])
"""
STAND_INS = [
    # (name, script body, outcome expected in the table, exit code expected of the checker)
    ("correct", "ANGLE = '+90'" + ROTATE, "| ok | 3 |", 0),
    ("wrong angle", "ANGLE = '+180'" + ROTATE, "| wrong rotation | 3 |", 1),
    ("crash", "import os, signal; os.kill(os.getpid(), signal.SIGSEGV)", "| crash | 3 |", 1),
    ("hang", "import time; time.sleep(30)", "| hang | 3 |", 1),
    ("sanitizer", "import sys; sys.stderr.write('==1==ERROR: AddressSanitizer: heap-buffer-overflow\\n'); sys.exit(10)",
     "| sanitizer | 3 |", 1),
    ("writes source", "open('source.pdf', 'ab').write(b'%junk\\n')", "| source changed | 3 |", 1),
    ("refuses", "import sys; sys.exit(6)", "| refused 6 (encrypted) | 3 |", 0),
    ("bad status", "import sys; sys.exit(9)", "| unexpected status | 3 |", 1),
    ("truncates output", "import shutil, sys; data = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(data[:len(data) // 2])",
     "| invalid output | 3 |", 1),
    ("draws differently", "ANGLE = '+90'" + ROTATE + """
data = open(sys.argv[2], 'rb').read().replace(b'(Page 1)', b'(Page X)')
open(sys.argv[2], 'wb').write(data)
""", "| different rendering |", 1),
]
# (name, script body, listed files, text expected in the output, exit code expected)
LISTED = [
    ("list met", "ANGLE = '+90'" + ROTATE, ["plain.pdf", "nested/tree.PDF", "one-page.pdf"], "| ok | 3 |", 0),
    ("listed file refused", "import sys; sys.exit(10)", ["plain.pdf"], "listed file no longer rotates: plain.pdf", 1),
    ("file not listed", "ANGLE = '+90'" + ROTATE, ["plain.pdf", "nested/tree.PDF"],
     "add to the list (rotates now): one-page.pdf", 1),
    ("listed file gone", "ANGLE = '+90'" + ROTATE, ["plain.pdf", "nested/tree.PDF", "one-page.pdf", "gone.pdf"],
     "listed file missing from the folder: gone.pdf", 1),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        corpus = os.path.join(folder, "corpus")
        os.makedirs(os.path.join(corpus, "nested"))
        for name, options in (("plain.pdf", []), ("nested/tree.PDF", ["--tree-fanout", "2", "--inherit-rotate"]),
                              ("one-page.pdf", ["--pages", "1"])):
            pages = [] if "--pages" in options else ["--pages", "5"]
            subprocess.run([sys.executable, GENERATOR, os.path.join(corpus, name)] + pages + options,
                           check=True, stdout=subprocess.DEVNULL)
        cases = [(name, body, None, expected, code) for name, body, expected, code in STAND_INS] + LISTED
        for name, body, listed, expected, expected_code in cases:
            tool = os.path.join(folder, "tool")
            with open(tool, "w") as handle:
                handle.write("#!%s\n%s\n" % (sys.executable, body))
            os.chmod(tool, 0o755)
            options = []
            if listed is not None:
                options = ["--list", os.path.join(folder, "list.txt")]
                with open(options[1], "w") as handle:
                    handle.write("# rotating files\n" + "".join(path + "\n" for path in listed))
            done = subprocess.run([sys.executable, CHECKER, corpus, "--tool", tool, "--timeout", "3"] + options,
                                  capture_output=True, text=True)
            if expected not in done.stdout or done.returncode != expected_code:
                failures.append("%s: exit %d, wanted %r and exit %d in:\n%s%s"
                                % (name, done.returncode, expected, expected_code, done.stdout, done.stderr))
    for failure in failures:
        print(failure)
    total = len(STAND_INS) + len(LISTED)
    print("%d of %d stand-ins classified as expected" % (total - len(failures), total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
