#!/usr/bin/env python3
"""Time OrvaneC against cp and qpdf on generated PDF files.

For every case the runner generates a file in a scratch folder, then times
`cp`, `OrvaneC src out /r90` and `qpdf --rotate=+90 src out` alternately,
round after round, and reports medians, the medians of the per-round ratios,
peak memory (maximum resident set, as `/usr/bin/time -v` reports it) and the
figures the tool is held to, each marked met or missed.

  run_bench.py                 full run, 5 rounds, about 10 minutes
  run_bench.py --quick         one round on small files (what CI runs)
  run_bench.py --cases main,modern --runs 3

Nothing about time is asserted: the exit code is non-zero only when a
command fails (a tool status other than 0), when a checked output is wrong
(--verify, always on with --quick: page rotations as qpdf's output has them,
qpdf --check no worse than the source), or the runner itself breaks.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
GENERATOR = os.path.join(HERE, "generate_pdf.py")
MB = 1000 * 1000
TIME = "/usr/bin/time"

# name -> (generator arguments for the full run, for --quick, description)
CASES = {
    "main": (["--pages", "50000", "--objects", "100000", "--bytes", str(112 * MB)],
             ["--pages", "200", "--objects", "400", "--bytes", "400000"],
             "classic table, one section"),
    "objects-1x": (["--pages", "50000", "--objects", "100000"],
                   ["--pages", "500", "--objects", "1000"],
                   "no padding, one section"),
    "objects-10x": (["--pages", "500000", "--objects", "1000000"],
                    ["--pages", "5000", "--objects", "10000"],
                    "ten times the objects of objects-1x"),
    "subsections": (["--pages", "50000", "--objects", "100000", "--updates", "9", "--subsections", "10000"],
                    ["--pages", "500", "--objects", "1000", "--updates", "4", "--subsections", "100"],
                    "objects-1x in 10,000 subsections over 9 updates"),
    "rebuild": (["--pages", "50000", "--objects", "100000", "--bytes", str(112 * MB), "--broken-startxref"],
                ["--pages", "200", "--objects", "400", "--bytes", "400000", "--broken-startxref"],
                "main with a startxref that points to no table"),
    # qpdf's own scan of such objects takes seconds for every 100 KB: kept small
    "damaged-strings": (["--pages", "50000", "--objects", "100000", "--unclosed-strings", "262144",
                         "--broken-startxref"],
                        ["--pages", "200", "--objects", "400", "--unclosed-strings", "65536", "--broken-startxref"],
                        "objects-1x rebuilt past 256 KB of objects whose strings never close"),
    "deep-tree": (["--pages", "50000", "--objects", "100000", "--tree-fanout", "2", "--inherit-rotate"],
                  ["--pages", "500", "--objects", "1000", "--tree-fanout", "2", "--inherit-rotate"],
                  "objects-1x under a binary page tree with inherited /Rotate"),
    "modern": (["--pages", "50000", "--objects", "100000", "--bytes", str(112 * MB), "--modern"],
               ["--pages", "200", "--objects", "400", "--bytes", "400000", "--modern"],
               "main with object streams and a cross-reference stream"),
    "modern-1x": (["--pages", "50000", "--objects", "100000", "--modern"],
                  ["--pages", "500", "--objects", "1000", "--modern"],
                  "objects-1x with object streams: mostly compressed objects"),
    # not generated: the PDF files of the shared corpus, copied into the scratch folder
    "corpus": (None, None, "the shared corpus's PDF files in one batch run into a folder"),
}
CORPUS = os.path.join(PROJECT, "..", "shared", "corpus")
QUICK_CORPUS_FILES = 20
# what the corpus's own files end with: damaged and encrypted files among them
CORPUS_STATUSES = (0, 6, 8, 10)
PAGE_LIST_ARGS = ["/p1-10", "/r90", "/p11-", "/r180"]
# the cases on which the update (/i) is timed, into a new file and appended to a copy of the source in place
UPDATE_CASES = ("main", "modern")
IN_PLACE_ARGS = ["/p1", "/r90", "/i"]
IN_PLACE = "OrvaneC /i in place"


class Sample:
    def __init__(self, seconds, peak_kib, code, stderr):
        self.seconds = seconds
        self.peak_bytes = peak_kib * 1024
        self.code = code
        self.stderr = stderr


def run_measured(command, timeout, env=None):
    """Run command once: wall time, and the maximum resident set that /usr/bin/time reports.

    The peak comes from /usr/bin/time rather than our own wait4: a child forked
    from this interpreter would count the interpreter's pages in its peak.
    """
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as errors:
        wrapped = [TIME, "-f", "%M", "-o", peak.name] + command
        start = time.perf_counter()
        process = subprocess.Popen(wrapped, stdout=subprocess.DEVNULL, stderr=errors, env=env)
        # wait(timeout) polls with sleeps and would round the times up: kill from a timer instead
        timer = threading.Timer(timeout, process.kill)
        timer.start()
        code = process.wait()
        seconds = time.perf_counter() - start
        timer.cancel()
        errors.seek(0)
        text = errors.read().decode("latin-1")[-2000:]
        peak_text = open(peak.name).read().split()
    # time writes "Command exited with non-zero status N" before the figure
    peak_kib = int(peak_text[-1]) if peak_text and peak_text[-1].isdigit() else 0
    return Sample(seconds, peak_kib, code, text)


class Case:
    def __init__(self, name, path, description):
        self.name = name
        self.path = path
        self.description = description
        self.is_batch = os.path.isdir(path)
        self.size = (sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path)) if self.is_batch
                     else os.path.getsize(path))
        self.samples = {}      # command name -> [Sample]
        self.output_size = None

    def add(self, label, sample):
        self.samples.setdefault(label, []).append(sample)

    def median(self, label):
        return statistics.median(s.seconds for s in self.samples[label])

    def peak(self, label):
        return max(s.peak_bytes for s in self.samples[label])

    def ratio(self, numerator, denominator):
        """Median of the per-round ratios."""
        pairs = zip(self.samples[numerator], self.samples[denominator])
        return statistics.median(a.seconds / b.seconds for a, b in pairs)


def corpus_files():
    found = []
    for root, _, names in os.walk(CORPUS):
        found += [os.path.join(root, n) for n in names if n.lower().endswith(".pdf")]
    return sorted(found)


def copy_corpus(folder, quick):
    """The corpus's PDF files side by side in one folder of the scratch folder, or None without a corpus."""
    files = corpus_files()
    if not files:
        return None
    path = os.path.join(folder, "corpus")
    os.makedirs(path)
    for source in files[:QUICK_CORPUS_FILES] if quick else files:
        target = os.path.join(path, os.path.basename(source))
        stem, extension = os.path.splitext(target)
        number = 1
        while os.path.exists(target):  # names met twice in the corpus's folders
            target = "%s-%d%s" % (stem, number, extension)
            number += 1
        shutil.copyfile(source, target)
    return path


