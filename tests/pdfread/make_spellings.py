#!/usr/bin/env python3
"""Sound files whose dictionaries are spelled otherwise than usual, the way
PDF readers still read them: escaped names, repeated keys, values where
readers accept them. One spelling each.

    make_spellings.py FOLDER      writes FOLDER/<name>.pdf for every variant

As a module: VARIANTS maps each name to the file's bytes.
"""

import base64
import os
import re
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "repair"))
from make_damaged import classic, object_stream, sound_objects  # noqa: E402


def with_update(objects, changed, trailer_keys=b"", prev_key=b"/Prev"):
    """objects as one classic section, then an update that rewrites changed
    {number: body}; the update's trailer gets trailer_keys."""
    base = classic(objects)
    out = bytearray(base)
    offsets = {}
    for number, body in sorted(changed.items()):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    prev = base.rindex(b"xref\n")
    size = max(max(objects), max(changed)) + 1
    xref = len(out)
    out += b"xref\n"
    for number in sorted(offsets):
        out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
    out += b"trailer\n<< /Size %d /Root 2 0 R /Info 1 0 R %s %d %s>>\n" % (size, prev_key, prev, trailer_keys)
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def with_xref_stream(objects, compressed=(), dictionary=b"/Root 2 0 R /Info 1 0 R", stream_number=11,
                     stream_dictionary=None, junk=b""):
    """A file whose cross-reference is a stream (object 12); the objects
    numbered in compressed stand in object stream stream_number."""
    objects = dict(objects)
    members = {n: objects.pop(n) for n in compressed}
    if members:
        objects[stream_number] = object_stream(stream_number, members)
        if stream_dictionary:
            objects[stream_number] = stream_dictionary(members)
    out = bytearray(junk + b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    rows = {0: (0, 0, 255)}
    for number in sorted(objects):
        rows[number] = (1, len(out), 0)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    for index, number in enumerate(members):
        rows[number] = (2, stream_number, index)
    own = max(12, max(list(objects) + list(members)) + 1)
    rows[own] = (1, len(out), 0)
    size = own + 1
    data = b"".join(bytes([t]) + f.to_bytes(4, "big") + bytes([g & 255]) for t, f, g in
                    (rows.get(n, (0, 0, 0)) for n in range(size)))
    packed = zlib.compress(data)
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 1] %s /Filter /FlateDecode /Length %d >>\nstream\n"
            % (own, size, dictionary, len(packed)) + packed + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % rows[own][1]
    return bytes(out)


