#!/usr/bin/env python3
"""Writes the modern fuzzer's seeds: small sources with cross-reference streams,
object streams (Flate, PNG predictors) and a hybrid trailer. encrypted-r6.pdf
beside them is qpdf's: qpdf --object-streams=generate --encrypt "" owner 256
-- samples/sample.pdf."""
import os
import sys
import zlib


def png_up(rows, width):
    out, prior = bytearray(), bytes(width)
    for i in range(0, len(rows), width):
        row = rows[i:i + width]
        out.append(2)
        out += bytes((row[k] - prior[k]) & 255 for k in range(width))
        prior = row
    return bytes(out)


def objstm(number, members, extra=""):
    pairs, bodies = "", ""
    for n, body in members:
        pairs += f"{n} {len(bodies)} "
        bodies += body + "\n"
    data = zlib.compress((pairs + bodies).encode())
    return (f"{number} 0 obj\n<< /Type /ObjStm /N {len(members)} /First {len(pairs)}{extra} /Filter /FlateDecode "
            f"/Length {len(data)} >>\nstream\n").encode() + data + b"\nendstream\nendobj\n"


def xref_stream(number, entries, size, extra="", predictor=True):
    raw = b"".join(bytes([t]) + o.to_bytes(4, "big") + g.to_bytes(2, "big") for _, (t, o, g) in sorted(entries.items()))
    numbers = sorted(entries)
    runs, start = [], numbers[0]
    for a, b in zip(numbers, numbers[1:] + [None]):
        if b != a + 1:
            runs.append(f"{start} {a - start + 1}")
            start = b
    data = zlib.compress(png_up(raw, 7) if predictor else raw)
    parms = " /DecodeParms << /Columns 7 /Predictor 12 >>" if predictor else ""
    return (f"{number} 0 obj\n<< /Type /XRef /Size {size} /W [1 4 2] /Index [{' '.join(runs)}] /Filter /FlateDecode"
            f"{parms} /Length {len(data)}{extra} >>\nstream\n").encode() + data + b"\nendstream\nendobj\n"


DOC = [(1, "<< /Type /Catalog /Pages 2 0 R >>"),
       (2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 90 >>"),
       (3, "<< /Type /Page /Parent 2 0 R /Rotate 6 0 R >>"),
       (4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"),
       (6, "180"),
       (7, "<< /Title (t) >>")]


def two_object_streams():
    """Pages and information dictionary in a second object stream that extends the first."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    entries = {0: (0, 0, 65535)}
    first = [o for o in DOC if o[0] in (1, 2, 6)]
    second = [o for o in DOC if o[0] in (3, 4, 7)]
    for number, members, extra in ((5, first, ""), (9, second, " /Extends 5 0 R")):
        entries[number] = (1, len(out), 0)
        out += objstm(number, members, extra)
        for i, (n, _) in enumerate(members):
            entries[n] = (2, number, i)
    entries[10] = (1, len(out), 0)
    at = len(out)
    out += xref_stream(10, entries, 11, " /Root 1 0 R /Info 7 0 R")
    return bytes(out + f"startxref\n{at}\n%%EOF\n".encode())


def modern(hybrid=False, predictor=True):
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    entries = {0: (0, 0, 65535)}
    plain = [DOC[2]]
    packed = [o for o in DOC if o not in plain]
    for n, body in plain:
        entries[n] = (1, len(out), 0)
        out += f"{n} 0 obj\n{body}\nendobj\n".encode()
    entries[5] = (1, len(out), 0)
    out += objstm(5, packed)
    for i, (n, _) in enumerate(packed):
        entries[n] = (2, 5, i)
    if not hybrid:
        entries[8] = (1, len(out), 0)
        at = len(out)
        out += xref_stream(8, entries, 9, " /Root 1 0 R /Info 7 0 R", predictor)
        return bytes(out + f"startxref\n{at}\n%%EOF\n".encode())
    hidden = {n: e for n, e in entries.items() if e[0] == 2}
    stm = len(out)
    out += xref_stream(8, hidden, 9, "", predictor)
    table = len(out)
    out += b"xref\n0 9\n"
    for n in range(9):
        e = entries.get(n)
        line = f"{e[1]:010d} 00000 n \n" if e and e[0] == 1 else "0000000000 65535 f \n"
        out += line.encode()
    out += f"trailer\n<< /Size 9 /Root 1 0 R /XRefStm {stm} >>\nstartxref\n{table}\n%%EOF\n".encode()
    return bytes(out)


def main(folder):
    seeds = {"stream.pdf": modern(), "stream_plain_rows.pdf": modern(predictor=False), "hybrid.pdf": modern(True),
             "two_object_streams.pdf": two_object_streams()}
    good = seeds["stream.pdf"]
    seeds["damaged_startxref.pdf"] = good[:good.rfind(b"startxref")] + b"startxref\n3\n%%EOF\n"
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_seeds"))