def generate(case_name, arguments, folder):
    path = os.path.join(folder, case_name + ".pdf")
    subprocess.run([sys.executable, GENERATOR, path] + arguments, check=True, stdout=subprocess.DEVNULL)
    return path


def round_commands(case, tool, folder, with_qpdf, page_lists):
    if case.is_batch:
        # one run over the folder's files into an output folder, and cp of the same files
        output = os.path.join(folder, case.name + "-out")
        sources = [os.path.join(case.path, n) for n in sorted(os.listdir(case.path))]
        return [("cp", ["cp"] + sources + [output], output),
                ("OrvaneC", [tool, os.path.join(case.path, "*.pdf"), output, "/r90"], output)]
    output = os.path.join(folder, case.name + "-out.pdf")
    commands = [("cp", ["cp", case.path, output], output),
                ("OrvaneC", [tool, case.path, output, "/r90"], output)]
    if page_lists:
        commands.append(("OrvaneC pages", [tool, case.path, output] + PAGE_LIST_ARGS, output))
        commands.append(("OrvaneC upright", [tool, case.path, output, "/u"], output))
    if case.name in UPDATE_CASES:
        commands.append(("OrvaneC /i", [tool, case.path, output, "/r90", "/i"], output))
        in_place = os.path.join(folder, case.name + "-in-place.pdf")
        commands.append((IN_PLACE, [tool, in_place, in_place] + IN_PLACE_ARGS, in_place))
    if with_qpdf:
        commands.append(("qpdf", ["qpdf", "--rotate=+90", case.path, output], output))
    return commands


