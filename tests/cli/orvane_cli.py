"""Runs OrvaneC in a scratch folder, natively or under Wine, and plays the
front end's window: answers every notification and records it.

    runner = ToolRunner.from_args()          # --tool PATH [--wine --helper PATH]
    result = runner.run(["a.pdf", "/r90"], files={"a.pdf": data})
    result.status, result.stdout, result.notifications, result.files

Natively the window is the Unix-domain socket "<handle>-SOCK" in the tool's
folder (records of two little-endian int32, id and value; one byte answers
each). Under Wine a helper program owns a real window and starts the tool
with "/w<handle>-TMP" (notify_window.c).
"""

import argparse
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

NOTIFY_PROGRESS = 3010
NOTIFY_DONE = 3020
NOTIFY_MARK = 3030
NOTIFY_PHASE = 3040
NOTIFY_PAGE_COUNT = 3050
NOTIFY_TURNED = 3060

NATIVE_WINDOW = 1312


class Result:
    def __init__(self, status, stdout, notifications, files, folder, runner):
        self.status = status
        self.stdout = stdout
        self.notifications = notifications
        self.files = files
        self.folder = folder
        self.runner = runner
        # with split, what went to standard error; else it is in stdout, in
        # the order a terminal shows it
        self.stderr = b""

    def path(self, name):
        """The tool's full path text of name in the scratch folder."""
        return self.runner.tool_path(os.path.join(self.folder, name))

    def __repr__(self):
        return "Result(status=%r, stdout=%r, notifications=%r, files=%r)" % (
            self.status, self.stdout, self.notifications, sorted(self.files))


class _SocketWindow:
    """The front end's window natively: a listener on "<handle>-SOCK"."""

    def __init__(self, folder, handle, stop_at):
        self.notifications = []
        self.path = os.path.join(folder, "%d-SOCK" % handle)
        self.folder = folder
        self.stop_at = stop_at
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(4)
        self.listener.settimeout(0.2)
        self.closing = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.closing:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with connection:
                buffered = b""
                while True:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break
                    buffered += chunk
                    while len(buffered) >= 8:
                        record, buffered = buffered[:8], buffered[8:]
                        note = struct.unpack("<ii", record)
                        self.notifications.append(note)
                        if self.stop_at == note:
                            open(os.path.join(self.folder, "stop"), "wb").close()
                        connection.sendall(b"\x01")

    def close(self):
        self.closing = True
        self.thread.join(5)
        self.listener.close()
        if os.path.exists(self.path):
            os.unlink(self.path)


# Now and then, on a loaded machine, Wine fails to start a program at all:
# status 1 or 127 from the loader (the helper: no line), nothing on standard
# output and no report of an exception. Such a start is tried again (a run of
# the tool that ends 1 has changed nothing); a program that crashed is not.
WINE_LOADER_FAILED = (1, 127)
WINE_LAUNCH_ATTEMPTS = 3


def _wine_did_not_start(done, sign_of_no_start):
    return sign_of_no_start and not done.stdout.strip() and b"nhandled" not in (done.stderr or b"")


def _report_launch_failure(done, attempt):
    sys.stderr.write("wine did not start the program (attempt %d, status %d): %r\n"
                     % (attempt + 1, done.returncode, (done.stderr or b"")[-2000:]))
    if attempt + 1 < WINE_LAUNCH_ATTEMPTS:
        time.sleep(1)