def encode(data, filters):
    """data through the filters named (outermost first, as /Filter lists them)."""
    for spelled in reversed(filters):
        name = re.sub(rb"#([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), spelled)
        if name == b"/FlateDecode":
            data = zlib.compress(data)
        elif name == b"/ASCIIHexDecode":
            data = data.hex().encode() + b">"
        elif name == b"/ASCII85Decode":
            data = base64.a85encode(data) + b"~>"
    return data


def packed_members(filters, dictionary=b"/Type /ObjStm /N %d /First %d"):
    """An object stream body for members {number: body} whose data goes
    through filters; dictionary holds %d for /N and /First."""
    def build(members):
        pairs, data = b"", b""
        for member, body in members.items():
            pairs += b"%d %d " % (member, len(data))
            data += body + b"\n"
        packed = encode(pairs + data, filters)
        names = b"[" + b" ".join(filters) + b"]"
        return (b"<< " + dictionary % (len(members), len(pairs)) + b" /Filter " + names + b" /Length %d >>\nstream\n"
                % len(packed) + packed + b"\nendstream")
    return build


def changed(**bodies):
    objects = sound_objects()
    for key, body in bodies.items():
        objects[int(key[1:])] = body
    return objects


def page(k, extra=b"", rotate=None):
    rotate = (b" /Rotate 90" if k == 1 else b"") if rotate is None else rotate
    return (b"<< /Type /Page /Parent 3 0 R" + rotate + b" /Resources << /Font << /F1 10 0 R >> >> /Contents %d 0 R"
            % (7 + k) + extra + b" >>")


def variants():
    v = {}
    # names are their decoded values
    v["kids-escaped"] = classic(changed(o3=b"<< /Type /Pages /K#69ds [4 0 R 5 0 R 6 0 R] /Count 3 "
                                           b"/MediaBox [0 0 200 200] >>"))
    v["rotate-escaped"] = classic(changed(o4=page(0, rotate=b" /Rot#61te 90")))
    v["pages-type-escaped"] = classic(changed(o3=b"<< /Type /P#61ges /Kids [4 0 R 5 0 R 6 0 R] /Count 3 "
                                                 b"/MediaBox [0 0 200 200] >>"))
    v["catalog-pages-escaped"] = classic(changed(o2=b"<< /Type /Catalog /P#61ges 3 0 R >>"))
    v["trailer-escaped"] = classic(sound_objects(), trailer=b"<< /S#69ze 11 /R#6fot 2 0 R /I#6efo 1 0 R >>")
    # of a key given twice, the last one counts
    v["kids-repeated"] = classic(changed(o3=b"<< /Type /Pages /Kids [4 0 R] /Count 3 /MediaBox [0 0 200 200] "
                                            b"/Kids [4 0 R 5 0 R 6 0 R] >>"))
    # a node rewritten for a page copy holds its /Kids once, the last one renamed
    v["kids-repeated-with-copy"] = classic(changed(o3=b"<< /Type /Pages /Kids [4 0 R] /Count 4 /MediaBox [0 0 200 200] "
                                                      b"/Kids [4 0 R 5 0 R 6 0 R 4 0 R] >>"))
    stale = changed(o11=b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
                    o12=b"<< /Type /Catalog /Pages 11 0 R >>",
                    o13=b"<< /Title (Stale) >>")
    v["pages-repeated"] = classic({**stale, 2: b"<< /Type /Catalog /Pages 11 0 R /Pages 3 0 R >>"})
    v["root-repeated"] = classic(stale, trailer=b"<< /Size 14 /Root 12 0 R /Info 13 0 R /Root 2 0 R /Info 1 0 R >>")
    v["rotate-repeated"] = classic(changed(o4=page(0, rotate=b" /Rotate 180 /Rotate 90"),
                                           o6=page(2, rotate=b" /Rotate 90 /Rot#61te 0")))
    v["type-repeated"] = classic(changed(o5=page(1, extra=b" /Type /Pages /Type /Page")))
    v["length-repeated"] = classic(changed(o7=b"<< /Length 3 /Length %d >>\nstream\n" % len(
        sound_objects()[7].split(b"stream\n", 1)[1].rsplit(b"\nendstream", 1)[0]) +
        sound_objects()[7].split(b"stream\n", 1)[1]))
    v["prev-repeated"] = with_update(sound_objects(), {4: page(0, rotate=b" /Rotate 180")},
                                     prev_key=b"/Prev 999999 /Prev")
    v["encrypt-null"] = classic(sound_objects(), trailer=b"<< /Size 11 /Root 2 0 R /Info 1 0 R /Encrypt null >>")
    # cross-reference and object streams read the same way
    v["xref-stream-escaped"] = with_xref_stream(sound_objects(), compressed=(2, 3, 4),
                                                dictionary=b"/R#6fot 2 0 R /Info 1 0 R /Root 99 0 R /Root 2 0 R")
    # values where readers accept them
    kids_array = changed(o3=b"<< /Type /Pages /Kids 13 0 R /Count 3 /MediaBox [0 0 200 200] >>",
                         o13=b"[4 0 R 5 0 R 6 0 R]")
    v["kids-by-reference"] = classic(kids_array)
    v["kids-by-reference-compressed"] = with_xref_stream(kids_array, compressed=(2, 3, 13))
    direct = page(1).replace(b" /Parent 3 0 R", b"")
    v["page-direct"] = classic(changed(o3=b"<< /Type /Pages /Kids [4 0 R " + direct + b" 6 0 R] /Count 3 "
                                          b"/MediaBox [0 0 200 200] >>"))
    first_direct = page(0).replace(b" /Parent 3 0 R", b"")
    nested = changed(o3=b"<< /Type /Pages /Kids [13 0 R 6 0 R] /Count 3 /MediaBox [0 0 200 200] >>",
                     o13=b"<< /Type /Pages /Parent 3 0 R /Kids [" + first_direct + b" 5 0 R] /Count 2 >>")
    v["page-direct-nested"] = classic(nested)
    v["page-direct-compressed"] = with_xref_stream(nested, compressed=(2, 3, 13))
    # a /Pages node written as a direct dictionary in /Kids: its pages are listed
    direct_node = b"<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>"
    v["node-direct"] = classic(changed(o3=b"<< /Type /Pages /Kids [4 0 R " + direct_node + b"] /Count 3 "
                                          b"/MediaBox [0 0 200 200] >>"))
    v["node-direct-with-page-direct"] = classic(changed(
        o3=b"<< /Type /Pages /Kids [<< /Type /Pages /Kids [" + first_direct + b" 5 0 R] /Count 2 >> 6 0 R] "
           b"/Count 3 /MediaBox [0 0 200 200] >>"))
    direct_info = b"<< /Title (Direct title) /Author (Someone) /CreationDate (D:20200101000000Z) >>"
    v["info-direct"] = classic(sound_objects(), trailer=b"<< /Size 11 /Root 2 0 R /Info " + direct_info + b" >>")
    v["info-direct-in-xref-stream"] = with_xref_stream(sound_objects(), compressed=(2, 3),
                                                       dictionary=b"/Root 2 0 R /Info " + direct_info)
    # a content stream without its "endstream", or with one misspelled
    drawing = sound_objects()[7].split(b"stream\n", 1)[1].rsplit(b"\nendstream", 1)[0]
    v["endstream-missing"] = classic(changed(o7=b"<< /Length %d >>\nstream\n" % len(drawing) + drawing))
    v["endstream-missing-wrong-length"] = classic(changed(o7=b"<< /Length 5 >>\nstream\n" + drawing))
    v["endstream-misspelled-wrong-length"] = classic(changed(o7=b"<< /Length 500 >>\nstream\n" + drawing +
                                                                b"\nenxstream"))
    # an /ID that is no array of two strings is left out of the output's trailer
    v["id-one-string"] = classic(sound_objects(), trailer=b"<< /Size 11 /Root 2 0 R /Info 1 0 R /ID [<4142>] >>")
    # the newest update is read when the file's end is cut: its "%%EOF", or its "startxref"
    turned_first = with_update(sound_objects(), {4: page(0, rotate=b" /Rotate 180")})
    v["update-without-eof"] = turned_first[:turned_first.rindex(b"%%EOF")]
    # bytes before the header, the table's offsets counted from the file's
    # start or from the header
    header = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    pjl = b"\x1b%-12345X@PJL JOB NAME=\"scan\"\r\n@PJL ENTER LANGUAGE=PDF\r\n"
    v["junk-bom-from-file-start"] = classic(sound_objects(), header=b"\xef\xbb\xbf" + header)
    v["junk-pjl-from-file-start"] = classic(sound_objects(), header=pjl + header)
    v["junk-mail-from-header"] = b"From: a@example.org\r\nContent-Type: application/pdf\r\n\r\n" + classic(sound_objects())
    v["junk-modern-from-header"] = b"\xef\xbb\xbf" + with_xref_stream(sound_objects(), compressed=(2, 3))
    # more junk than an offset a few bytes off could take in
    long_pjl = b"\x1b%-12345X@PJL COMMENT " + b"x" * 5000 + b"\r\n@PJL ENTER LANGUAGE=PDF\r\n"
    v["junk-long-from-file-start"] = classic(sound_objects(), header=long_pjl + header)
    v["junk-long-from-header"] = long_pjl + classic(sound_objects())
    v["junk-long-modern-from-file-start"] = with_xref_stream(sound_objects(), compressed=(2, 3), junk=long_pjl)
    hex_flate = [b"/ASCIIHexDecode", b"/FlateDecode"]
    a85_flate = [b"/ASCII85Decode", b"/FlateDecode"]
    v["object-stream-hex-flate"] = with_xref_stream(sound_objects(), compressed=(2, 3, 4, 5),
                                                    stream_dictionary=packed_members(hex_flate))
    v["object-stream-a85-flate"] = with_xref_stream(sound_objects(), compressed=(2, 3, 4, 5),
                                                    stream_dictionary=packed_members(a85_flate))
    v["object-stream-untyped"] = with_xref_stream(sound_objects(), compressed=(2, 3, 4, 5),
                                                  stream_dictionary=packed_members([b"/FlateDecode"],
                                                                                   b"/N %d /First %d"))
    v["object-stream-misspelled"] = with_xref_stream(
        sound_objects(), compressed=(2, 3, 4, 5),
        stream_dictionary=packed_members([b"/Fl#61teDecode"], b"/Type /ObjStream /#4e %d /Fir#73t %d"))
    return v


VARIANTS = variants()
# variants whose own qpdf rotation poppler can't read (a direct node kept
# direct): their reference is the rotation of the sound file, page for page alike
READ_AS_SOUND = {"node-direct", "node-direct-with-page-direct"}
SOUND = classic(sound_objects())
# a direct node that gives its pages an attribute to inherit: refused
# rather than written with the attribute lost
REFUSED = {"node-direct-with-attributes": classic(changed(
    o3=b"<< /Type /Pages /Kids [4 0 R << /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /Rotate 180 >>] /Count 3 "
       b"/MediaBox [0 0 200 200] >>"))}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in VARIANTS.items():
        with open(os.path.join(folder, name + ".pdf"), "wb") as handle:
            handle.write(data)


if __name__ == "__main__":
    main()
