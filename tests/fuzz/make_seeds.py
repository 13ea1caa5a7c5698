#!/usr/bin/env python3
"""Writes the read fuzzer's seed files: small sources that reach every stage."""
import os
import sys


def build(objects, trailer="/Root 1 0 R", eol="\n", prev=None, head=b"%PDF-1.4\n"):
    out = bytearray(head)
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += f"{number} 0 obj{eol}{body}{eol}endobj{eol}".encode()
    xref = len(out)
    highest = max(offsets)
    out += f"xref{eol}0 {highest + 1}{eol}0000000000 65535 f{eol}".encode()
    for n in range(1, highest + 1):
        if n in offsets:
            out += f"{offsets[n]:010d} 00000 n{eol}".encode()
        else:
            out += f"0000000000 00000 f{eol}".encode()
    extra = f" /Prev {prev}" if prev is not None else ""
    out += f"trailer{eol}<< /Size {highest + 1} {trailer}{extra} >>{eol}startxref{eol}{xref}{eol}%%EOF{eol}".encode()
    return bytes(out)


def main(folder):
    simple = build([(1, "<< /Type /Catalog /Pages 2 0 R >>"),
                    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"),
                    (3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"),
                    (4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> >>"),
                    (5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")],
                   trailer="/Root 1 0 R /Info 6 0 R")
    nested = build([(1, "<</Type/Catalog/Pages 2 0 R>>"),
                    (2, "<</Type/Pages/Kids[3 0 R 6 0 R]/Count 3/Rotate 90>>"),
                    (3, "<</Type/Pages/Parent 2 0 R/Kids[4 0 R 5 0 R]/Count 2/Rotate 180/CropBox[0 0 9 9]>>"),
                    (4, "<</Type/Page/Parent 3 0 R>>"),
                    (5, "<</Type/Page/Parent 3 0 R/Contents 7 0 R>>"),
                    (6, "<</Type/Page/Parent 2 0 R % note\n/Title (a (b) /Rotate 5)>>"),
                    (7, "<</Length 10>>stream\nq 1 0 0 1 \nendstream")], eol="\r\n")
    # an update appended to simple: page 4 replaced, object 5 freed
    base = simple
    update_objects = b"4 0 obj\n<< /Type /Page /Parent 2 0 R /Rotate 270 >>\nendobj\n"
    at = len(base)
    xref = at + len(update_objects)
    prev = int(base.rsplit(b"startxref", 1)[1].split()[0])
    update = (update_objects + f"xref\n0 1\n0000000000 65535 f \n4 2\n{at:010d} 00000 n \n0000000000 00001 f \n"
              f"trailer\n<< /Size 6 /Root 1 0 R /Prev {prev} >>\nstartxref\n{xref}\n%%EOF\n".encode())
    incremental = base + update
    encrypted = build([(1, "<< /Type /Catalog /Pages 2 0 R >>"),
                       (2, "<< /Type /Pages /Kids [] /Count 0 >>")], trailer="/Root 1 0 R /Encrypt 3 0 R")
    # an uncompressed cross-reference stream: widths 1 2 1
    body = bytearray(b"%PDF-1.5\n")
    offs = {}
    for n, text in [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                    (3, b"<< /Type /Page /Parent 2 0 R >>")]:
        offs[n] = len(body)
        body += b"%d 0 obj\n%s\nendobj\n" % (n, text)
    offs[4] = len(body)
    rows = bytes([0, 0, 0, 255])
    for n in range(1, 5):
        rows += bytes([1, offs[n] >> 8, offs[n] & 255, 0])
    body += b"4 0 obj\n<< /Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R /Length %d >>\nstream\n" % len(rows)
    body += rows + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % offs[4]
    seeds = {"simple.pdf": simple, "nested_crlf.pdf": nested, "incremental.pdf": incremental,
             "encrypted.pdf": encrypted, "xref_stream.pdf": bytes(body)}
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds"))
