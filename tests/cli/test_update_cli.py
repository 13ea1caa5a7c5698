"""Outputs written as an incremental update (/i, and every signed source):
the source's bytes unchanged and an update after them. A table of sources of
every cross-reference form, checked with qpdf and pdfinfo; signatures made at
test time with openssl and mutool and checked with pdfsig; the update
appended to the source in place, with failures and kills along the way."""

import os
import platform
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "modern"))
from orvane_cli import ToolRunner, read_sample, run_tests  # noqa: E402
import make_fuzz_seeds  # noqa: E402
import test_files_cli  # noqa: E402
import test_output_bytes_cli  # noqa: E402
from test_driver_cli import final  # noqa: E402

RUNNER = None
SAMPLE = None
ID = b"/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"


def classic_file(objects, info=None):
    """One classic section with the fixed /ID: objects is {number: body}, catalog 1."""
    return test_output_bytes_cli.classic_file(objects, info, b" " + ID)


def sample_objects():
    """The sample's objects by number."""
    found = re.findall(rb"(\d+) 0 obj\n(.*?)\nendobj", SAMPLE, re.S)
    return {int(number): body for number, body in found}


def hybrid_file():
    """The sample with its pages in an object stream that only the /XRefStm
    lists: the classic table leaves their numbers out."""
    objects = sample_objects()
    packed = [(n, objects.pop(n).decode()) for n in (3, 4, 5)]
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    offsets[11] = len(out)
    out += make_fuzz_seeds.objstm(11, packed)
    stream_at = len(out)
    out += make_fuzz_seeds.xref_stream(12, {n: (2, 11, i) for i, (n, _) in enumerate(packed)}, 13)
    table = len(out)
    out += b"xref\n0 3\n0000000000 65535 f \n"
    out += b"".join(b"%010d 00000 n \n" % offsets[n] for n in (1, 2))
    out += b"6 6\n" + b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(6, 12))
    out += b"trailer\n<< /Size 13 /Root 1 0 R /Info 10 0 R /XRefStm %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        stream_at, ID, table)
    return bytes(out)


def repeated_page_file():
    """The sample with its first page listed again at the end of the tree."""
    objects = sample_objects()
    objects[2] = b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 3 0 R] /Count 4 /MediaBox [0 0 612 792] >>"
    return classic_file(objects, 10)


