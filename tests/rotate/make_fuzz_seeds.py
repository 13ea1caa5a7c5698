#!/usr/bin/env python3
"""Write the small classic PDF files that seed the rotate fuzzer (fuzz_seeds/).
encrypted-aes.pdf beside them is qpdf's: qpdf --allow-weak-crypto
--object-streams=disable --encrypt "" owner 128 --use-aes=y -- samples/sample.pdf."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def pdf(objects, trailer="/Root 1 0 R", startxref_delta=0, header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", shifts=None):
    out = header
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    highest = max(offsets)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (highest + 1)
    for i in range(1, highest + 1):
        shift = (shifts or {}).get(i, 0)  # an entry a few bytes off its object
        out += b"%010d 00000 n\r\n" % (offsets[i] + shift) if i in offsets else b"0000000000 65535 f\r\n"
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (highest + 1, trailer.encode(), xref + startxref_delta)
    return out


CATALOG = (1, b"<< /Type /Catalog /Pages 2 0 R >>")
SEEDS = {
    "plain.pdf": pdf([CATALOG, (2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"),
                      (3, b"<< /Type /Page /Parent 2 0 R /Rotate 90 >>"), (4, b"<</Type/Page/Parent 2 0 R>>")]),
    "inherited.pdf": pdf([CATALOG, (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 270 >>"),
                          (3, b"<< /Type /Page /Parent 2 0 R /Rotate 5 0 R >>"), (5, b"-90")]),
    "info.pdf": pdf([CATALOG, (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), (3, b"<< /Type /Page >>"),
                     (4, b"<< /Title (t (x)) /Producer (p) /Keys [1 2] >>")], trailer="/Root 1 0 R /Info 4 0 R"),
    "broken.pdf": pdf([CATALOG, (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                       (3, b"<< /Type /Page /Contents 4 0 R >>"),
                       (4, b"<< /Length 18 >>\nstream\n1 0 obj\n(x)\nendobj\nendstream")], startxref_delta=3),
    "repeated.pdf": pdf([CATALOG, (2, b"<< /Type /Pages /Kids [3 0 R 5 0 R 3  0\nR 5 0 R] /Count 6 >>"),
                         (3, b"<< /Type /Page /Parent 2 0 R /Rotate 90 /Rotate -0 >>"),
                         (5, b"<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 6 -0 R] /Rotate 450 >>"),
                         (6, b"<< /Parent 5 0 R >>")], trailer="/Root 1 -0 R"),
    "misplaced.pdf": pdf([CATALOG, (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                          (3, b"<< /Type /Page /Contents 4 0 R /Annots [5 0 R] >>"),
                          (4, b"<< /Length 9 >>\nstream\n(endobj)\nendstream"),
                          (5, b"[(a (b) endobj \\) c) <656e646f626a>]")], shifts={3: -2, 4: 3}),
    # junk before the header, a compact catalog, an object without "endobj" and a table the rebuild replaces
    "repaired.pdf": b"junk\r\n" + pdf([(1, b"<</Type/Catalog/Pages 2 0 R>>"),
                                        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n3 0 obj\n<< /Type /Page >>")],
                                       trailer="/Root 1 0 R /ID [<00> <01>]", startxref_delta=5),
    # a page tree root the rebuild finds lost (its pages name it as /Parent), a stream keyword damaged
    "lost-root.pdf": pdf([CATALOG, (3, b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"),
                          (4, b"<</Type/Page/Parent 2 0 R/Rotate 90>>"),
                          (5, b"<< /Length 3 >>\ns\x80r\xdcam\nq Q\nendstream")], startxref_delta=4),
}

if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "fuzz_seeds"), exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, "fuzz_seeds", name), "wb") as f:
            f.write(data)
