#!/usr/bin/env python3
"""/u on every PDF of a folder, judged by mutool's text lines of the source:
  - every page that /u turns is turned the way the majority of mutool's
    characters on it asks for (mutool -F stext: each line's direction and
    writing mode);
  - no page that mutool reads upright (its majority) with more than 30
    characters is turned;
  - a file with pages to turn is written with status 0, and pdfinfo reads
    each page's rotation in the output as the report said;
  - the same for a copy of each file turned by /r90 (FILE@r90), where the
    pages with text are sideways and /u must bring them back;
  - the pages turned are the checked list (LIST: "file page old new" a line);
    a page turned but not listed, or listed but no longer turned, fails
    (--update-list rewrites the list instead).

    check_upright_corpus.py FOLDER --tool build/release/OrvaneC --list upright_pages.txt [--jobs 4]"""

import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mutool_lines  # noqa: E402

UPRIGHT_CHARACTERS = 30
TIMEOUT = 120


def report_rows(tool, folder, name):
    run = subprocess.run([tool, name, "/u", "/l", "/us"], capture_output=True, timeout=TIMEOUT, cwd=folder)
    rows = {}
    for line in run.stdout.decode("latin-1").splitlines():
        words = line.split()
        if len(words) == 6 and words[0].isdigit() and words[1] != "-":
            rows[int(words[0])] = (int(words[1]), int(words[3]), words[4], words[5])
    return run.returncode, rows


def rotations(path):
    run = subprocess.run(["pdfinfo", "-f", "1", "-l", "99999", path], capture_output=True, text=True,
                         timeout=TIMEOUT)
    return {int(m.group(1)): int(m.group(2)) % 360 for m in re.finditer(r"Page\s+(\d+) rot:\s+(-?\d+)", run.stdout)}


def check_copy(tool, folder, name, label):
    """(turned pages as list lines, faults) of the file name in folder, listed as label."""
    faults, turned = [], []
    try:
        status, rows = report_rows(tool, folder, name)
    except subprocess.TimeoutExpired:
        return [], [f"{label}: /u /l hangs"]
    if status not in (0, 6, 8, 10):
        return [], [f"{label}: /u /l ended with {status}"]
    changes = {page: row for page, row in rows.items() if row[0] % 360 != row[1] % 360}
    if not changes:
        return [], []
    try:
        lines = mutool_lines.page_lines(os.path.join(folder, name), TIMEOUT)
    except subprocess.TimeoutExpired:
        lines = {}
    for page, (old, new, direction, share) in sorted(changes.items()):
        turned.append(f"{label} {page} {old} {new}")
        turn, _, characters = mutool_lines.majority(lines.get(page, []))
        if turn is None:
            faults.append(f"{label} page {page}: turned {old} to {new} ({direction} {share}), mutool reads no text")
        elif turn == 0 and characters > UPRIGHT_CHARACTERS:
            faults.append(f"{label} page {page}: turned {old} to {new}, mutool reads {characters} characters upright")
        elif (old + turn) % 360 != new % 360:
            faults.append(f"{label} page {page}: turned {old} to {new}, mutool's lines ask for {(old + turn) % 360}")
    run = subprocess.run([tool, name, "out.pdf", "/u"], capture_output=True, timeout=TIMEOUT, cwd=folder)
    if run.returncode != 0:
        faults.append(f"{label}: /u ended with {run.returncode}")
    else:
        shown = rotations(os.path.join(folder, "out.pdf"))
        for page, (old, new, _, _) in changes.items():
            if shown.get(page) != new % 360:
                faults.append(f"{label} page {page}: pdfinfo reads {shown.get(page)} in the output, not {new}")
    return turned, faults


def check_file(tool, corpus, relative):
    """The file as it is, and a copy turned by /r90 (listed as FILE@r90), whose
    text pages /u must bring back where mutool's lines say."""
    with tempfile.TemporaryDirectory(prefix="orvane-upright-") as folder:
        shutil.copyfile(os.path.join(corpus, relative), os.path.join(folder, "source.pdf"))
        turned, faults = check_copy(tool, folder, "source.pdf", relative)
        run = subprocess.run([tool, "source.pdf", "turned.pdf", "/r90"], capture_output=True, timeout=TIMEOUT,
                             cwd=folder)
        if run.returncode == 0:
            more_turned, more_faults = check_copy(tool, folder, "turned.pdf", relative + "@r90")
            turned += more_turned
            faults += more_faults
    return turned, faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--update-list", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    corpus = os.path.abspath(args.folder)
    files = sorted(os.path.relpath(p, corpus) for p in glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True))
    turned, faults = [], []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for file_turned, file_faults in pool.map(lambda f: check_file(tool, corpus, f), files):
            turned += file_turned
            faults += file_faults
    turned.sort()
    header = "# Pages of the corpus that /u turns: file, page, rotation before and after.\n"
    if args.update_list:
        with open(args.list, "w") as f:
            f.write(header + "".join(line + "\n" for line in turned))
    else:
        with open(args.list) as f:
            listed = sorted(line.strip() for line in f if line.strip() and not line.startswith("#"))
        for line in sorted(set(turned) - set(listed)):
            faults.append(f"turned but not listed (add to the list): {line}")
        for line in sorted(set(listed) - set(turned)):
            faults.append(f"listed but not turned: {line}")
    for fault in faults:
        print(fault)
    print(f"{len(files)} files, {len(turned)} pages turned; {len(files) - len(faults)} passed, {len(faults)} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