def qpdf(*args):
    return subprocess.run(["qpdf"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def object_streams_file(source, *options):
    """source rewritten by qpdf with object streams and a cross-reference stream (and options)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "in.pdf")
        with open(path, "wb") as f:
            f.write(source)
        done = qpdf("--object-streams=generate", *options, path, os.path.join(folder, "out.pdf"))
        assert done.returncode == 0, done.stderr
        with open(os.path.join(folder, "out.pdf"), "rb") as f:
            return f.read()


def check_status(data):
    """qpdf --check's status for the bytes: 0 clean, 3 warnings, 2 errors."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        return qpdf("--check", f.name).returncode


def rotations(data):
    """Every page's rotation as pdfinfo reads it."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        done = subprocess.run(["pdfinfo", "-f", "1", "-l", "9999", f.name], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    return [int(r) for r in re.findall(rb"Page +\d+ rot: +(\d+)", done.stdout)]


def information(data):
    """pdfinfo's report of the document."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        return subprocess.run(["pdfinfo", f.name], stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def revision_ends(data):
    """Where each revision of data ends: after each "%%EOF" and its line end."""
    return [m.end() for m in re.finditer(rb"%%EOF\r?\n?", data)]


class UpdateTable(unittest.TestCase):
    """Each source rotated with /p2- /r270 /i into a new file."""

    @classmethod
    def setUpClass(cls):
        once = RUNNER.run(["sample.pdf", "once.pdf", "/p1", "/r90", "/i"], files={"sample.pdf": SAMPLE})
        assert once.status == 0, once
        with open(os.path.join(HERE, "..", "fuzz", "seeds", "incremental.pdf"), "rb") as f:
            incremental = f.read()
        cls.SOURCES = {
            "classic table": SAMPLE,
            "cross-reference stream with object streams": object_streams_file(SAMPLE),
            "hybrid, pages hidden in an object stream": hybrid_file(),
            "object stream extending another": make_fuzz_seeds.two_object_streams(),
            "earlier update": incremental,
            "update of an update": once.files["once.pdf"],
            "page listed twice": repeated_page_file(),
            "encrypted, AES-128": object_streams_file(SAMPLE, "--object-streams=disable", "--encrypt", "", "owner",
                                                      "128", "--use-aes=y", "--"),
            "encrypted, AES-256, pages in object streams": object_streams_file(SAMPLE, "--encrypt", "", "owner",
                                                                                "256", "--"),
        }

    def test_each_source_comes_out_whole_with_an_update_after_it(self):
        for name, source in self.SOURCES.items():
            with self.subTest(source=name):
                encrypted = name.startswith("encrypted")
                result = RUNNER.run(["in.pdf", "out.pdf", "/p2-", "/r270", "/i"] + (["/e"] if encrypted else []),
                                    files={"in.pdf": source})
                self.assertEqual(result.status, 0, result)
                output = result.files["out.pdf"]
                # the new information dictionary's strings read back (through the file's own encryption);
                # the earlier update's /Info names an object it freed
                if name != "earlier update":
                    self.assertIn(b"OrvaneC Ver 0.80", information(output))
                self.assertEqual(output[:len(source)], source)
                self.assertEqual(result.files["in.pdf"], source)
                self.assertLessEqual(check_status(output), check_status(source))
                before = rotations(source)
                self.assertTrue(before)
                self.assertEqual(rotations(output), before[:1] + [(r + 270) % 360 for r in before[1:]])
                # every earlier revision still reads as it did
                for end in revision_ends(source):
                    self.assertEqual(rotations(output[:end]), rotations(source[:end]))
                self.assertEqual(len(revision_ends(output)), len(revision_ends(source)) + 1)

    def test_the_section_takes_the_form_of_the_newest_one(self):
        forms = {"classic table": b"xref", "cross-reference stream with object streams": b"/Type /XRef",
                 "hybrid, pages hidden in an object stream": b"xref"}
        for name, form in forms.items():
            with self.subTest(source=name):
                source = self.SOURCES[name]
                result = RUNNER.run(["in.pdf", "out.pdf", "/r90", "/i"], files={"in.pdf": source})
                update = result.files["out.pdf"][len(source):]
                self.assertIn(form, update)
                self.assertNotIn(b"/XRef" if form == b"xref" else b"\nxref\n", update)
                prev = int(re.search(rb"/Prev (\d+)", update).group(1))
                self.assertEqual(prev, int(re.findall(rb"startxref\s+(\d+)", source)[-1]))
                # the first /ID string is the document's own, the second is new
                if b"/ID" in source:
                    kept = re.findall(rb"/ID\s*\[\s*<(\w+)>", source)[-1]
                    first, second = re.findall(rb"/ID\s*\[\s*<(\w+)>\s*<(\w+)>", update)[0]
                    self.assertEqual(first, kept)
                    self.assertNotEqual(second.lower(), first.lower())

    def test_a_page_held_in_an_object_stream_comes_out_as_an_object_of_its_own(self):
        source = self.SOURCES["hybrid, pages hidden in an object stream"]
        result = RUNNER.run(["in.pdf", "out.pdf", "/p1", "/r90", "/i"], files={"in.pdf": source})
        update = result.files["out.pdf"][len(source):]
        self.assertRegex(update, rb"^3 0 obj\n<< /Type /Page .*/Rotate 90")
        # the object stream stays as it was, and only the page and the information dictionary are written
        self.assertEqual(re.findall(rb"(\d+) 0 obj", update), [b"3", b"10"])

    def test_an_update_of_thousands_of_pages_lists_each_where_it_stands(self):
        # enough pages that the update is built in pieces side by side; the information
        # dictionary's number stands among the pages', so it comes out between two of them;
        # a stream among them makes the source large enough to be mapped
        pages = 5000
        numbers = [n for n in range(3, pages + 5) if n not in (2000, 2500)]
        padding = b"0 0 m\n" * 200000
        objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
                   2: b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 200 200] >>" % (
                       b" ".join(b"%d 0 R" % n for n in numbers), pages),
                   2000: b"<< /Title (many pages) >>",
                   2500: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(padding), padding)}
        objects.update({n: b"<< /Type /Page /Parent 2 0 R >>" for n in numbers})
        source = classic_file(objects, 2000)
        epoch = {"SOURCE_DATE_EPOCH": "0"}
        new = RUNNER.run(["in.pdf", "out.pdf", "/r90", "/i"], files={"in.pdf": source}, env=epoch)
        self.assertEqual(new.status, 0, new)
        output = new.files["out.pdf"]
        self.assertEqual(output[:len(source)], source)
        self.assertEqual(check_status(output), 0)
        self.assertEqual(rotations(output), [90] * pages)
        update = output[len(source):]
        self.assertEqual([int(n) for n in re.findall(rb"(\d+) 0 obj", update)], sorted(numbers + [2000]))
        table = update[update.rindex(b"\nxref\n"):]
        for first, count, rows in re.findall(rb"\n(\d+) (\d+)\n((?:\d{10} \d{5} n \r?\n)+)", table):
            offsets = re.findall(rb"(\d{10}) \d{5} n", rows)
            self.assertEqual(len(offsets), int(count))
            for number, offset in enumerate(offsets, int(first)):
                self.assertTrue(output.startswith(b"%d 0 obj" % number, int(offset)), number)
        in_place = RUNNER.run(["in.pdf", "in.pdf", "/r90", "/i"], files={"in.pdf": source}, env=epoch)
        self.assertEqual(in_place.status, 0, in_place)
        self.assertEqual(in_place.files["in.pdf"], output)

    def test_without_the_switch_the_output_is_written_in_full(self):
        result = RUNNER.run(["sample.pdf", "out.pdf", "/r90"], files={"sample.pdf": SAMPLE})
        self.assertNotEqual(result.files["out.pdf"][:len(SAMPLE)], SAMPLE)

    def test_a_source_that_needs_the_rebuild_is_written_in_full_and_says_so(self):
        damaged = SAMPLE[:SAMPLE.rfind(b"startxref")] + b"startxref\n3\n%%EOF\n"
        for japanese, line in ((False, "Can't take an update: written in full\n"),
                               (True, "追加更新ができないファイルです: 全体を書き直しました\n")):
            with self.subTest(japanese=japanese):
                result = RUNNER.run(["in.pdf", "out.pdf", "/r90", "/i"], files={"in.pdf": damaged}, japanese=japanese)
                self.assertEqual(result.status, 0)
                self.assertIn(RUNNER.expected(line), result.stdout)
                self.assertNotEqual(result.files["out.pdf"][:len(damaged)], damaged)
                self.assertEqual(check_status(result.files["out.pdf"]), 0)

    def test_a_switch_with_more_letters_is_a_bad_parameter(self):
        result = RUNNER.run(["sample.pdf", "/r90", "/ix"], files={"sample.pdf": SAMPLE})
        self.assertEqual(result.status, 1)


