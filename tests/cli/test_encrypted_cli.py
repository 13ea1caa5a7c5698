"""Encrypted sources, natively or under Wine: qpdf encrypts the sample (and
a file that lists a page twice) at test time, the tool rotates each with /e,
and independent readers check the output: qpdf --check with the password,
the rotations pdfinfo reads, the Encrypt dictionary and /ID as the source had
them, the strings read back deciphered, and text and rendering against
qpdf --rotate of the same source. Without /e every one ends with 6."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orvane_cli import ToolRunner, run_tests  # noqa: E402

RUNNER = None
EPOCH = {"SOURCE_DATE_EPOCH": "1700000000"}
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SAMPLE_ROTATIONS = [0, 90, 0]
TWICE_STRING = b"a string in the page"
HAVE_ORACLES = all(shutil.which(tool) for tool in ("qpdf", "pdfinfo", "pdftotext", "pdftoppm"))

# name: (user password, owner password, key bits, qpdf options, object streams, status with /e, key known)
CASES = {
    "R 2": ("", "owner", "40", [], False, 0, True),
    "R 3": ("", "owner", "128", ["--use-aes=n"], False, 0, True),
    "R 4 RC4, clear metadata": ("", "owner", "128", ["--use-aes=n", "--force-V4", "--cleartext-metadata"], False, 0,
                                True),
    "R 4 AES": ("", "owner", "128", ["--use-aes=y"], False, 0, True),
    "R 4 AES, pages in object streams": ("", "owner", "128", ["--use-aes=y"], True, 0, True),
    "R 5": ("", "owner", "256", ["--force-R5"], False, 0, True),
    "R 6": ("", "owner", "256", [], False, 0, True),
    "R 6, clear metadata": ("", "owner", "256", ["--cleartext-metadata"], False, 0, True),
    "R 6, pages in object streams": ("", "owner", "256", [], True, 0, True),
    "R 6, empty owner password": ("user", "", "256", [], False, 0, True),
    # qpdf makes the owner password of R 2 to 4 the user's when it is empty
    "R 3, owner password the user's": ("user", "", "128", ["--use-aes=n"], False, 0, False),
    "R 4, user password set": ("user", "owner", "128", ["--use-aes=y"], False, 0, False),
    "R 6, user password set": ("user", "owner", "256", [], False, 0, False),
    "R 6, user password set, pages in object streams": ("user", "owner", "256", [], True, 6, False),
    "R 3, assembly only": ("", "owner", "128", ["--use-aes=n", "--modify=assembly"], False, 0, True),
    "R 6, assembly only": ("", "owner", "256", ["--modify=assembly"], False, 0, True),
    "R 3, no modification": ("", "owner", "128", ["--use-aes=n", "--modify=none"], False, 6, True),
    "R 2, no modification": ("", "owner", "40", ["--modify=n"], False, 6, True),
}


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def encrypt(folder, source, name, user, owner, bits, options, object_streams):
    path = os.path.join(folder, name)
    streams = ["--object-streams=generate"] if object_streams else ["--object-streams=disable"]
    # allow-insecure: an empty owner password beside a user password
    done = run(["qpdf", "--allow-weak-crypto"] + streams + ["--encrypt", user, owner, bits] + options +
               (["--allow-insecure"] if owner == "" and bits == "256" else []) + ["--", source, path])
    assert done.returncode == 0, done.stderr
    with open(path, "rb") as f:
        return f.read()


def twice_source():
    """Three pages, the first listed twice, with strings of its own."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 5 0 R /PieceInfo << /Orvane << "
           b"/Private (" + TWICE_STRING + b") /LastModified (D:20260101000000) >> >> >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 5 0 R >>",
        5: b"<< /Length 11 >>\nstream\n0 0 m 9 9 l\nendstream",
        6: b"<< /Title (Twice) >>",
    }
    out, offsets = bytearray(b"%PDF-1.4\n"), {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offsets[n] for n in sorted(objects))
    out += b"trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def encrypt_reference(data):
    return re.search(rb"/Encrypt\s+(\d+)\s+(\d+)\s+R", data)


def object_bytes(data, number):
    found = re.search(rb"(?<![0-9])%d 0 obj.*?endobj" % number, data, re.S)
    return found.group(0) if found else None


def trailer_id(data):
    found = re.findall(rb"/ID\s*\[\s*(<[0-9A-Fa-f]*>)\s*(<[0-9A-Fa-f]*>)\s*\]", data)
    return found[-1] if found else None


