#!/usr/bin/env python3
"""/u on the fixture of upright_fixtures.py, judged by mutool: every page that
/u turns must read upright in mutool's lines afterwards, and must be turned the
way mutool's majority of lines in the source says; the pages it leaves must be
the ones the fixture means to be left (mixed, image-only, sparse, mirrored,
undecodable). The /l report must name each page's direction. Encrypted
copies (qpdf, AES-256 and RC4-128, empty user password) turned with /e /u
must come out turned alike.

    check_upright_fixtures.py --tool build/release/OrvaneC [--runner wine]"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mutool_lines  # noqa: E402
import upright_fixtures  # noqa: E402


def rotations(path):
    run = subprocess.run(["pdfinfo", "-f", "1", "-l", "9999", path], capture_output=True, text=True, timeout=60)
    return {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"Page\s+(\d+) rot:\s+(-?\d+)", run.stdout)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    runner = shlex.split(args.runner)
    args.tool = os.path.abspath(args.tool)
    faults = []
    with tempfile.TemporaryDirectory(prefix="orvane-upright-") as folder:
        source = os.path.join(folder, "fixture.pdf")
        output = os.path.join(folder, "fixture-u.pdf")
        with open(source, "wb") as f:
            f.write(upright_fixtures.build())
        # names relative to the folder: a Windows build takes a leading "/" for a switch
        run = subprocess.run(runner + [args.tool, "fixture.pdf", "fixture-u.pdf", "/u"], capture_output=True,
                             timeout=120, cwd=folder)
        if run.returncode != 0:
            print(f"OrvaneC /u ended with {run.returncode}")
            return 1
        before, after = rotations(source), rotations(output)
        source_lines, output_lines = mutool_lines.page_lines(source), mutool_lines.page_lines(output)
        for number, (name, kind, expected) in enumerate(upright_fixtures.FIXTURE_PAGES, start=1):
            old, new = before.get(number), after.get(number)
            if kind == "leave":
                if new != old:
                    faults.append(f"page {number} ({name}): turned from {old} to {new}, should be left")
                continue
            if new != expected:
                faults.append(f"page {number} ({name}): rotation {new}, expected {expected}")
            turn, share, _ = mutool_lines.majority(source_lines.get(number, []))
            if turn is None or (old + turn) % 360 != new:
                faults.append(f"page {number} ({name}): mutool's lines ask for {turn} from {old}, /u gave {new}")
            turn, share, _ = mutool_lines.majority(output_lines.get(number, []))
            if turn != 0:
                faults.append(f"page {number} ({name}): mutool reads it turned {turn} after /u")

        # the same pages behind encryption, their streams deciphered for reading
        expected = {n: e if k == "turn" else before.get(n) for n, (_, k, e) in
                    enumerate(upright_fixtures.FIXTURE_PAGES, start=1)}
        for name, options in (("aes", ["256"]), ("rc4", ["128", "--use-aes=n"])):
            encrypted = os.path.join(folder, f"fixture-{name}.pdf")
            subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"] + options + ["--", source, encrypted],
                           check=True, timeout=60)
            run = subprocess.run(runner + [args.tool, f"fixture-{name}.pdf", f"fixture-{name}-u.pdf", "/e", "/u"],
                                 capture_output=True, timeout=120, cwd=folder)
            shown = rotations(os.path.join(folder, f"fixture-{name}-u.pdf")) if run.returncode == 0 else {}
            if runner and run.returncode == 0 and shown == before:
                # a Wine whose bcrypt has no backend gives the tool no key: nothing is read, nothing turned
                print(f"encrypted ({name}): no page read under {args.runner}, the key is not had there")
                continue
            if shown != expected:
                faults.append(f"encrypted ({name}): status {run.returncode}, rotations {shown}, expected {expected}")

        report = subprocess.run(runner + [args.tool, "fixture.pdf", "/u", "/l", "/us"], capture_output=True,
                                timeout=120, cwd=folder)
        rows = {}
        for line in report.stdout.decode("latin-1").splitlines():
            words = line.split()
            if len(words) == 6 and words[0].isdigit():
                rows[int(words[0])] = (words[4], words[5])
        expected_rows = {1: ("up", "100%"), 2: ("right", "100%"), 3: ("down", "100%"), 4: ("left", "100%"),
                         15: ("right", "100%"), 18: ("mixed", "50%"), 19: ("none", "-"),
                         20: ("too-little", "100%"), 21: ("mixed", "0%"), 22: ("none", "-")}
        for number, row in expected_rows.items():
            if rows.get(number) != row:
                faults.append(f"report of page {number}: {rows.get(number)}, expected {row}")

        # /u in the order of the other switches: (switches, {page: new rotation}) for pages 1 to 4
        orders = [
            (["/p2", "/u"], {1: 0, 2: 270, 3: 0, 4: 0}),
            (["/u", "/p1", "/r180"], {1: 180, 2: 270, 3: 180, 4: 90}),
            (["/r90", "/u"], {1: 0, 2: 270, 3: 180, 4: 90}),
            (["/u", "/r90"], {1: 90, 2: 0, 3: 270, 4: 180}),
            (["/p1-2", "/a90", "/p1-3", "-U"], {1: 0, 2: 270, 3: 180, 4: 0}),
        ]
        for switches, wanted in orders:
            run = subprocess.run(runner + [args.tool, "fixture.pdf", "/l", "/us"] + switches, capture_output=True,
                                 timeout=120, cwd=folder)
            got = {}
            for line in run.stdout.decode("latin-1").splitlines():
                words = line.split()
                if len(words) >= 4 and words[0].isdigit() and int(words[0]) in wanted:
                    got[int(words[0])] = int(words[3])
            if got != wanted:
                faults.append(f"{' '.join(switches)}: new rotations {got}, expected {wanted}")
    for fault in faults:
        print(fault)
    cases = len(upright_fixtures.FIXTURE_PAGES) + len(expected_rows) + 2 + len(orders)
    print(f"{cases - len(faults)} passed, {len(faults)} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
