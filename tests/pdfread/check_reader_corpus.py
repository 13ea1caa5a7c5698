#!/usr/bin/env python3
"""Reads every corpus file with read_probe and compares the page list with qpdf's.

A file counts as readable when qpdf lists its pages without a warning. For
such a file the reader must either list the same page objects in the same
order, or fail its cross-reference read (the pipeline then rebuilds it);
failing the page walk after a successful read, or listing other pages, is a
fault. Files qpdf warns about are only required not to crash the probe.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys


def qpdf_pages(qpdf, path):
    run = subprocess.run([qpdf, "--show-pages", path], capture_output=True, text=True, errors="replace", timeout=120)
    if run.returncode != 0 or "WARNING" in run.stderr or "WARNING" in run.stdout:
        return None
    return [int(m.group(1)) for m in re.finditer(r"^page \d+: (\d+) \d+ R", run.stdout, re.M)]


def probe(tool, path):
    run = subprocess.run([tool, path], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        return ("crash", run.returncode, run.stderr[-400:])
    lines = run.stdout.split()
    return ("ok", lines)


def check(args, path):
    expected = qpdf_pages(args.qpdf, path)
    result = probe(args.tool, path)
    name = os.path.relpath(path, args.corpus)
    if result[0] == "crash":
        return name, "fault", f"probe exited {result[1]}: {result[2]}"
    lines = result[1]
    if expected is None:
        return name, "unreadable", " ".join(lines[:4])
    if lines[0] == "xref" and lines[1] == "-1000":
        return name, "encrypted", ""
    if lines[0] == "xref" and lines[1] != "0":
        return name, "rebuild", f"xref {lines[1]}"
    if lines[2] == "walk":
        return name, "fault", f"walk failed with {lines[3]} where qpdf lists {len(expected)} pages"
    pages = [int(x) for x in lines[4:]]
    if pages != expected:
        return name, "fault", f"pages {pages[:8]}... where qpdf lists {expected[:8]}..."
    return name, "same", ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--qpdf", default="qpdf")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    files = sorted(os.path.join(root, f) for root, _, names in os.walk(args.corpus) for f in names
                   if f.lower().endswith(".pdf"))
    tally = {}
    faults = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, verdict, detail in pool.map(lambda p: check(args, p), files):
            tally[verdict] = tally.get(verdict, 0) + 1
            if verdict == "fault":
                faults.append(f"{name}: {detail}")
    for line in faults:
        print("FAULT", line)
    print(" ".join(f"{k}={v}" for k, v in sorted(tally.items())))
    same = tally.get("same", 0)
    print(f"reader: {same + tally.get('rebuild', 0) + tally.get('encrypted', 0) + tally.get('unreadable', 0)} passed, {len(faults)} failed")
    return 1 if faults or not same else 0


if __name__ == "__main__":
    sys.exit(main())
