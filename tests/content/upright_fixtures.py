#!/usr/bin/env python3
"""Fixture PDFs for /u: text at each of the four directions, horizontal and
vertical writing, inside Form XObjects, behind each filter, with /Rotate on the
page or inherited, mixed text, image-only, sparse and mirrored pages.

    upright_fixtures.py OUT.pdf     writes the fixture; FIXTURE_PAGES says what
                                    each page is and whether /u must turn it."""

import base64
import sys
import zlib

SENTENCE = b"The quick brown fox jumps over the lazy dog"
# tops of the glyphs pointing up, right, down, left in user space (Tm's linear part)
MATRIX = {"up": b"1 0 0 1", "right": b"0 -1 1 0", "down": b"-1 0 0 -1", "left": b"0 1 -1 0"}
ORIGIN = {"up": b"72 700", "right": b"100 700", "down": b"540 100", "left": b"500 100"}


def lines(direction, count=3, font=b"/F1", text=SENTENCE):
    body = b"BT %s 12 Tf 14 TL %s %s Tm" % (font, MATRIX[direction], ORIGIN[direction])
    for _ in range(count):
        body += b" (%s) Tj T*" % text
    return body + b" ET\n"


def vertical(direction, columns=3):
    """Columns of Japanese in a two-byte font written top to bottom (Identity-V)."""
    glyphs = b"<" + b"3042304430463048304A" * 4 + b">"  # 20 glyphs a column
    body = b"BT /V1 14 Tf %s %s Tm" % (MATRIX[direction], ORIGIN[direction])
    for column in range(columns):
        body += b" %s Tj 20 0 Td" % glyphs if column else b" %s Tj" % glyphs
    return body + b" ET\n"


def lzw(data, early=1):
    """LZW as PDF writes it, codes widened EarlyChange early."""
    table = {bytes([i]): i for i in range(256)}
    bits, count, width, out = 0, 0, 9, bytearray()

    def emit(code):
        nonlocal bits, count
        bits = (bits << width) | code
        count += width
        while count >= 8:
            out.append((bits >> (count - 8)) & 0xFF)
            count -= 8

    emit(256)
    word = b""
    next_code = 258  # 256 clears the table, 257 ends the data
    for byte in data:
        candidate = word + bytes([byte])
        if candidate in table:
            word = candidate
            continue
        emit(table[word])
        table[candidate] = next_code
        next_code += 1
        following = next_code - 1  # the reader's table is one entry behind when it reads the next code
        if following + early >= 2048:
            width = 12
        elif following + early >= 1024:
            width = 11
        elif following + early >= 512:
            width = 10
        word = bytes([byte])
    emit(table[word])
    emit(257)
    if count:
        out.append((bits << (8 - count)) & 0xFF)
    return bytes(out)


def run_length(data):
    out = bytearray()
    for start in range(0, len(data), 128):
        piece = data[start:start + 128]
        out.append(len(piece) - 1)
        out += piece
    return bytes(out + b"\x80")


FILTERS = {
    "FlateDecode": lambda d: zlib.compress(d),
    "LZWDecode": lzw,
    "ASCII85Decode": lambda d: base64.a85encode(d) + b"~>",
    "ASCIIHexDecode": lambda d: d.hex().encode() + b">",
    "RunLengthDecode": run_length,
}


def encode(data, filters):
    """Apply the filters so that a reader undoes them in the order listed."""
    for name in reversed(filters):
        data = FILTERS[name](data)
    return data


# name, what the page shows, whether /u turns it and to which /Rotate
FIXTURE_PAGES = [
    ("up", "turn", 0),
    ("right", "turn", 270),
    ("down", "turn", 180),
    ("left", "turn", 90),
    ("vertical upright", "turn", 0),
    ("vertical sideways", "turn", 90),
    ("form with a turned matrix", "turn", 90),
    ("form painted sideways", "turn", 270),
    ("flate", "turn", 90),
    ("lzw", "turn", 90),
    ("ascii85", "turn", 90),
    ("asciihex and flate", "turn", 90),
    ("runlength", "turn", 90),
    ("contents array", "turn", 180),
    ("own /Rotate 90 over upright text", "turn", 0),
    ("own /Rotate 90 over upside-down text", "turn", 180),
    ("inherited /Rotate 270", "turn", 0),
    ("mixed", "leave", None),
    ("image only", "leave", None),
    ("sparse", "leave", None),
    ("mirrored", "leave", None),
    ("unknown filter", "leave", None),
    ("form named with an escape", "turn", 90),
    ("two-byte font named with an escape, too few glyphs", "leave", None),
]


class Builder:
    def __init__(self):
        self.objects = {}

    def add(self, body):
        number = len(self.objects) + 1
        self.objects[number] = body
        return number

    def stream(self, data, extra=b""):
        return self.add(b"<< /Length %d%s >>\nstream\n%s\nendstream" % (len(data), extra, data))

    def write(self, root):
        out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for number in sorted(self.objects):
            offsets[number] = len(out)
            out += b"%d 0 obj\n%s\nendobj\n" % (number, self.objects[number])
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for number in sorted(self.objects):
            out += b"%010d 00000 n \n" % offsets[number]
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        return bytes(out)


