#!/usr/bin/env python3
"""Rotate every PDF of a folder with OrvaneC and check the outputs with qpdf and poppler.

For each file (found recursively) a copy in a scratch folder is rotated with
`OrvaneC source.pdf out.pdf /p1,3- /r90`, and qpdf makes the reference with
`qpdf --rotate=+90:1,3-z`. An output with status 0 must
  - pass `qpdf --check` no worse than the source or qpdf's output,
  - hold the pages qpdf counts in the source (where qpdf reaches none, at
    most the pages pdfinfo counts there, turned from the source's rotations),
  - give every page the rotation that qpdf's output gives it (pdfinfo),
  - render its first two pages like qpdf's output (pdftoppm -r 20), unless the
    renderer draws qpdf's output differently twice,
and the source copy must be byte-identical afterwards.

Fails (exit code 1) on a crash, a hang, a sanitizer report, a changed source,
an unexpected status or a wrong output; refusals with 6, 8 or 10 are counted
and listed with qpdf's verdict on the same file. The repair column lists every
file that qpdf rotates only with warnings (a damaged file qpdf repairs): does
OrvaneC rotate it, and does its output render as qpdf's does.

With --list FILE (one path relative to FOLDER a line: the files that rotate
with status 0), a listed file that is refused or comes out wrong fails the
check, and so does a file that rotates but is not listed yet ("add to the
list"; --update-list rewrites the list instead), or a listed file the folder
no longer holds.

Every file refused as encrypted (6) is rotated once more with /e and checked
the same way (qpdf and poppler read encrypted files that open without a
password); --encrypted-list FILE holds those that rotate so, and is checked
and updated like --list.

  check_corpus.py [FOLDER] [--tool build/release/OrvaneC] [--jobs 2] [--list FILE [--update-list]]
                  [--encrypted-list FILE]
"""

import argparse
import concurrent.futures
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_CORPUS = os.path.join(PROJECT, "..", "shared", "corpus")
ORACLE_TIMEOUT = 120
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error")
REFUSALS = {6: "refused 6 (encrypted)", 8: "refused 8 (can't read)", 10: "refused 10 (error)"}
FAILING = ("crash", "hang", "sanitizer", "source changed", "unexpected status",
           "invalid output", "wrong rotation", "wrong page count", "different rendering", "no output")
# qpdf --check: 0 clean, 3 warnings, 2 errors; anything else (a timeout) is worst
CHECK_SEVERITY = {0: 0, 3: 1, 2: 2}


class Result:
    def __init__(self, path):
        self.path = path
        self.outcome = "ok"
        self.status = None
        self.detail = ""
        self.qpdf_verdict = ""
        self.render_skipped = False