def signing_tools():
    return all(shutil.which(tool) for tool in ("openssl", "mutool", "pdfsig"))


class Signatures(unittest.TestCase):
    """A fixture signed here with a test certificate of its own."""

    FIELD = 6

    @classmethod
    def setUpClass(cls):
        if not signing_tools():
            raise unittest.SkipTest("needs openssl, mutool and pdfsig")
        page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R%s >>"
        text = b"BT /F1 24 Tf 72 700 Td (Signed page) Tj ET"
        cls.UNSIGNED = classic_file({
            1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> >>",
            2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            3: page % b" /Annots [6 0 R]", 4: page % b"",
            5: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text),
            6: b"<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [72 72 272 122] /P 3 0 R /F 132 >>",
            7: b"<< /Title (Signed fixture) >>"}, 7)
        cls.folder = tempfile.mkdtemp(prefix="orvane-sign-")
        path = lambda name: os.path.join(cls.folder, name)  # noqa: E731
        with open(path("unsigned.pdf"), "wb") as f:
            f.write(cls.UNSIGNED)
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("key.pem"),
                        "-out", path("cert.pem"), "-subj", "/CN=Orvane Test", "-days", "2"], **quiet)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", path("key.pem"), "-in", path("cert.pem"),
                        "-out", path("cert.pfx"), "-passout", "pass:test"], **quiet)
        subprocess.run(["mutool", "sign", "-s", path("cert.pfx"), "-P", "test", "-o", path("signed.pdf"),
                        path("unsigned.pdf"), str(cls.FIELD)], **quiet)
        with open(path("signed.pdf"), "rb") as f:
            cls.SIGNED = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @staticmethod
    def signature_report(data):
        with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
            f.write(data)
            f.flush()
            return subprocess.run(["pdfsig", f.name], stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout

    def test_a_signed_source_is_written_as_an_update_and_its_signature_stays_valid(self):
        self.assertIn(b"Signature is Valid.", self.signature_report(self.SIGNED))
        for japanese, line in ((False, "Signed: the rotation is appended as an update, so that the signatures "
                                       "stay valid\n"),
                               (True, "署名付きのファイルです: 署名が有効なままになるよう、回転を追加更新として書き込みました\n")):
            with self.subTest(japanese=japanese):
                result = RUNNER.run(["signed.pdf", "out.pdf", "/r90"], files={"signed.pdf": self.SIGNED},
                                    japanese=japanese)
                self.assertEqual(result.status, 0, result)
                self.assertIn(RUNNER.expected(line), result.stdout)
                output = result.files["out.pdf"]
                self.assertEqual(output[:len(self.SIGNED)], self.SIGNED)
                report = self.signature_report(output)
                self.assertIn(b"Signature is Valid.", report)
                self.assertIn(b"Not total document signed", report)
                self.assertEqual(rotations(output), [90, 90])
                self.assertEqual(check_status(output), 0)

    def certified(self, permission):
        """The signed fixture certified in an update of its own: /Perms names a
        signature whose /DocMDP transform has /P permission."""
        xref = int(re.findall(rb"startxref\s+(\d+)", self.SIGNED)[-1])
        catalog = (b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> "
                   b"/Perms << /DocMDP 9 0 R >> >>")
        signature = (b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] "
                     b"/Contents <00> /Reference [<< /Type /SigRef /TransformMethod /DocMDP "
                     b"/TransformParams << /Type /TransformParams /P %d /V /1.2 >> >>] >>" % permission)
        out = bytearray(self.SIGNED)
        at1 = len(out)
        out += b"1 0 obj\n%s\nendobj\n" % catalog
        at9 = len(out)
        out += b"9 0 obj\n%s\nendobj\n" % signature
        table = len(out)
        out += b"xref\n1 1\n%010d 00000 n \n9 1\n%010d 00000 n \n" % (at1, at9)
        size = int(re.findall(rb"/Size (\d+)", self.SIGNED)[-1])
        out += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R /Prev %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (
            max(size, 10), xref, ID, table)
        return bytes(out)

    def test_a_source_certified_against_every_change_is_refused_and_left_as_it_was(self):
        source = self.certified(1)
        for args in (["in.pdf", "out.pdf", "/r90"], ["in.pdf", "out.pdf", "/r90", "/i"], ["in.pdf", "in.pdf", "/r90"]):
            for japanese, line in ((False, "Certified with no changes allowed: not rotated\n"),
                                   (True, "変更を許さない証明付きのファイルです: 回転しません\n")):
                with self.subTest(args=args, japanese=japanese):
                    result = RUNNER.run(args, files={"in.pdf": source}, japanese=japanese)
                    self.assertEqual(result.status, 11)
                    self.assertIn(RUNNER.expected(line), result.stdout)
                    self.assertTrue(result.stdout.endswith(RUNNER.expected(final(11, japanese))))
                    self.assertEqual(result.files, {"in.pdf": source})

    def test_a_certification_that_allows_form_filling_takes_an_update(self):
        source = self.certified(2)
        result = RUNNER.run(["in.pdf", "out.pdf", "/r90"], files={"in.pdf": source})
        self.assertEqual(result.status, 0)
        self.assertEqual(result.files["out.pdf"][:len(source)], source)

    def test_a_signed_source_that_needs_the_rebuild_is_refused(self):
        damaged = self.SIGNED[:self.SIGNED.rfind(b"startxref")] + b"startxref\n3\n%%EOF\n"
        result = RUNNER.run(["in.pdf", "out.pdf", "/r90", "/i"], files={"in.pdf": damaged})
        self.assertEqual(result.status, 11)
        self.assertIn(RUNNER.expected("Signed, but it needs a rebuild, which would break the signatures: "
                                      "not rotated\n"), result.stdout)
        self.assertEqual(result.files, {"in.pdf": damaged})