class ToolRunner:
    def __init__(self, tool, wine=False, helper=None, wineprefix=None, wine_loader="wine"):
        self.tool = os.path.abspath(tool)
        self.wine = wine
        self.wine_loader = wine_loader
        self.helper = os.path.abspath(helper) if helper else None
        self.wineprefix = wineprefix
        self._own_prefix = None
        if wine and not wineprefix:
            self.wineprefix = self._shared_prefix()

    # ---- set-up -----------------------------------------------------------

    @staticmethod
    def add_arguments(parser):
        parser.add_argument("--tool", required=True, help="OrvaneC or OrvaneC.exe")
        parser.add_argument("--wine", action="store_true", help="run the tool under Wine")
        parser.add_argument("--wine-loader", default="wine", help="wine, or wine64 for 64-bit programs")
        parser.add_argument("--helper", help="notify_window.exe (Wine runs)")

    @classmethod
    def from_args(cls, argv=None):
        parser = argparse.ArgumentParser()
        cls.add_arguments(parser)
        args, rest = parser.parse_known_args(argv)
        return cls(args.tool, args.wine, args.helper, wine_loader=args.wine_loader), rest

    def _shared_prefix(self):
        """One prefix per test run: the one named by ORVANE_WINEPREFIX_FILE,
        else a fresh one of this process."""
        named = os.environ.get("ORVANE_WINEPREFIX_FILE")
        if named and os.path.exists(named):
            with open(named) as f:
                prefix = f.read().strip()
            if prefix and os.path.isdir(prefix):
                return prefix
        prefix = make_wine_prefix()
        self._own_prefix = prefix
        return prefix

    def close(self):
        if self._own_prefix:
            remove_wine_prefix(self._own_prefix)
            self._own_prefix = None

    # ---- paths and texts --------------------------------------------------

    def tool_path(self, unix_path):
        """How the tool writes a full path: Z:\\... under Wine."""
        if self.wine:
            return "Z:" + unix_path.replace("/", "\\")
        return unix_path

    @property
    def separator(self):
        return "\\" if self.wine else "/"

    def expected(self, text):
        """Standard-output bytes of a text of the system: Shift-JIS with CR LF
        line ends under Wine, the locale's UTF-8 natively."""
        if self.wine:
            return text.replace("\n", "\r\n").encode("cp932")
        return text.encode("utf-8")

    def environment(self, japanese, extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
        if self.wine:
            env["LC_ALL"] = "ja_JP.SJIS" if japanese else "en_US.UTF-8"
            env["WINEPREFIX"] = self.wineprefix
            env["WINEDEBUG"] = "-all"
        else:
            env["LC_ALL"] = "ja_JP.UTF-8" if japanese else "C.UTF-8"
        if extra:
            env.update(extra)
        return env

    # ---- running ----------------------------------------------------------

    def run(self, args=(), files=None, folders=(), frontend=False, options=None, stop_at=None,
            japanese=False, env=None, timeout=120, setup=None, keep=False, split=False, stdin=None):
        """Run the tool in a fresh scratch folder holding files ({relative
        name: bytes}) and folders. With frontend the tool is started as the
        front end starts it, with the option file holding options (bytes or
        text; None writes none), and stop_at = (id, value) creates the stop
        file when that notification arrives. setup(folder) may prepare more.
        Answers a Result with the files left behind (option file and socket
        removed, as the front end does). Natively standard error comes in
        stdout, as a terminal shows both, unless split keeps it apart in
        Result.stderr; stdin (bytes) is the tool's standard input."""
        folder = tempfile.mkdtemp(prefix="orvane-cli-")
        try:
            for name in folders:
                os.makedirs(os.path.join(folder, os.fsdecode(name)), exist_ok=True)
            for name, data in (files or {}).items():
                full = os.path.join(folder, os.fsdecode(name))
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "wb") as f:
                    f.write(data if isinstance(data, bytes) else data.encode())
            if setup:
                setup(folder)
            if isinstance(options, str):
                options = options.encode("cp932")
            if frontend and self.wine:
                status, stdout, notes = self._run_wine_frontend(folder, options, stop_at, japanese, env, timeout)
            elif frontend:
                status, stdout, notes = self._run_native_frontend(folder, args, options, stop_at, japanese, env,
                                                                  timeout)
            else:
                status, stdout, notes = self._run_plain(folder, list(args), japanese, env, timeout, split, stdin)
            result = Result(status, stdout, notes, self._files_left(folder), folder, self)
            if split:
                result.stdout, result.stderr = stdout

        finally:
            if not keep:
                shutil.rmtree(folder, ignore_errors=True)
        return result

    def run_in(self, folder, args, japanese=False, env=None, timeout=120):
        """Run the tool plainly in a folder of the caller's, which keeps
        whatever the tool leaves there (the Result lists no files)."""
        status, stdout, notes = self._run_plain(folder, list(args), japanese, env, timeout)
        return Result(status, stdout, notes, None, folder, self)

    def _command(self, program, args):
        if self.wine:
            return [self.wine_loader, program] + args
        return [program] + args

    def _run_plain(self, folder, args, japanese, env, timeout, split=False, stdin=None):
        # Wine's own lines on standard error are no part of the tool's
        joined = not split and not self.wine
        for attempt in range(WINE_LAUNCH_ATTEMPTS if self.wine else 1):
            done = subprocess.run(self._command(self.tool, args), cwd=folder, env=self.environment(japanese, env),
                                  input=stdin if stdin is not None else b"",
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT if joined else subprocess.PIPE,
                                  timeout=timeout)
            if not (self.wine and _wine_did_not_start(done, done.returncode in WINE_LOADER_FAILED)):
                break
            _report_launch_failure(done, attempt)
        if split:
            return done.returncode, (done.stdout, done.stderr), []
        return done.returncode, done.stdout, []

    def _run_native_frontend(self, folder, args, options, stop_at, japanese, env, timeout):
        option_name = "%d-TMP" % NATIVE_WINDOW
        option_path = os.path.join(folder, option_name)
        if options is not None:
            with open(option_path, "wb") as f:
                f.write(options)
        window = _SocketWindow(folder, NATIVE_WINDOW, stop_at)
        try:
            done = subprocess.run([self.tool, "/w" + option_name] + list(args), cwd=folder,
                                  env=self.environment(japanese, env), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=timeout)
        finally:
            window.close()
        if os.path.exists(option_path):
            os.unlink(option_path)
        return done.returncode, done.stdout, window.notifications

    def _run_wine_frontend(self, folder, options, stop_at, japanese, env, timeout):
        source = "-"
        holder = None
        if options is not None:
            holder = tempfile.NamedTemporaryFile(delete=False, prefix="orvane-options-")
            holder.write(options)
            holder.close()
            source = self.tool_path(holder.name)
        command = [self.wine_loader, self.helper, self.tool_path(self.tool), source]
        if stop_at:
            command += [str(stop_at[0]), str(stop_at[1])]
        try:
            for attempt in range(WINE_LAUNCH_ATTEMPTS):
                done = subprocess.run(command, cwd=folder, env=self.environment(japanese, env),
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
                # the helper ends every run it starts with an "exit" line
                if not _wine_did_not_start(done, b"exit" not in done.stdout):
                    break
                _report_launch_failure(done, attempt)
        finally:
            if holder:
                os.unlink(holder.name)
        notes = []
        status = None
        other = b""
        # the tool shares the helper's standard output: whatever is not the
        # helper's own line is the tool's
        for line in done.stdout.splitlines(keepends=True):
            words = line.split()
            if len(words) == 2 and words[0] == b"exit" and words[1].isdigit():
                status = int(words[1])
            elif len(words) == 2 and all(w.lstrip(b"-").isdigit() for w in words):
                notes.append((int(words[0]), int(words[1])))
            else:
                other += line
        if status is None:
            raise AssertionError("notify_window failed (%d): %r %r" % (done.returncode, done.stdout, done.stderr))
        return status, other, notes

    @staticmethod
    def _files_left(folder):
        left = {}
        for root, dirs, names in os.walk(folder):
            for name in names:
                full = os.path.join(root, name)
                relative = os.path.relpath(full, folder)
                if not stat.S_ISREG(os.lstat(full).st_mode):
                    left[relative] = None  # a pipe or device: never opened
                    continue
                with open(full, "rb") as f:
                    left[relative] = f.read()
            for name in dirs:
                left[os.path.relpath(os.path.join(root, name), folder) + "/"] = None
        return left


def read_sample():
    """The bytes of the project's samples/sample.pdf."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "sample.pdf")
    with open(path, "rb") as f:
        return f.read()


def run_tests(runner, rest):
    """unittest's main over the rest of the command line; the runner's prefix
    goes at the end."""
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        runner.close()


def make_wine_prefix():
    """A fresh Wine prefix in a temporary folder, initialised once, with a
    wine server kept running until remove_wine_prefix."""
    prefix = tempfile.mkdtemp(prefix="orvane-wine-")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                   timeout=600)
    # wineboot's own server ends once its last program does; a "wineserver -p"
    # started while it still runs finds it and leaves it as it is, so every
    # later run would start (and wait for) a server of its own
    subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                   timeout=120)
    subprocess.Popen(["wineserver", "-p"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).wait()
    # the first program under a new server starts Wine's services, which stay
    # as long as the server does: they must not hold a test's output pipes open
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False, timeout=300)
    return prefix


def remove_wine_prefix(prefix):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    shutil.rmtree(prefix, ignore_errors=True)


def every_object_notifications(highest_object, marked_objects=(), page_count=0):
    """The notifications of one file that is rotated through to the end, one
    of each kind at every point: the reading stages, the document's pages and
    how many turn (each rotated page object once), then a progress (and a mark
    before it for every rotated page object) per object number 1..N."""
    notes = [(NOTIFY_PHASE, 1), (NOTIFY_PROGRESS, 0), (NOTIFY_PHASE, 2), (NOTIFY_PROGRESS, 1),
             (NOTIFY_PROGRESS, 2), (NOTIFY_PROGRESS, 3), (NOTIFY_PROGRESS, 4),
             (NOTIFY_PAGE_COUNT, page_count), (NOTIFY_TURNED, len(marked_objects)), (NOTIFY_PHASE, 3),
             (NOTIFY_PROGRESS, 5)]
    for i in range(1, highest_object + 1):
        value = 5 + 95 * i // highest_object
        if i in marked_objects:
            notes.append((NOTIFY_MARK, value))
        notes.append((NOTIFY_PROGRESS, value))
    return notes


def without_repeats(notes):
    """What the tool sends of notes: a progress or a mark only when its value
    differs from the last one of its kind sent for the file."""
    sent = []
    last = {}
    for note in notes:
        kind, value = note
        if kind == NOTIFY_PHASE and value == 1:
            last = {}
        elif kind in (NOTIFY_PROGRESS, NOTIFY_MARK):
            if last.get(kind) == value:
                continue
            last[kind] = value
        sent.append(note)
    return sent


def progress_notifications(highest_object, marked_objects=(), page_count=0):
    """The notifications the tool sends for one file rotated through to the end."""
    return without_repeats(every_object_notifications(highest_object, marked_objects, page_count))


def drawn_progress(notes):
    """What the progress dialog shows of one file's notifications: each
    refresh as (label, bars drawn, marked positions below them)."""
    labels = {1: "Reading File", 2: "Analyzing File", 3: "Creating File"}
    phase, progress, shown, marks, refreshes = "", 0, 0, set(), []
    for kind, value in notes:
        if kind == NOTIFY_PHASE:
            phase = labels.get(value, "")
        elif kind == NOTIFY_MARK:
            marks.add(value)
        elif kind == NOTIFY_PROGRESS:
            progress = value
            if value != shown:
                shown = value
                refreshes.append((phase, value, tuple(sorted(m for m in marks if m < value))))
    return refreshes, progress, sorted(marks)


if __name__ == "__main__":
    # wine_prefix setup FILE / cleanup FILE: one prefix for a whole test run
    if len(sys.argv) == 3 and sys.argv[1] == "setup":
        with open(sys.argv[2], "w") as f:
            f.write(make_wine_prefix())
    elif len(sys.argv) == 3 and sys.argv[1] == "cleanup":
        if os.path.exists(sys.argv[2]):
            with open(sys.argv[2]) as f:
                remove_wine_prefix(f.read().strip())
            os.unlink(sys.argv[2])
    else:
        sys.exit("usage: orvane_cli.py setup|cleanup FILE")
