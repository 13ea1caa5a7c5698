"""Command-line tables of what a run does to the files around it: outputs
that are no regular file or may not be written, breaks and kills while the
output is written, and the flush before an output replaces its source;
natively or under Wine where the case is not POSIX-only (see orvane_cli.py).
Slow writes and failing flushes are made with strace, which delays or fails
the tool's own system calls."""

import functools
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orvane_cli import ToolRunner, read_sample, run_tests  # noqa: E402

RUNNER = None
SAMPLE = None
OLDER = None  # an earlier output of the sample, which a named output may replace


def posix_only(test):
    @functools.wraps(test)
    def checked(self):
        if RUNNER.wine:
            self.skipTest("POSIX-only case")
        test(self)
    return checked


def needs_strace(test):
    @functools.wraps(test)
    def checked(self):
        if RUNNER.wine or not shutil.which("strace"):
            self.skipTest("needs strace on a native build")
        if subprocess.run(["strace", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("strace may not trace here")
        test(self)
    return checked


class OutputPlaces(unittest.TestCase):
    def run_into(self, make_place, name="out.pdf"):
        """A run whose output name was prepared by make_place(path); the
        folder stays for the checks and is removed at the test's end."""
        r = RUNNER.run(["sample.pdf", name, "/r90"], files={"sample.pdf": SAMPLE},
                       setup=lambda folder: make_place(os.path.join(folder, name)), keep=True)
        self.addCleanup(shutil.rmtree, r.folder, True)
        return r

    def test_only_a_regular_file_the_user_may_write_is_replaced(self):
        def read_only(path):
            with open(path, "wb") as f:
                f.write(OLDER)
            os.chmod(path, 0o444)

        def device(path):
            try:
                os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))  # a null device of its own
            except PermissionError:
                self.skipTest("making a device node needs root")

        def unix_socket(path):
            s = socket.socket(socket.AF_UNIX)
            s.bind(path)
            s.close()

        cases = [
            # name, the place, its kind afterwards, Wine too
            ("read-only file", read_only, stat.S_ISREG, True),
            ("FIFO", os.mkfifo, stat.S_ISFIFO, False),
            ("socket", unix_socket, stat.S_ISSOCK, False),
            ("device", device, stat.S_ISCHR, False),
        ]
        for name, make_place, kind, on_wine in cases:
            if RUNNER.wine and not on_wine:
                continue
            with self.subTest(place=name):
                r = self.run_into(make_place)
                self.assertEqual(r.status, 9)
                place = os.lstat(os.path.join(r.folder, "out.pdf"))
                self.assertTrue(kind(place.st_mode), oct(place.st_mode))
                if name == "read-only file":
                    with open(os.path.join(r.folder, "out.pdf"), "rb") as f:
                        self.assertEqual(f.read(), OLDER)
                self.assertEqual(sorted(r.files), ["out.pdf", "sample.pdf"])  # no temporary file left
                self.assertEqual(r.files["sample.pdf"], SAMPLE)

    def test_a_windows_device_name_is_no_output(self):
        if not RUNNER.wine:
            self.skipTest("device names are Windows's")
        r = self.run_into(lambda path: None, "nul.pdf")
        self.assertEqual(r.status, 9)
        self.assertEqual(r.files, {"sample.pdf": SAMPLE})

    @posix_only
    def test_a_symbolic_link_is_replaced_as_a_name(self):
        def link(path):
            with open(path + ".target", "wb") as f:
                f.write(OLDER)
            os.symlink(os.path.basename(path) + ".target", path)

        r = self.run_into(link)
        self.assertEqual(r.status, 0)
        self.assertFalse(os.path.islink(os.path.join(r.folder, "out.pdf")))
        self.assertTrue(r.files["out.pdf"].startswith(b"%PDF"))
        self.assertEqual(r.files["out.pdf.target"], OLDER)