def run(command, timeout, cwd=None, env=None):
    """(exit code or None on timeout, stdout, stderr) with bytes decoded leniently."""
    try:
        done = subprocess.run(command, cwd=cwd, env=env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except subprocess.TimeoutExpired:
        return None, "", ""
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for chunk in iter(lambda: handle.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def page_count(path):
    """(pages, None) or (None, why neither qpdf nor pdfinfo can count them)."""
    code, out, err = run(["qpdf", "--show-npages", path], ORACLE_TIMEOUT)
    if code in (0, 3) and out.strip().isdigit():
        return int(out.strip()), None
    why = last_line(err or out, path) or "qpdf --show-npages fails"
    code, out, _ = run(["pdfinfo", path], ORACLE_TIMEOUT)
    match = re.search(r"^Pages:\s+(\d+)", out, re.M) if code == 0 else None
    return (int(match.group(1)), None) if match else (None, why)


def poppler_pages(path):
    """The pages pdfinfo counts, 0 when it can't."""
    code, out, _ = run(["pdfinfo", path], ORACLE_TIMEOUT)
    match = re.search(r"^Pages:\s+(\d+)", out, re.M) if code == 0 else None
    return int(match.group(1)) if match else 0


def last_line(text, path):
    """qpdf's last message, without the scratch path in it."""
    lines = [line for line in text.strip().splitlines() if line.strip()]
    if not lines:
        return ""
    return lines[-1].replace(path + ": ", "").replace(path, "file")[:160]


def rotations(path, pages):
    """Page number -> rotation as pdfinfo reads it, or None when pdfinfo fails."""
    code, out, _ = run(["pdfinfo", "-f", "1", "-l", str(max(pages, 1)), path], ORACLE_TIMEOUT)
    if code != 0:
        return None
    return {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"^Page\s+(\d+) rot:\s+(-?\d+)", out, re.M)}


def check_severity(path):
    code, out, err = run(["qpdf", "--check", path], ORACLE_TIMEOUT)
    text = (out or "") + (err or "")
    flagged = [line for line in text.splitlines() if "WARNING" in line or "ERROR" in line or "error" in line]
    return CHECK_SEVERITY.get(code, 3), flagged[0] if flagged else text


def render(path, folder, prefix):
    """The PPM bytes of pages 1 and 2 at 20 dpi, or None when pdftoppm fails."""
    root = os.path.join(folder, prefix)
    code, _, _ = run(["pdftoppm", "-r", "20", "-f", "1", "-l", "2", path, root], ORACLE_TIMEOUT)
    if code != 0:
        return None
    images = []
    for image in sorted(glob.glob(root + "-*.ppm")):
        with open(image, "rb") as handle:
            images.append(handle.read())
        os.remove(image)
    return images


def qpdf_page_range(pages):
    """The pages /p1,3- chooses, written for qpdf."""
    return "1,3-z" if pages >= 3 else "1"


def check_file(path, tool, scratch_root, timeout, env, switches=()):
    result = Result(path)
    folder = tempfile.mkdtemp(dir=scratch_root)
    try:
        check_one(result, path, tool, folder, timeout, env, switches)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return result


def qpdf_reference(source, folder, pages, why):
    """Path of qpdf's rotated output, or None; and qpdf's verdict as text."""
    reference = os.path.join(folder, "reference.pdf")
    if pages is None:
        return None, "qpdf fails: " + why
    code, out, err = run(["qpdf", "--rotate=+90:" + qpdf_page_range(pages), source, reference], ORACLE_TIMEOUT)
    if code is None:
        return None, "qpdf timed out"
    if code in (0, 3) and os.path.exists(reference):
        return reference, "qpdf rotates it" + (" with warnings" if code == 3 else "")
    return None, "qpdf fails: " + (last_line(err or out, source) or "exit %d" % code)


def check_one(result, path, tool, folder, timeout, env, switches):
    source = os.path.join(folder, "source.pdf")
    output = os.path.join(folder, "out.pdf")
    shutil.copyfile(path, source)
    before = sha256(source)
    started = time.monotonic()
    code, _, err = run([tool, "source.pdf", "out.pdf"] + list(switches) + ["/p1,3-", "/r90"], timeout, cwd=folder,
                       env=env)
    result.status = code
    if code is None:
        result.outcome, result.detail = "hang", "killed after %d s" % timeout
        return
    if any(mark in err for mark in SANITIZER_MARKS):
        result.outcome = "sanitizer"
        result.detail = next(line for line in err.splitlines() if any(m in line for m in SANITIZER_MARKS))[:200]
        return
    if code < 0:
        result.outcome, result.detail = "crash", "signal %d" % -code
        return
    if sha256(source) != before:
        result.outcome = "source changed"
        return
    pages, why = page_count(source)
    reference, result.qpdf_verdict = qpdf_reference(source, folder, pages, why)
    if code in REFUSALS:
        result.outcome = REFUSALS[code]
        return
    if code != 0:
        result.outcome, result.detail = "unexpected status", "status %d" % code
        return
    if not os.path.exists(output):
        result.outcome = "no output"
        return
    compare_output(result, source, output, reference, pages, folder)
    result.detail = result.detail or "%.1f s" % (time.monotonic() - started)


def compare_output(result, source, output, reference, pages, folder):
    severity, message = check_severity(output)
    baseline = [check_severity(source)[0]]
    if reference:
        baseline.append(check_severity(reference)[0])
    if severity > max(baseline):
        result.outcome = "invalid output"
        result.detail = "qpdf --check: " + (last_line(message, output) or "fails")
        return
    out_pages, _ = page_count(output)
    if pages is not None and out_pages != pages:
        # qpdf reaches no page of the source where a repair found some: poppler must see as many there,
        # and its rotations of the source are the reference
        if not (pages == 0 and out_pages and out_pages <= poppler_pages(source)):
            result.outcome, result.detail = "wrong page count", "%s pages, source has %d" % (out_pages, pages)
            return
        pages, reference = out_pages, None
        result.render_skipped = True
    if pages is None:
        return
    expected = rotations(reference, pages) if reference else None
    if expected is None:
        # no reference from qpdf: the source's rotations, turned on the chosen pages
        read = rotations(source, pages)
        if read is not None:
            expected = {k: (v + (90 if k == 1 or k >= 3 else 0)) % 360 for k, v in read.items()}
    actual = rotations(output, pages)
    if expected is not None:
        if actual is None:
            result.outcome, result.detail = "wrong rotation", "pdfinfo can't read the output"
            return
        wrong = [k for k in sorted(expected) if actual.get(k) != expected[k]]
        if wrong:
            k = wrong[0]
            result.outcome = "wrong rotation"
            result.detail = "%d page(s), first page %d: %s, qpdf %s" % (len(wrong), k, actual.get(k), expected[k])
            return
    if not reference:
        return
    first = render(reference, folder, "ref1")
    second = render(reference, folder, "ref2")
    if first is None or first != second:
        result.render_skipped = True
        return
    mine = render(output, folder, "out")
    if mine != first:
        result.outcome = "different rendering"
        result.detail = "pdftoppm draws pages 1-2 differently from qpdf's output"


def outcome_table(results, seconds):
    counts = {}
    for result in results:
        counts[result.outcome] = counts.get(result.outcome, 0) + 1
    skipped = sum(1 for r in results if r.outcome == "ok" and r.render_skipped)
    lines = ["%d files in %.0f s" % (len(results), seconds), "",
             "| Outcome | Files |", "|---|---|"]
    order = ["ok"] + list(REFUSALS.values()) + list(FAILING)
    for outcome in order + sorted(set(counts) - set(order)):
        if outcome in counts:
            label = outcome + (" (rendering not comparable for %d)" % skipped if outcome == "ok" and skipped else "")
            lines.append("| %s | %d |" % (label, counts[outcome]))
    unrendered = sorted(r.path for r in results if r.outcome == "ok" and r.render_skipped)
    if unrendered:
        lines += ["", "Rendering not compared (pdftoppm draws qpdf's output differently twice, or not at all): "
                  + ", ".join(unrendered)]
    lines += repair_column(results)
    others = [r for r in results if r.outcome != "ok"]
    if others:
        lines += ["", "| File | Outcome | Detail | qpdf |", "|---|---|---|---|"]
        for result in sorted(others, key=lambda r: (r.outcome, r.path)):
            lines.append("| %s | %s | %s | %s |" % (result.path, result.outcome, result.detail, result.qpdf_verdict))
    return lines


def repair_column(results):
    """The files qpdf rotates only with warnings, and what OrvaneC makes of them."""
    repaired = sorted((r for r in results if r.qpdf_verdict == "qpdf rotates it with warnings"), key=lambda r: r.path)
    if not repaired:
        return []
    rotated = [r for r in repaired if r.outcome == "ok"]
    same = [r for r in rotated if not r.render_skipped]
    lines = ["", "Repair: qpdf rotates %d files only with warnings; OrvaneC rotates %d of them, %d rendering as "
             "qpdf's output does" % (len(repaired), len(rotated), len(same)), "",
             "| File | OrvaneC | Rendering |", "|---|---|---|"]
    for result in repaired:
        if result.outcome != "ok":
            rendering = "-"
        else:
            rendering = "not comparable" if result.render_skipped else "as qpdf's"
        lines.append("| %s | %s | %s |" % (result.path, result.outcome, rendering))
    return lines


def read_list(path):
    if not os.path.exists(path):
        return []
    with open(path) as handle:
        return [line.strip() for line in handle if line.strip() and not line.startswith("#")]


def list_verdicts(results, listed):
    """Lines naming every listed file that no longer rotates (or is gone) and
    every file that rotates but is not listed."""
    by_path = {r.path: r for r in results}
    lines = []
    for path in listed:
        result = by_path.get(path)
        if result is None:
            lines.append("listed file missing from the folder: %s" % path)
        elif result.outcome != "ok":
            lines.append("listed file no longer rotates: %s (%s)" % (path, result.outcome))
    known = set(listed)
    for result in sorted(results, key=lambda r: r.path):
        if result.outcome == "ok" and result.path not in known:
            lines.append("add to the list (rotates now): %s" % result.path)
    return lines


def write_list(path, results, what="rotate"):
    with open(path, "w") as handle:
        handle.write("# Files of the corpus that %s with status 0; the corpus check fails when one does not.\n" % what)
        for result in sorted(results, key=lambda r: r.path):
            if result.outcome == "ok":
                handle.write(result.path + "\n")


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?", default=DEFAULT_CORPUS, help="folder of PDF files (default ../shared/corpus)")
    parser.add_argument("--tool", default=os.path.join(PROJECT, "build", "release", "OrvaneC"),
                        help="OrvaneC to check (default build/release/OrvaneC)")
    parser.add_argument("--jobs", type=int, default=2, help="files checked at once (default 2)")
    parser.add_argument("--timeout", type=int, default=60, help="seconds before a tool run counts as a hang")
    parser.add_argument("--list", help="the files that must rotate with status 0, one path relative to FOLDER a line")
    parser.add_argument("--update-list", action="store_true",
                        help="rewrite --list and --encrypted-list from this run instead of checking them")
    parser.add_argument("--encrypted-list", help="the encrypted files that must rotate with /e, as --list")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    tool = os.path.abspath(args.tool)
    if not os.access(tool, os.X_OK):
        print("no executable OrvaneC at %s" % tool, file=sys.stderr)
        return 2
    folder = os.path.abspath(args.folder)
    paths = sorted(p for p in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                   if p.lower().endswith(".pdf") and os.path.isfile(p))
    if not paths:
        print("no PDF files under %s" % folder, file=sys.stderr)
        return 2
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="orvane-corpus-", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda p: check_file(p, tool, scratch, args.timeout, env), paths))
            encrypted = [r.path for r in results if r.status == 6]
            kept = list(pool.map(lambda p: check_file(p, tool, scratch, args.timeout, env, ["/e"]), encrypted))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for result in results + kept:
        result.path = os.path.relpath(result.path, folder)
    print("\n".join(outcome_table(results, time.monotonic() - started)))
    print("\nThe encrypted files once more with /e:")
    print("\n".join(outcome_table(kept, time.monotonic() - started)))
    failed = any(r.outcome in FAILING for r in results + kept)
    for listing, checked, what in ((args.list, results, "rotate"), (args.encrypted_list, kept, "rotate with /e")):
        if listing and args.update_list:
            write_list(listing, checked, what)
            print("\nlist written: %s" % listing)
        elif listing:
            verdicts = list_verdicts(checked, read_list(listing))
            if verdicts:
                print("\nThe list of files that %s (%s) is not met:" % (what, listing))
                print("\n".join(verdicts))
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
