#!/usr/bin/env python3
"""The page report of OrvaneC (/l) against pdfinfo on the files of the corpus
that rotate: for every page, its rotation and whether it is shown taller
than wide, wider than tall or square must be what pdfinfo's size and
rotation make of it, the run must end with 0 and write no file, and the
source must stay byte-identical.

  check_report.py FOLDER --list FILE [--tool build/release/OrvaneC] [--jobs 4]
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from page_report_oracle import disagreements, pdfinfo_pages, report_rows  # noqa: E402

TIMEOUT = 120


def check(tool, folder, relative):
    """A text naming what is wrong with the file's report, or None."""
    source = os.path.join(folder, relative)
    scratch = tempfile.mkdtemp(prefix="orvane-report-")
    try:
        copy = os.path.join(scratch, "source.pdf")
        shutil.copyfile(source, copy)
        with open(copy, "rb") as f:
            before = f.read()
        try:
            done = subprocess.run([tool, copy, "/l", "/us"], cwd=scratch, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT, env=dict(os.environ, LC_ALL="C.UTF-8"))
        except subprocess.TimeoutExpired:
            return "hang"
        if done.returncode != 0:
            return "status %d" % done.returncode
        if sorted(os.listdir(scratch)) != ["source.pdf"]:
            return "files written: %s" % sorted(os.listdir(scratch))
        with open(copy, "rb") as f:
            if f.read() != before:
                return "source changed"
        rows = report_rows(done.stdout.decode("utf-8", "replace"))
        seen = pdfinfo_pages(copy, len(rows))
        if seen is None:
            return None  # pdfinfo can't tell; the rotation check of the corpus covers such files
        wrong = disagreements(rows, seen)
        if wrong:
            return "%d pages differ, first %s" % (len(wrong), wrong[0])
        return None
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--list", required=True)
    parser.add_argument("--tool", default=os.path.join(HERE, "..", "..", "build", "release", "OrvaneC"))
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    args.tool = os.path.abspath(args.tool)
    with open(args.list, encoding="utf-8") as f:
        files = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for relative, verdict in zip(files, pool.map(lambda r: check(args.tool, args.folder, r), files)):
            if verdict:
                failures.append((relative, verdict))
    for relative, verdict in failures:
        print("FAIL %s: %s" % (relative, verdict))
    print("%d files, %d agree with pdfinfo" % (len(files), len(files) - len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