def reset(label, case, output):
    """Before a run: no output, or for the run in place a fresh copy of the source, on disk as a file at
    rest would be (not timed: the run's own flush would otherwise write the whole copy); a batch's output
    folder there and empty."""
    if case.is_batch:
        shutil.rmtree(output, ignore_errors=True)
        os.makedirs(output)
        return
    if os.path.exists(output):
        os.remove(output)
    if label == IN_PLACE:
        shutil.copyfile(case.path, output)
        with open(output, "rb+") as f:
            os.fsync(f.fileno())


def accepted(label, code, case):
    if case.is_batch and label == "OrvaneC":
        return code in CORPUS_STATUSES
    if label == "qpdf":
        return code in (0, 3)   # 3: succeeded with warnings (the damaged file)
    return code == 0


def run_rounds(cases, tool, folder, runs, skip_qpdf, timeout):
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    failures = []
    for round_number in range(runs):
        for case in cases:
            commands = round_commands(case, tool, folder, case.name not in skip_qpdf, case.name == "main")
            # a command run right after a heavy one pays for it: each takes every place in turn
            shift = round_number % len(commands)
            commands = commands[shift:] + commands[:shift]
            for label, command, output in commands:
                reset(label, case, output)
                if label != "qpdf":
                    # the first of two runs pays for what ran before it; qpdf takes seconds and needs no warm-up
                    run_measured(command, timeout, env)
                    reset(label, case, output)
                sample = run_measured(command, timeout, env)
                case.add(label, sample)
                if label == "OrvaneC" and sample.code == 0 and not case.is_batch:
                    case.output_size = os.path.getsize(output)
                if not accepted(label, sample.code, case):
                    failures.append("%s: %s ended with %d %s" % (case.name, label, sample.code, sample.stderr.strip()[-300:]))
                if case.is_batch:
                    shutil.rmtree(output, ignore_errors=True)
                elif os.path.exists(output):
                    os.remove(output)
        print("round %d of %d done" % (round_number + 1, runs), file=sys.stderr)
    return failures


def seconds_text(value):
    return "%.3f s" % value if value < 10 else "%.1f s" % value


def case_table(cases):
    lines = ["| File | Size | cp | OrvaneC | qpdf | OrvaneC/cp | qpdf/OrvaneC | OrvaneC peak | qpdf peak |",
             "|---|---|---|---|---|---|---|---|---|"]
    for case in cases:
        has_qpdf = "qpdf" in case.samples
        lines.append("| %s (%s) | %.1f MB | %s | %s | %s | %.2f | %s | %.0f MB (%.2f×) | %s |" % (
            case.name, case.description, case.size / MB,
            seconds_text(case.median("cp")), seconds_text(case.median("OrvaneC")),
            seconds_text(case.median("qpdf")) if has_qpdf else "–",
            case.ratio("OrvaneC", "cp"),
            "%.1f" % case.ratio("qpdf", "OrvaneC") if has_qpdf else "–",
            case.peak("OrvaneC") / MB, case.peak("OrvaneC") / case.size,
            "%.0f MB" % (case.peak("qpdf") / MB) if has_qpdf else "–"))
    return lines


def paired_ratio(numerator_case, denominator_case, label="OrvaneC"):
    pairs = zip(numerator_case.samples[label], denominator_case.samples[label])
    return statistics.median(a.seconds / b.seconds for a, b in pairs)