@unittest.skipUnless(HAVE_ORACLES, "needs qpdf and poppler-utils")
class EncryptedSources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvane-encrypted-")
        sample = os.path.join(ROOT, "samples", "sample.pdf")
        cls.sources = {name: encrypt(cls.folder, sample, "%d.pdf" % k, *case[:5])
                       for k, (name, case) in enumerate(CASES.items())}
        twice = os.path.join(cls.folder, "twice.pdf")
        with open(twice, "wb") as f:
            f.write(twice_source())
        cls.twice = {key: encrypt(cls.folder, twice, "twice-%s.pdf" % key, user, "owner", "256", [], False)
                     for key, user in (("known", ""), ("unknown", "user"))}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def rotate(self, source, *switches):
        result = RUNNER.run(["in.pdf", "out.pdf"] + list(switches), files={"in.pdf": source}, env=EPOCH)
        self.assertEqual(result.files["in.pdf"], source)
        return result

    def scratch(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def rotations(self, path, password):
        done = run(["pdfinfo", "-upw", password, "-f", "1", "-l", "99", path])
        return [int(r) for r in re.findall(rb"rot:\s+(\d+)", done.stdout)]

    def info(self, path, password, key):
        done = run(["pdfinfo", "-upw", password, path])
        found = re.search(rb"^%s:\s*(.*)$" % key, done.stdout, re.M)
        return found.group(1).strip() if found else None

    def assert_sound(self, path, password):
        done = run(["qpdf", "--password=" + password, "--check", path])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn(b"No syntax or stream encoding errors", done.stdout)

    def test_each_kind(self):
        for k, (name, (user, owner, bits, options, streams, status, key)) in enumerate(CASES.items()):
            with self.subTest(name):
                source = self.sources[name]
                self.assertEqual(self.rotate(source, "/r90").status, 6)
                result = self.rotate(source, "/e", "/r90")
                self.assertEqual(result.status, status)
                if status != 0:
                    self.assertNotIn("out.pdf", result.files)
                    continue
                output = result.files["out.pdf"]
                path = self.scratch("out-%d.pdf" % k, output)
                self.assert_sound(path, user)
                self.assertEqual(self.rotations(path, user), [(r + 90) % 360 for r in SAMPLE_ROTATIONS])
                # the encryption as the author set it: the same dictionary, the same /ID
                number = int(encrypt_reference(source).group(1))
                self.assertEqual(encrypt_reference(output).group(0), encrypt_reference(source).group(0))
                self.assertEqual(object_bytes(output, number), object_bytes(source, number))
                self.assertEqual(trailer_id(output), trailer_id(source))
                shown = run(["qpdf", "--password=" + user, "--show-encryption", path]).stdout
                self.assertEqual(shown.split(b"\n")[:3],
                                 run(["qpdf", "--password=" + user, "--show-encryption",
                                      os.path.join(self.folder, "%d.pdf" % k)]).stdout.split(b"\n")[:3])
                # strings read back deciphered: the source's title; a producer of the tool's only with the key
                self.assertEqual(self.info(path, user, b"Title"), b"Orvane sample")
                producer = self.info(path, user, b"Producer")
                self.assertEqual(producer == b"OrvaneC Ver 0.80", key, producer)
                self.assert_like_qpdf(os.path.join(self.folder, "%d.pdf" % k), path, user)

    def assert_like_qpdf(self, source, path, password):
        """Text and the first page's pixels as qpdf --rotate=+90 gives them."""
        reference = os.path.join(self.folder, "qpdf-rotated.pdf")
        done = run(["qpdf", "--password=" + password, "--rotate=+90", source, reference])
        self.assertIn(done.returncode, (0, 3), done.stderr)
        texts = [run(["pdftotext", "-upw", password, p, "-"]).stdout for p in (reference, path)]
        self.assertEqual(texts[0], texts[1])
        self.assertIn(b"Orvane sample", texts[1])
        pixels = [run(["pdftoppm", "-upw", password, "-r", "20", "-f", "1", "-l", "1", p]).stdout
                  for p in (reference, path)]
        self.assertGreater(len(pixels[1]), 1000)
        self.assertEqual(pixels[0], pixels[1])

    def test_reruns_are_identical(self):
        for name in ("R 4 AES", "R 6, pages in object streams"):
            with self.subTest(name):
                first = self.rotate(self.sources[name], "/e", "/p2", "/r270").files["out.pdf"]
                self.assertEqual(self.rotate(self.sources[name], "/e", "/p2", "/r270").files["out.pdf"], first)

    def test_incremental_update(self):
        # /i appends the turned pages, the copies and the information dictionary under the same encryption
        for name in ("R 4 AES", "R 6, pages in object streams"):
            with self.subTest(name):
                source = self.sources[name]
                result = self.rotate(source, "/e", "/i", "/p2", "/r90")
                self.assertEqual(result.status, 0)
                output = result.files["out.pdf"]
                self.assertEqual(output[:len(source)], source)
                path = self.scratch("update-out.pdf", output)
                self.assert_sound(path, "")
                self.assertEqual(self.rotations(path, ""), [0, 180, 0])
                self.assertEqual(self.info(path, "", b"Producer"), b"OrvaneC Ver 0.80")
                self.assertEqual(trailer_id(output), trailer_id(source))

    def test_page_listed_twice(self):
        # with the key the copy's strings are enciphered for the copy's own number
        result = self.rotate(self.twice["known"], "/e", "/p2", "/r90")
        self.assertEqual(result.status, 0)
        path = self.scratch("twice-out.pdf", result.files["out.pdf"])
        self.assert_sound(path, "")
        self.assertEqual(self.rotations(path, ""), [0, 90, 0])
        pages = re.findall(rb"page \d+: (\d+) 0 R", run(["qpdf", "--show-pages", path]).stdout)
        self.assertEqual(len(set(pages)), 3)
        for number in pages[:2]:
            shown = run(["qpdf", "--show-object=%s" % number.decode(), path]).stdout
            self.assertIn(b"(" + TWICE_STRING + b")", shown)
        # without it the copy could not carry them
        self.assertEqual(self.rotate(self.twice["unknown"], "/e", "/p2", "/r90").status, 6)
        # the copy is written whatever turns
        self.assertEqual(self.rotate(self.twice["unknown"], "/e", "/p3", "/r90").status, 6)

    def test_dictionaries_refused(self):
        source = self.sources["R 4 AES"]
        reference = encrypt_reference(source).group(0)
        unknown_handler = source.replace(b"/Filter /Standard", b"/Filter /Unknown1")
        missing = source.replace(reference, re.sub(rb"\d+ (\d+) R$", lambda m: b"9" * (len(reference) - 13) + b" " +
                                                   m.group(1) + b" R", reference))
        for name, data in (("another handler", unknown_handler), ("an /Encrypt that names nothing", missing)):
            with self.subTest(name):
                self.assertNotEqual(data, source)
                self.assertEqual(self.rotate(data, "/e", "/r90").status, 6)

    def test_dictionary_in_the_trailer(self):
        # the Encrypt dictionary written in the trailer itself, which follows the table: no offset moves
        source = self.sources["R 6"]
        reference = encrypt_reference(source)
        dictionary = re.search(rb"obj\s*(<<.*?>>)\s*endobj", object_bytes(source, int(reference.group(1))), re.S).group(1)
        trailer = source.rindex(b"trailer")
        direct = source[:trailer] + source[trailer:].replace(reference.group(0), b"/Encrypt " + dictionary)
        result = self.rotate(direct, "/e", "/r90")
        self.assertEqual(result.status, 0)
        output = result.files["out.pdf"]
        self.assertIn(b"/Encrypt " + dictionary, output[output.rindex(b"trailer"):])
        path = self.scratch("direct-out.pdf", output)
        self.assert_sound(path, "")
        self.assertEqual(self.rotations(path, ""), [(r + 90) % 360 for r in SAMPLE_ROTATIONS])
        self.assertEqual(self.info(path, "", b"Producer"), b"OrvaneC Ver 0.80")
        # an information dictionary written in the trailer goes on as it stands there
        info = b"/Info << /Title (In the trailer) >>"
        inline = source[:trailer] + re.sub(rb"/Info \d+ \d+ R", info, source[trailer:])
        self.assertNotEqual(inline, source)
        output = self.rotate(inline, "/e", "/r90").files["out.pdf"]
        self.assertIn(info, output[output.rindex(b"\ntrailer"):])
        path = self.scratch("direct-out.pdf", output)
        self.assertEqual(self.info(path, "", b"Title"), b"In the trailer")

    def test_plain_files_unaffected(self):
        with open(os.path.join(ROOT, "samples", "sample.pdf"), "rb") as f:
            sample = f.read()
        plain = self.rotate(sample, "/r90")
        self.assertEqual(plain.status, 0)
        self.assertEqual(self.rotate(sample, "/e", "/r90").files["out.pdf"], plain.files["out.pdf"])
        # a null /Encrypt is none, with or without the switch
        nulled = sample.replace(b"trailer\n<<", b"trailer\n<< /Encrypt null", 1)
        self.assertNotEqual(nulled, sample)
        for switches in (["/r90"], ["/e", "/r90"]):
            self.assertEqual(self.rotate(nulled, *switches).status, 0)


def main():
    global RUNNER
    RUNNER, rest = ToolRunner.from_args()
    run_tests(RUNNER, rest)


if __name__ == "__main__":
    main()
