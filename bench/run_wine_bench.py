#!/usr/bin/env python3
"""Time the Windows programs under Wine on the benchmark's main file.

The main case (112 MB, 50,000 pages, 100,000 objects) is rotated, round after
round, by the native tool, by the 32-bit OrvaneC.exe on the console (and the
64-bit one when its build is given), and through the 32-bit front end:
Orvane.exe on an Xvfb screen, driven by the project's automation program,
timed from the Rotate command to the "Completed" message box (the box is
looked for every 50 ms). Wine's start-up is timed as a run of OrvaneC.exe
that only prints its usage. With --large, generated files of 1.2 GB (32-bit
tool) and 3 GB (64-bit tool) are rotated once each.

  run_wine_bench.py                       3 rounds, builds under build/
  run_wine_bench.py --runs 5 --large --win64 build/win64

Figures: the front end's run within 2 x the 32-bit console run plus one
second; the 32-bit console run within 2 x the native run plus Wine's
start-up. Nothing is asserted; the exit code is non-zero only when a run
fails (a status other than 0, or the automation failing).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(PROJECT, "tests", "frontend"))
from run_frontend_tests import FILE_BOX, ROTATE, Screen, windows_path  # noqa: E402

MAIN_ARGS = ["--pages", "50000", "--objects", "100000", "--bytes", "112000000"]


def start_wine(root):
    """The front-end tests' screen and prefix (a virtual desktop on Xvfb: with
    no window manager Wine would wait two seconds for every window hidden),
    with a wine server kept running so that no run pays for its start."""
    screen = Screen(root, "en")
    screen.start()
    subprocess.Popen(["wineserver", "-p"], env=screen.env()).wait()
    return screen


def timed(command, cwd, env, timeout=900):
    """Seconds and exit code of one run. Its output goes to a file: a Wine
    process that it starts and that stays (the desktop) would hold a pipe open."""
    with tempfile.TemporaryFile() as output:
        start = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, env=env, stdout=output, stderr=subprocess.STDOUT)
        # a wait with a timeout polls in steps of up to 50 ms, which would
        # round every time up; the timer kills a run that hangs instead
        killer = threading.Timer(timeout, process.kill)
        killer.start()
        try:
            code = process.wait()
        finally:
            killer.cancel()
        seconds = time.perf_counter() - start
        output.seek(0)
        return seconds, code, output.read()


def generate(folder, name, arguments):
    path = os.path.join(folder, name)
    subprocess.run([sys.executable, os.path.join(HERE, "generate_pdf.py"), path] + arguments, check=True)
    return path


def remove(path):
    if os.path.exists(path):
        os.unlink(path)


def frontend_run(wine, folder, source, automate):
    """Seconds from the Rotate command to the "Completed" box."""
    # an output already there would be asked about first
    remove(os.path.splitext(source)[0] + "-r.pdf")
    script = os.path.join(folder, "script.txt")
    with open(script, "w") as f:
        f.write("\n".join([
            "timeout\t600",
            "start\t%s\t/us" % windows_path(os.path.join(folder, "Orvane.exe")),
            "set\t%d\t%s" % (FILE_BOX, windows_path(source)),
            "clock\trotate",
            "command\t%d" % ROTATE,
            "boxends\tCompleted\\n\\n\t-r.pdf\tkeep",
            "clock\tcompleted",
            "boxends\tCompleted\\n\\n\t-r.pdf\tok",
            "close",
            "ended\t0",
        ]) + "\n")
    _, code, output = timed(["wine", automate, "script.txt"], folder, wine.env())
    clocks = {}
    for line in output.decode(errors="replace").splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "clock":
            clocks[words[1]] = float(words[2])
    if code != 0 or set(clocks) != {"rotate", "completed"}:
        raise RuntimeError("front-end run failed: %r" % output[-400:])
    return (clocks["completed"] - clocks["rotate"]) / 1000.0


def console_run(loader, tool, folder, source, env):
    output = os.path.join(folder, "out.pdf")
    remove(output)
    command = ([loader] if loader else []) + [tool, os.path.basename(source), "out.pdf", "/r90"]
    seconds, code, _ = timed(command, folder, env)
    remove(output)
    if code != 0:
        raise RuntimeError("%s ended with %d" % (" ".join(command), code))
    return seconds


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", default=os.path.join(PROJECT, "build", "release", "OrvaneC"))
    parser.add_argument("--win32", default=os.path.join(PROJECT, "build", "win32"), help="the win32 build folder")
    parser.add_argument("--win32-tool", default="", help="another 32-bit OrvaneC.exe to time in place of the build's")
    parser.add_argument("--win64", default="", help="the win64 build folder (its console tool is timed too)")
    parser.add_argument("--wine64", default="/usr/lib/wine/wine64", help="the 64-bit Wine loader")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--large", action="store_true", help="also rotate generated 1.2 GB and 3 GB files")
    parser.add_argument("--scratch", default=os.environ.get("TMPDIR", "/tmp"))
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    args.native = os.path.abspath(args.native)
    win32_tool = args.win32_tool or os.path.join(args.win32, "OrvaneC.exe")
    frontend = os.path.join(args.win32, "Orvane.exe")
    automate = os.path.join(args.win32, "tests", "orvane_automate.exe")
    win64_tool = os.path.abspath(os.path.join(args.win64, "OrvaneC.exe")) if args.win64 else ""
    for needed in [args.native, win32_tool, frontend, automate] + ([win64_tool] if win64_tool else []):
        if not os.path.exists(needed):
            sys.exit("missing %s: build the release, win32 (and win64) presets first" % needed)
    root = tempfile.mkdtemp(prefix="orvane-wine-bench-", dir=args.scratch)
    wine = None
    try:
        wine = start_wine(root)
        folder = os.path.join(root, "run")
        os.makedirs(folder)
        shutil.copy(win32_tool, os.path.join(folder, "OrvaneC.exe"))
        for program in (frontend, automate):
            shutil.copy(program, folder)
        source = generate(folder, "main.pdf", MAIN_ARGS)
        env = wine.env()
        # once untimed: the desktop starts, and the file is in the cache
        frontend_run(wine, folder, source, "orvane_automate.exe")
        remove(os.path.join(folder, "main-r.pdf"))
        times = {"native": [], "start-up": [], "win32": [], "win64": [], "front end": []}
        for _ in range(args.runs):
            times["native"].append(console_run(None, args.native, folder, source, env))
            times["start-up"].append(timed(["wine", "OrvaneC.exe"], folder, env)[0])
            times["win32"].append(console_run("wine", "OrvaneC.exe", folder, source, env))
            if win64_tool:
                times["win64"].append(console_run(args.wine64, win64_tool, folder, source, env))
            times["front end"].append(frontend_run(wine, folder, source, "orvane_automate.exe"))
            remove(os.path.join(folder, "main-r.pdf"))
        median = {k: statistics.median(v) for k, v in times.items() if v}
        size = os.path.getsize(source) / 1e6
        print("\n| Run (main, %.1f MB, %d rounds) | Median | Runs |" % (size, args.runs))
        print("|---|---|---|")
        for name, values in times.items():
            if values:
                print("| %s | %.3f s | %s |" % (name, median[name], " ".join("%.3f" % v for v in values)))
        rows = [
            ("front end Rotate to Completed <= 2 x win32 console + 1 s", median["front end"],
             2 * median["win32"] + 1),
            ("win32 console <= 2 x native + Wine start-up", median["win32"], 2 * median["native"] + median["start-up"]),
        ]
        large = []
        if args.large:
            remove(source)
            for label, tool, loader, size_arguments in (
                    ("1.2 GB, win32 OrvaneC.exe", "OrvaneC.exe", "wine", ["--bytes", "1200000000"]),
                    ("3 GB, win64 OrvaneC.exe", win64_tool, args.wine64, ["--bytes", "3000000000"])):
                if not tool:
                    continue
                big = generate(folder, "large.pdf", ["--pages", "50000", "--objects", "100000"] + size_arguments)
                try:
                    large.append((label, os.path.getsize(big) / 1e9, console_run(loader, tool, folder, big, env)))
                finally:
                    remove(big)
        print("\n| Figure | Measured | Limit | |")
        print("|---|---|---|---|")
        for text, value, limit in rows:
            print("| %s | %.3f s | %.3f s | %s |" % (text, value, limit, "met" if value <= limit else "missed"))
        for label, gigabytes, seconds in large:
            print("| %s (%.2f GB) rotates | %.3f s | - | met |" % (label, gigabytes, seconds))
        return 0
    finally:
        if wine:
            wine.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