def build():
    b = Builder()
    catalog = b.add(b"")  # filled in at the end
    pages = b.add(b"")
    inner = b.add(b"")  # a /Pages node with its own /Rotate 270
    helvetica = b.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    descriptor = b.add(b"<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 4 /FontBBox [0 -120 1000 880]"
                       b" /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>")
    cid = b.add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo"
                b" << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor %d 0 R >>" % descriptor)
    mincho = b.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-V"
                   b" /DescendantFonts [%d 0 R] >>" % cid)
    resources = b.add(b"<< /Font << /F1 %d 0 R /V1 %d 0 R >> >>" % (helvetica, mincho))
    image = b.stream(b"\x80" * 64, b" /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray"
                                   b" /BitsPerComponent 8")
    upright_form = b.stream(lines("up"), b" /Type /XObject /Subtype /Form /BBox [0 0 612 792]"
                                         b" /Resources %d 0 R" % resources)
    turned_form = b.stream(lines("up"), b" /Type /XObject /Subtype /Form /BBox [-1000 -1000 2000 2000]"
                                        b" /Matrix [0 1 -1 0 800 0] /Resources %d 0 R" % resources)
    form_resources = b.add(b"<< /XObject << /Fm1 %d 0 R /Fm2 %d 0 R /Im1 %d 0 R >> /Font << /F1 %d 0 R >> >>"
                           % (upright_form, turned_form, image, helvetica))

    kids, inner_kids = [], []

    def page(content, extra=b"", parent=pages, res=resources, filters=None):
        data = encode(content, filters) if filters else content
        names = b"".join(b"/" + f.encode() for f in (filters or []))
        stream_extra = b" /Filter [%s]" % names if filters else b""
        contents = b.stream(data, stream_extra)
        number = b.add(b"<< /Type /Page /Parent %d 0 R /Resources %d 0 R /Contents %d 0 R%s >>"
                       % (parent, res, contents, extra))
        (kids if parent == pages else inner_kids).append(number)

    page(lines("up"))
    page(lines("right"))
    page(lines("down"))
    page(lines("left"))
    page(vertical("up"))
    page(vertical("left"))
    page(b"/Fm2 Do\n", res=form_resources)
    page(b"q 0 -1 1 0 -150 792 cm /Fm1 Do Q\n", res=form_resources)
    page(lines("left"), filters=["FlateDecode"])
    page(lines("left"), filters=["LZWDecode"])
    page(lines("left"), filters=["ASCII85Decode"])
    page(lines("left"), filters=["ASCIIHexDecode", "FlateDecode"])
    page(lines("left"), filters=["RunLengthDecode"])
    # a contents array whose streams cut the operators between them
    first = b.stream(b"BT /F1 12 Tf -1 0 0 -1 540 100 Tm 14 TL (%s) Tj T*" % SENTENCE)
    second = b.stream(zlib.compress(b" (%s) Tj ET\n" % SENTENCE), b" /Filter /FlateDecode")
    kids.append(b.add(b"<< /Type /Page /Parent %d 0 R /Resources %d 0 R /Contents [%d 0 R %d 0 R] >>"
                      % (pages, resources, first, second)))
    page(lines("up"), extra=b" /Rotate 90")
    page(lines("down"), extra=b" /Rotate 90")
    page(lines("up"), parent=inner)
    page(lines("up", 2) + lines("left", 2))
    page(b"q 100 0 0 100 100 100 cm /Im1 Do Q\nBI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x20\x30\x40 EI\n",
         res=form_resources)
    page(b"BT /F1 12 Tf 0 1 -1 0 500 100 Tm (Page 7) Tj ET\n")
    page(b"BT /F1 12 Tf -1 0 0 1 540 700 Tm 14 TL (%s) Tj T* (%s) Tj ET\n" % (SENTENCE, SENTENCE))
    data = lines("left")
    unknown = b.stream(data, b" /Filter /JBIG2Decode")
    kids.append(b.add(b"<< /Type /Page /Parent %d 0 R /Resources %d 0 R /Contents %d 0 R >>"
                      % (pages, resources, unknown)))
    # "/F#6d2" is the form /Fm2
    page(b"/F#6d2 Do\n", res=form_resources)
    # "/#561" is /V1: its codes are two bytes each, 20 glyphs in all
    page(vertical("left", columns=1).replace(b"/V1 ", b"/#561 "))

    # the inner node stands at the place of its page in document order
    position = [name for name, _, _ in FIXTURE_PAGES].index("inherited /Rotate 270")
    kids.insert(position, inner)
    b.objects[inner] = b"<< /Type /Pages /Parent %d 0 R /Rotate 270 /Kids [%s] /Count %d >>" % (
        pages, b" ".join(b"%d 0 R" % k for k in inner_kids), len(inner_kids))
    b.objects[pages] = b"<< /Type /Pages /MediaBox [0 0 612 792] /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids) - 1 + len(inner_kids))
    b.objects[catalog] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
    return b.write(catalog)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build())