def figures(by_name):
    """(figure, target text, measured value, met) for every figure whose cases ran."""
    rows = []

    def add(text, target, value, met, shown=None):
        rows.append((text, target, shown if shown is not None else "%.2f" % value, met))

    for name in ("main", "modern"):
        case = by_name.get(name)
        if not case:
            continue
        value = case.ratio("OrvaneC", "cp")
        add("%s: OrvaneC /r90 time / cp time" % name, "≤ 2", value, value <= 2)
        if "qpdf" in case.samples:
            value = case.ratio("qpdf", "OrvaneC")
            add("%s: qpdf --rotate=+90 time / OrvaneC time" % name, "≥ 30", value, value >= 30)
        value = case.peak("OrvaneC") / case.size
        add("%s: OrvaneC peak memory / file size" % name, "≤ 1.3", value, value <= 1.3)
    for name in UPDATE_CASES:
        case = by_name.get(name)
        if case and "OrvaneC /i" in case.samples:
            value = case.ratio("OrvaneC /i", "cp")
            add("%s: OrvaneC /r90 /i time / cp time" % name, "≤ 1", value, value <= 1)
            value = case.ratio(IN_PLACE, "cp")
            add("%s: %s /i in place time / cp time" % (name, " ".join(IN_PLACE_ARGS[:2])), "≤ 0.5", value,
                value <= 0.5)
    if "main" in by_name and "OrvaneC pages" in by_name["main"].samples:
        value = by_name["main"].ratio("OrvaneC pages", "OrvaneC")
        add("main: /p1-10 /r90 /p11- /r180 time / /r90 time", "≤ 1.10", value, value <= 1.10)
    if "main" in by_name and "OrvaneC upright" in by_name["main"].samples:
        # /u reads every page's content streams, 112 MB of them here
        value = by_name["main"].ratio("OrvaneC upright", "OrvaneC")
        add("main: /u time / /r90 time", "≤ 2", value, value <= 2)
    if "objects-1x" in by_name and "objects-10x" in by_name:
        value = paired_ratio(by_name["objects-10x"], by_name["objects-1x"])
        add("10× objects: time / time of objects-1x", "≤ 12", value, value <= 12)
    if "objects-1x" in by_name and "subsections" in by_name:
        value = paired_ratio(by_name["subsections"], by_name["objects-1x"])
        add("10,000 subsections: time / time of one section", "≤ 3", value, value <= 3)
    if "rebuild" in by_name:
        value = by_name["rebuild"].ratio("OrvaneC", "cp")
        add("rebuild: OrvaneC time / cp time", "≤ 3", value, value <= 3)
    if "corpus" in by_name:
        # the files are rotated side by side: the target follows the cores there are
        limit = 1.0 if (os.cpu_count() or 1) >= 8 else 2.5
        value = by_name["corpus"].ratio("OrvaneC", "cp")
        add("corpus: one batch run / cp of its files (%d cores)" % (os.cpu_count() or 1), "≤ %.1f" % limit, value,
            value <= limit)
    for name in ("modern", "modern-1x"):
        case = by_name.get(name)
        if case and case.output_size is not None:
            limit = 1.05 * case.size + 64 * 1024
            add("%s: output size / source size" % name, "≤ 1.05 (+64 KiB)", case.output_size / case.size,
                case.output_size <= limit)
    return rows


def figure_table(rows, judged=True):
    lines = ["| Figure | Target | Measured | |", "|---|---|---|---|"]
    for text, target, shown, met in rows:
        verdict = ("met" if met else "MISSED") if judged else "not judged"
        lines.append("| %s | %s | %s | %s |" % (text, target, shown, verdict))
    return lines


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", default=os.path.join(PROJECT, "build", "release", "OrvaneC"),
                        help="OrvaneC to time (default: build/release/OrvaneC)")
    parser.add_argument("--runs", type=int, default=None, help="rounds (default 5, 1 with --quick)")
    parser.add_argument("--quick", action="store_true", help="one round on small files")
    parser.add_argument("--cases", default=",".join(CASES), help="comma-separated subset of: " + ", ".join(CASES))
    parser.add_argument("--skip-qpdf", default="", help="cases on which qpdf is not timed (comma-separated)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before one command is killed")
    parser.add_argument("--verify", action="store_true",
                        help="check every output against qpdf's afterwards (always on with --quick)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder and its files")
    parser.add_argument("--scratch", default=os.environ.get("TMPDIR", "/tmp"),
                        help="folder in which the scratch folder is made (default $TMPDIR or /tmp)")
    args = parser.parse_args(argv)
    args.cases = [name for name in args.cases.split(",") if name]
    unknown = [name for name in args.cases if name not in CASES]
    if unknown:
        parser.error("unknown case(s): " + ", ".join(unknown))
    if args.runs is None:
        args.runs = 1 if args.quick else 5
    args.skip_qpdf = set(filter(None, args.skip_qpdf.split(",")))
    return args