class LinuxHabits(unittest.TestCase):
    @posix_only
    def test_a_link_to_anything_but_a_regular_file_is_never_replaced(self):
        for target in ("/dev/null", "/dev/stdout", "/proc/self/fd/1"):
            with self.subTest(target=target):
                folder = tempfile.mkdtemp(prefix="orvane-files-")
                self.addCleanup(shutil.rmtree, folder, True)
                with open(os.path.join(folder, "sample.pdf"), "wb") as f:
                    f.write(SAMPLE)
                os.symlink(target, os.path.join(folder, "out.pdf"))
                r = RUNNER.run_in(folder, ["sample.pdf", "out.pdf", "/r90"])
                self.assertEqual(r.status, 9, r.stdout)
                self.assertIn(b"out.pdf: a link to something that is not a regular file, which is not replaced\n",
                              r.stdout)
                self.assertEqual(os.readlink(os.path.join(folder, "out.pdf")), target)
                # the same output given as a folder-like text that names the link itself
                r = RUNNER.run_in(folder, ["sample.pdf", target, "/r90"])
                self.assertEqual(r.status, 9, r.stdout)
                self.assertEqual(sorted(os.listdir(folder)), ["out.pdf", "sample.pdf"])

    @posix_only
    def test_in_place_replacement_keeps_the_mode(self):
        for mode in (0o600, 0o640, 0o755):
            with self.subTest(mode=oct(mode)):
                def private(folder):
                    os.chmod(os.path.join(folder, "sample.pdf"), mode)
                r = RUNNER.run(["sample.pdf", "sample.pdf", "/r90"], files={"sample.pdf": SAMPLE}, setup=private,
                               keep=True)
                self.addCleanup(shutil.rmtree, r.folder, True)
                self.assertEqual(r.status, 0)
                self.assertNotEqual(r.files["sample.pdf"], SAMPLE)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(r.folder, "sample.pdf")).st_mode), mode)
        if os.geteuid() == 0:
            # root may give the new file the old one's owner and group
            def foreign(folder):
                os.chown(os.path.join(folder, "sample.pdf"), 65534, 65534)
            r = RUNNER.run(["sample.pdf", "sample.pdf", "/r90"], files={"sample.pdf": SAMPLE}, setup=foreign,
                           keep=True)
            self.addCleanup(shutil.rmtree, r.folder, True)
            after = os.stat(os.path.join(r.folder, "sample.pdf"))
            self.assertEqual((r.status, after.st_uid, after.st_gid), (0, 65534, 65534))
            self.assertNotEqual(r.files["sample.pdf"], SAMPLE)

    @posix_only
    def test_a_closed_pipe_on_standard_output_does_not_end_the_run(self):
        folder = tempfile.mkdtemp(prefix="orvane-files-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "sample.pdf"), "wb") as f:
            f.write(SAMPLE)
        read_end, write_end = os.pipe()
        os.close(read_end)  # as "| head -1" after its line
        try:
            done = subprocess.run([RUNNER.tool, "sample.pdf", "/r90"], cwd=folder, stdout=write_end,
                                  stderr=subprocess.DEVNULL, env=RUNNER.environment(False), timeout=60)
        finally:
            os.close(write_end)
        self.assertEqual(done.returncode, 0)
        with open(os.path.join(folder, "sample-r.pdf"), "rb") as f:
            self.assertTrue(f.read().startswith(b"%PDF"))


class Straced:
    """The tool under strace in a scratch folder holding the sample and an
    older output. The folder is removed by close()."""

    def __init__(self, args, strace_args):
        self.folder = tempfile.mkdtemp(prefix="orvane-files-")
        for name, data in (("sample.pdf", SAMPLE), ("sample-r.pdf", OLDER)):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        self.trace = os.path.join(self.folder, "..", os.path.basename(self.folder) + ".trace")
        command = ["strace", "-f", "-qq", "-o", self.trace] + strace_args + ["--", RUNNER.tool] + args
        env = RUNNER.environment(False)
        # the leak check of a sanitized build can't run under a tracer
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        # the failures on standard error in their place, as a terminal shows them
        self.process = subprocess.Popen(command, cwd=self.folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env)

    def tool_pid(self):
        """The traced tool's process, once strace has started it."""
        deadline = time.time() + 20
        while time.time() < deadline:
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.process.pid:
                    return int(entry)
            time.sleep(0.01)
        raise AssertionError("strace started no tool")

    def wait_for_temporary(self, pid):
        """Until the tool holds its temporary output open: answers whether it has a name."""
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                targets = [os.readlink("/proc/%d/fd/%s" % (pid, fd)) for fd in os.listdir("/proc/%d/fd" % pid)]
            except OSError:
                targets = []
            for target in targets:
                if ".orvane-" in target:
                    return True
                if target.startswith(self.folder) and target.endswith("(deleted)"):
                    return False
            time.sleep(0.01)
        raise AssertionError("the tool opened no temporary output")

    def finish(self):
        stdout, _ = self.process.communicate(timeout=60)
        with open(self.trace) as f:
            trace = f.read()
        return self.process.returncode, stdout, ToolRunner._files_left(self.folder), trace

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        if os.path.exists(self.trace):
            os.unlink(self.trace)


# The writes of the output take this long each, so that a signal comes while they go on.
SLOW_WRITES = ["-e", "trace=writev,openat", "-e", "inject=writev:delay_enter=1500000"]


def no_anonymous_files(args):
    """strace arguments that refuse the run's anonymous temporary file, as a
    file system without them does, so that a named one is written: its open
    is found by a first traced run."""
    run = Straced(args, ["-e", "trace=openat"])
    try:
        _, _, _, trace = run.finish()
    finally:
        run.close()
    opens = [line.split(None, 1) for line in trace.splitlines() if "openat(" in line]
    thread = next(pid for pid, call in opens if "O_TMPFILE" in call)
    # strace counts the calls of each thread apart
    own = [call for pid, call in opens if pid == thread]
    position = next(k for k, call in enumerate(own) if "O_TMPFILE" in call) + 1
    return ["-e", "inject=openat:error=EOPNOTSUPP:when=%d" % position]


class Breaks(unittest.TestCase):
    ARGS = ["sample.pdf", "/r90"]

    def interrupted(self, signals, strace_args):
        run = Straced(self.ARGS, strace_args)
        try:
            pid = run.tool_pid()
            named = run.wait_for_temporary(pid)
            for number in signals:
                os.kill(pid, number)
            return (named,) + run.finish()
        finally:
            run.close()

    @needs_strace
    def test_a_break_ends_with_100_and_leaves_every_file_as_it_was(self):
        cases = [
            # signals, the temporary file named (the file system refuses anonymous ones)
            ([signal.SIGINT], False),
            ([signal.SIGTERM], False),
            ([signal.SIGHUP], False),
            ([signal.SIGINT], True),
            ([signal.SIGTERM], True),
            # a second break ends the process at once, and still deletes the named file
            ([signal.SIGINT, signal.SIGINT], True),
        ]
        for signals, named_wanted in cases:
            with self.subTest(signals=signals, named=named_wanted):
                extra = no_anonymous_files(self.ARGS) if named_wanted else []
                named, status, stdout, files, _ = self.interrupted(signals, SLOW_WRITES + extra)
                if named and not named_wanted:
                    self.skipTest("this file system has no anonymous files")
                self.assertEqual(named, named_wanted)
                self.assertEqual(status, 100)
                if len(signals) == 1:
                    self.assertTrue(stdout.endswith(b"\nBreak\n"), stdout)
                self.assertEqual(files, {"sample.pdf": SAMPLE, "sample-r.pdf": OLDER})

    @needs_strace
    def test_a_kill_leaves_no_partial_file(self):
        named, status, _, files, _ = self.interrupted([signal.SIGKILL], SLOW_WRITES)
        if named:
            self.skipTest("this file system has no anonymous files")
        self.assertEqual(status, -signal.SIGKILL)
        self.assertEqual(files, {"sample.pdf": SAMPLE, "sample-r.pdf": OLDER})


def large_source(length):
    """A one-page PDF carrying a stream of length zero bytes: its output
    takes long enough to write that a break comes while it is written."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (length, b"\0" * length)]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    table = len(out)
    out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % table
    return bytes(out)


class BreaksUnderWine(unittest.TestCase):
    def test_ctrl_c_ends_with_100_and_deletes_the_temporary_file(self):
        # Wine turns SIGINT into the console's Ctrl+C event
        if not RUNNER.wine:
            self.skipTest("the Windows side of a break")
        source = large_source(96 << 20)
        for count in (1, 2):  # the second ends the process at once
            with self.subTest(breaks=count):
                folder = tempfile.mkdtemp(prefix="orvane-files-")
                self.addCleanup(shutil.rmtree, folder, True)
                for name, data in (("big.pdf", source), ("big-r.pdf", OLDER)):
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)
                process = subprocess.Popen([RUNNER.wine_loader, RUNNER.tool, "big.pdf", "/r90"], cwd=folder,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           env=RUNNER.environment(False))
                deadline = time.time() + 60
                while (not [n for n in os.listdir(folder) if n.startswith("orv") and n.endswith(".tmp")]
                       and process.poll() is None and time.time() < deadline):
                    time.sleep(0.002)
                for _ in range(count):
                    os.kill(process.pid, signal.SIGINT)
                stdout, _ = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 100)
                if count == 1:
                    self.assertTrue(stdout.endswith(b"\r\nBreak\r\n"), stdout)
                self.assertEqual(sorted(os.listdir(folder)), ["big-r.pdf", "big.pdf"])
                with open(os.path.join(folder, "big-r.pdf"), "rb") as f:
                    self.assertEqual(f.read(), OLDER)


class FlushBeforeReplacingTheSource(unittest.TestCase):
    def traced(self, args, strace_args):
        run = Straced(args, ["-e", "trace=fsync,fdatasync,rename,renameat,renameat2,linkat"] + strace_args)
        try:
            return run.finish()
        finally:
            run.close()

    @staticmethod
    def calls(trace):
        """The traced calls' names in order, from lines such as "123  fsync(3) = 0"."""
        names = []
        for line in trace.splitlines():
            words = line.split(None, 1)
            if len(words) == 2 and "(" in words[1]:
                names.append(words[1].split("(", 1)[0])
        return names

    @needs_strace
    def test_the_file_and_its_folder_are_flushed_before_the_rename(self):
        replacing = ["fsync", "fsync", "rename", "fsync"]  # the file, its folder, the rename, the folder again
        cases = [
            # arguments, the flushes and renames in order
            (["sample.pdf", "sample.pdf", "/r90"], replacing),
            (["sample.pdf", "./sample.pdf", "/r90"], replacing),
            (["sample.pdf", "/r90"], ["rename"]),  # over an older output: no flush
            (["sample.pdf", "new.pdf", "/r90"], None),  # a new name: no flush, linked or renamed
        ]
        for args, wanted in cases:
            with self.subTest(args=args):
                status, _, files, trace = self.traced(args, [])
                self.assertEqual(status, 0)
                calls = [name for name in self.calls(trace) if name in ("fsync", "rename")]
                if wanted is None:
                    self.assertNotIn("fsync", calls)
                else:
                    self.assertEqual(calls, wanted)
                self.assertFalse([name for name in files if ".orvane-" in name])

    @needs_strace
    def test_a_failing_flush_keeps_the_source(self):
        for failing in ("fsync:error=EIO", "fsync:error=EIO:when=2"):  # the file's flush, the folder's
            with self.subTest(failing=failing):
                status, _, files, _ = self.traced(["sample.pdf", "sample.pdf", "/r90"], ["-e", "inject=" + failing])
                self.assertEqual(status, 9)
                self.assertEqual(files, {"sample.pdf": SAMPLE, "sample-r.pdf": OLDER})


def main():
    global RUNNER, SAMPLE, OLDER
    RUNNER, rest = ToolRunner.from_args()
    SAMPLE = read_sample()
    OLDER = RUNNER.run(["sample.pdf", "/r180"], files={"sample.pdf": SAMPLE}).files["sample-r.pdf"]
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