class SignatureForms(unittest.TestCase):
    """Where a signature or a certification stands, on the sample with a form
    added (no signature is checked here, only the form the output takes)."""

    SIGNATURE = b"<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00>%s >>"
    NO_CHANGES = (b" /Reference [<< /Type /SigRef /TransformMethod /DocMDP "
                  b"/TransformParams << /Type /TransformParams /P 1 >> >>]")
    CATALOG = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [11 0 R] >>%s >>"

    def source(self, field, signature=None, catalog=b""):
        objects = sample_objects()
        objects[1] = self.CATALOG % catalog
        objects[11] = field
        if signature is not None:
            objects[12] = signature
        objects[13] = b"<< /FT /Sig /Parent 11 0 R /V 12 0 R >>"
        return classic_file(objects, 10)

    def test_each_form_takes_the_output_it_must(self):
        update, refused, full = "update", "refused", "full"
        cases = {
            "signature in a field of its own": (b"<< /FT /Sig /T (s) /V 12 0 R >>", self.SIGNATURE % b"", b"", update),
            "signature in a kid of a field": (b"<< /T (s) /Kids [13 0 R] >>", self.SIGNATURE % b"", b"", update),
            "usage rights in /Perms": (b"<< /FT /Tx /T (t) >>", b"<< /Type /Sig >>", b" /Perms << /UR3 12 0 R >>",
                                       update),
            "certification named by its field alone": (b"<< /FT /Sig /T (s) /V 12 0 R >>",
                                                       self.SIGNATURE % self.NO_CHANGES, b"", refused),
            "a field without a value": (b"<< /FT /Sig /T (s) >>", None, b"", full),
            "a value without /ByteRange": (b"<< /FT /Sig /T (s) /V << /Type /Sig >> >>", None, b"", full),
            "fields that name themselves": (b"<< /T (s) /Kids [11 0 R 13 0 R 11 0 R] >>", b"<< /Type /Sig >>", b"",
                                            full),
        }
        for name, (field, signature, catalog, form) in cases.items():
            with self.subTest(case=name):
                source = self.source(field, signature, catalog)
                result = RUNNER.run(["in.pdf", "out.pdf", "/r90"], files={"in.pdf": source})
                if form == refused:
                    self.assertEqual((result.status, sorted(result.files)), (11, ["in.pdf"]))
                    continue
                self.assertEqual(result.status, 0, result)
                output = result.files["out.pdf"]
                self.assertEqual(output[:len(source)] == source, form == update)
                self.assertEqual(rotations(output), [90, 180, 90])


