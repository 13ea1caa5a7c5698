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
import shlex
import subprocess
import sys
import tempfile


def qpdf_pages(qpdf, path):
    run = subprocess.run([qpdf, "--show-pages", path], capture_output=True, text=True, errors="replace", timeout=120)
    if run.returncode != 0 or "WARNING" in run.stderr or "WARNING" in run.stdout:
        return None
    return [int(m.group(1)) for m in re.finditer(r"^page \d+: (\d+) \d+ R", run.stdout, re.M)]


def probe(tool, path, runner=()):
    run = subprocess.run([*runner, tool, path], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        return ("crash", run.returncode, run.stderr[-400:])
    lines = run.stdout.split()
    return ("ok", lines)


def check(args, path):
    expected = qpdf_pages(args.qpdf, path)
    result = probe(args.tool, path, args.runner)
    name = os.path.relpath(path, args.corpus)
    if result[0] == "crash":
        return name, "fault", f"probe exited {result[1]}: {result[2]}"
    lines = result[1]
    if len(lines) < 2:
        return name, "fault", "probe printed nothing"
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


def oversize_refused(args):
    """A 32-bit build must refuse a source beyond what it can address, not wrap."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "huge.pdf")
        with open(path, "wb") as f:
            f.truncate((4 << 30) + 4096)  # sparse: costs no disk; a wrapped length would be 4096
        result = probe(args.tool, path, args.runner)
    if result[0] != "ok" or result[1][:2] != ["load", "10"]:
        return [f"4 GiB source: expected 'load 10', got {result}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--qpdf", default="qpdf")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--runner", default="", help="command that runs the probe, e.g. wine")
    parser.add_argument("--only", default="", help="comma-separated subfolders of the corpus to read")
    parser.add_argument("--oversize", action="store_true", help="also require a source beyond 4 GiB to be refused")
    args = parser.parse_args()
    args.runner = shlex.split(args.runner)
    folders = [os.path.join(args.corpus, f) for f in args.only.split(",")] if args.only else [args.corpus]
    files = sorted(os.path.join(root, f) for folder in folders for root, _, names in os.walk(folder) for f in names
                   if f.lower().endswith(".pdf"))
    tally = {}
    faults = oversize_refused(args) if args.oversize else []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, verdict, detail in pool.map(lambda p: check(args, p), files):
            tally[verdict] = tally.get(verdict, 0) + 1
            if verdict == "fault":
                faults.append(f"{name}: {detail}")
    for line in faults:
        print("FAULT", line)
    if args.oversize:
        tally["oversize"] = 1
    print(" ".join(f"{k}={v}" for k, v in sorted(tally.items())))
    same = tally.get("same", 0)
    passed = sum(v for k, v in tally.items() if k != "fault") - (1 if args.oversize and faults else 0)
    print(f"reader: {passed} passed, {len(faults)} failed")
    return 1 if faults or not same else 0


if __name__ == "__main__":
    sys.exit(main())