def rotations(path):
    """The rotation of every page as pdfinfo reads it, or None."""
    done = subprocess.run(["pdfinfo", "-f", "1", "-l", "999999999", path], capture_output=True, text=True,
                          errors="replace")
    if done.returncode != 0:
        return None
    return [int(value) for value in re.findall(r"^Page\s+\d+ rot:\s+(-?\d+)", done.stdout, re.M)]


def check_severity(path):
    """qpdf --check: 0 clean, 1 warnings, 2 errors."""
    code = subprocess.run(["qpdf", "--check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return {0: 0, 3: 1}.get(code, 2)


def verify(cases, tool, folder, env):
    """Each case's outputs against qpdf's: same page rotations, qpdf --check no worse than the source."""
    problems = []
    output = os.path.join(folder, "verify-out.pdf")
    reference = os.path.join(folder, "verify-ref.pdf")
    for case in cases:
        variants = [(["/r90"], ["--rotate=+90"])]
        if case.name in UPDATE_CASES:
            variants.append((["/r90", "/i"], ["--rotate=+90"]))
        if case.name == "main":
            variants.append((PAGE_LIST_ARGS, ["--rotate=+90:1-10", "--rotate=+180:11-z"]))
        for tool_args, qpdf_args in variants:
            for path in (output, reference):
                if os.path.exists(path):
                    os.remove(path)
            code = subprocess.run([tool, case.path, output] + tool_args, env=env, stdout=subprocess.DEVNULL).returncode
            subprocess.run(["qpdf"] + qpdf_args + [case.path, reference], stderr=subprocess.DEVNULL)
            label = "%s %s" % (case.name, " ".join(tool_args))
            if code != 0 or not os.path.exists(output):
                problems.append("%s: status %d" % (label, code))
                continue
            if check_severity(output) > check_severity(case.path):
                problems.append("%s: qpdf --check finds the output worse than the source" % label)
            mine, expected = rotations(output), rotations(reference)
            if mine != expected:
                wrong = [k for k in range(min(len(mine or []), len(expected or []))) if mine[k] != expected[k]]
                problems.append("%s: rotations differ from qpdf's (%s pages, %s; first wrong page %s)"
                                % (label, len(mine or []), len(expected or []), wrong[0] + 1 if wrong else "-"))
        for path in (output, reference):
            if os.path.exists(path):
                os.remove(path)
    return problems


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    if not os.access(args.tool, os.X_OK):
        print("no executable OrvaneC at %s" % args.tool, file=sys.stderr)
        return 2
    folder = tempfile.mkdtemp(prefix="orvane-bench-", dir=args.scratch)
    try:
        cases = []
        for name in args.cases:
            full, quick, description = CASES[name]
            if name == "corpus":
                path = copy_corpus(folder, args.quick)
                if not path:
                    print("no corpus at %s: its case is left out" % CORPUS, file=sys.stderr)
                    continue
            else:
                path = generate(name, quick if args.quick else full, folder)
            cases.append(Case(name, path, description))
        failures = run_rounds(cases, os.path.abspath(args.tool), folder, args.runs,
                              args.skip_qpdf | {"corpus"}, args.timeout)
        if args.verify or args.quick:
            failures += verify([case for case in cases if not case.is_batch], os.path.abspath(args.tool), folder, dict(os.environ, SOURCE_DATE_EPOCH="0"))
        print("Medians of %d round(s); ratios are medians of the per-round ratios.\n" % args.runs)
        print("\n".join(case_table(cases)))
        print()
        if args.quick:
            print("Small files: start-up costs dominate, so the figures are not judged.\n")
        print("\n".join(figure_table(figures({case.name: case for case in cases}), not args.quick)))
        if failures:
            print("\nFailed commands:")
            for line in failures:
                print("- " + line)
            return 1
        return 0
    finally:
        if args.keep:
            print("files kept in " + folder, file=sys.stderr)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