def in_call(pid, number, seconds=20):
    """Wait until the process stands in system call number (where strace holds it)."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with open("/proc/%d/syscall" % pid) as f:
                if f.read().split()[0] == str(number):
                    return True
        except (OSError, IndexError):
            return False
        time.sleep(0.01)
    return False


class InPlace(unittest.TestCase):
    """sample.pdf sample.pdf /r90 /i: the update appended to the source itself."""

    ARGS = ["sample.pdf", "sample.pdf", "/r90", "/i"]

    def assertRotated(self, data):
        self.assertEqual(data[:len(SAMPLE)], SAMPLE)
        self.assertEqual(check_status(data), 0)
        self.assertEqual(rotations(data), [90, 180, 90])

    def test_the_file_grows_by_the_update_alone(self):
        kept = {}

        def note_identity(folder):
            kept["inode"] = os.stat(os.path.join(folder, "sample.pdf")).st_ino

        result = RUNNER.run(self.ARGS, files={"sample.pdf": SAMPLE}, setup=note_identity, keep=True)
        try:
            self.assertEqual(result.status, 0)
            output = result.files["sample.pdf"]
            self.assertRotated(output)
            # the pages and the information dictionary, nothing of the source again
            self.assertLess(len(output) - len(SAMPLE), 1024)
            if not RUNNER.wine:
                self.assertEqual(os.stat(os.path.join(result.folder, "sample.pdf")).st_ino, kept["inode"])
            self.assertEqual(sorted(result.files), ["sample.pdf"])
        finally:
            shutil.rmtree(result.folder, ignore_errors=True)

    def test_a_read_only_source_is_left_as_it_was(self):
        if RUNNER.wine:
            self.skipTest("POSIX permission bits")
        result = RUNNER.run(self.ARGS, files={"sample.pdf": SAMPLE},
                            setup=lambda folder: os.chmod(os.path.join(folder, "sample.pdf"), 0o444))
        self.assertEqual(result.status, 9)
        self.assertEqual(result.files, {"sample.pdf": SAMPLE})

    @test_files_cli.needs_strace
    def test_a_failing_write_or_flush_leaves_the_old_file(self):
        for failing in ("pwrite64:error=ENOSPC", "fsync:error=EIO"):
            with self.subTest(failing=failing):
                run = test_files_cli.Straced(self.ARGS, ["-e", "inject=" + failing])
                try:
                    status, _, files, _ = run.finish()
                finally:
                    run.close()
                self.assertEqual(status, 9)
                self.assertEqual(files["sample.pdf"], SAMPLE)

    @test_files_cli.needs_strace
    def test_a_kill_leaves_the_old_file_or_the_rotated_one(self):
        # before the update is written, while it is flushed, once it is written (x86-64 call numbers)
        if platform.machine() != "x86_64":
            self.skipTest("system call numbers of x86-64")
        pwrite, fsync = 18, 74
        for delayed, call, rotated in (("pwrite64:delay_enter=3000000", pwrite, False),
                                       ("fsync:delay_enter=3000000", fsync, True),
                                       ("pwrite64:delay_exit=3000000", pwrite, True)):
            with self.subTest(delayed=delayed):
                run = test_files_cli.Straced(self.ARGS, ["-e", "inject=" + delayed])
                try:
                    pid = run.tool_pid()
                    self.assertTrue(in_call(pid, call), "the tool never reached the delayed call")
                    os.kill(pid, signal.SIGKILL)
                    _, _, files, _ = run.finish()
                finally:
                    run.close()
                if rotated:
                    self.assertRotated(files["sample.pdf"])
                else:
                    self.assertEqual(files["sample.pdf"], SAMPLE)

    def test_a_kill_under_wine_leaves_the_old_file_or_the_rotated_one(self):
        # no tracer reaches into a Windows program's calls: it is killed at fractions
        # of a whole run's time, most of them near its end, where the append stands
        if not RUNNER.wine:
            self.skipTest("natively the traced kills stop the tool at its calls")
        started = time.time()
        whole = RUNNER.run(self.ARGS, files={"sample.pdf": SAMPLE})
        took = time.time() - started
        self.assertEqual(whole.status, 0, whole.stdout)
        self.assertRotated(whole.files["sample.pdf"])
        for share in (0.0, 0.3, 0.6, 0.75, 0.85, 0.9, 0.94, 0.97, 0.99):
            with self.subTest(share=share):
                folder = tempfile.mkdtemp(prefix="orvane-kill-")
                try:
                    source = os.path.join(folder, "sample.pdf")
                    with open(source, "wb") as f:
                        f.write(SAMPLE)
                    process = subprocess.Popen(RUNNER._command(RUNNER.tool, self.ARGS), cwd=folder,
                                               env=RUNNER.environment(False), stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                    time.sleep(took * share)
                    process.kill()
                    process.wait(timeout=60)
                    with open(source, "rb") as f:
                        data = f.read()
                    if data != SAMPLE:
                        self.assertRotated(data)
                    self.assertEqual(os.listdir(folder), ["sample.pdf"])
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

def main():
    global RUNNER, SAMPLE
    RUNNER, rest = ToolRunner.from_args()
    SAMPLE = read_sample()
    test_files_cli.RUNNER, test_files_cli.SAMPLE, test_files_cli.OLDER = RUNNER, SAMPLE, b"an older output"
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
