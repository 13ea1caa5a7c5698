#!/usr/bin/env python3
"""Damaged variants of small sound PDF files, one kind of damage each.

    make_damaged.py FOLDER      writes FOLDER/<name>.pdf for every variant

As a module: VARIANTS maps each name to (bytes, expectations), where the
expectations say what a faithful rotation of the file must show besides its
pages (the header's version, the information dictionary's title).

Every variant except "sound" has a cross-reference that can't serve (or an
object that no table reaches), so the tool must repair it from a scan.
"""

import os
import re
import sys
import zlib

TITLE = "Repair fixture"


def content(mark):
    """A page's drawing: a box whose place says which page it is."""
    x = 20 + 40 * mark
    return b"0 0 1 rg %d 40 30 120 re f BT /F1 12 Tf 20 180 Td (Page %d) Tj ET\n" % (x, mark + 1)


def stream(data, length=None):
    length = len(data) if length is None else length
    return b"<< /Length " + (length if isinstance(length, bytes) else str(length).encode()) + b" >>\nstream\n" + \
        data + b"\nendstream"


def sound_objects():
    """Object number -> body of a three-page file; page 2 carries /Rotate 90."""
    objects = {
        1: b"<< /Title (" + TITLE.encode() + b") /Producer (make_damaged) >>",
        2: b"<< /Type /Catalog /Pages 3 0 R >>",
        3: b"<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 200 200] >>",
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    for k in range(3):
        rotate = b" /Rotate 90" if k == 1 else b""
        objects[4 + k] = (b"<< /Type /Page /Parent 3 0 R" + rotate +
                          b" /Resources << /Font << /F1 10 0 R >> >> /Contents %d 0 R >>" % (7 + k))
        objects[7 + k] = stream(content(k))
    return objects


def classic(objects, header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", open_objects=(), trailer=None, startxref=None,
            order=None):
    """A file with one classic table; objects in open_objects lose their "endobj"."""
    out = bytearray(header)
    offsets = {}
    for number in order or sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\n"
        if number not in open_objects:
            out += b"endobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n" + (trailer or b"<< /Size %d /Root 2 0 R /Info 1 0 R >>" % size) + b"\n"
    out += b"startxref\n%d\n%%%%EOF\n" % (xref if startxref is None else startxref)
    return bytes(out)


def object_stream(number, members, extra=()):
    """Object stream number holding members {number: body}, and more pairs
    (number, offset) after them; an offset None is the data's end."""
    pairs, data = b"", b""
    for member, body in members.items():
        pairs += b"%d %d " % (member, len(data))
        data += body + b"\n"
    for member, offset in extra:
        pairs += b"%d %d " % (member, len(data) if offset is None else offset)
    packed = zlib.compress(pairs + data)
    return (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (len(members) + len(extra), len(pairs), len(packed)) + packed + b"\nendstream")


def modern(compressed, extra=(), stream_number=11):
    """Catalog, pages and font in object stream 11; the cross-reference stream 12
    is never reached (startxref points to nothing), so only a scan finds them."""
    objects = sound_objects()
    members = {n: objects.pop(n) for n in compressed}
    objects[stream_number] = object_stream(stream_number, members, extra)
    body = classic(objects, header=b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    # the classic table lists none of the members: drop it, as the file never had one
    cut = body.index(b"xref\n")
    return body[:cut] + b"startxref\n999999\n%%EOF\n"


def broken_startxref(data):
    return re.sub(rb"startxref\n\d+", b"startxref\n999999", data)


def without_trailer(data):
    """The table, the trailer and startxref gone: objects and nothing else."""
    return data[:data.rindex(b"xref\n")]


def variants():
    sound = classic(sound_objects())
    objects = sound_objects()

    renamed = dict(objects)
    renamed[2] = b"<</Type/Catalog/Pages 3 0 R>>"
    escaped = dict(objects)
    escaped[2] = b"<< /Type /Cat#61log /Pages 3 0 R >>"
    misspelled = dict(objects)
    misspelled[2] = b"<< /Type /Catalgo /Pages 3 0 R >>"
    untyped = dict(objects)
    untyped[2] = b"<< /Pages 3 0 R >>"

    # a stray catalog after the real one, whose page tree has one page: only
    # the trailer tells which is the root
    decoy = dict(objects)
    decoy[11] = b"<< /Type /Catalog /Pages 12 0 R >>"
    decoy[12] = b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>"
    decoy_file = classic(decoy, trailer=b"<< /Size 13 /Root 2 0 R /Info 1 0 R >>")
    # the same told by a cross-reference stream whose rows are lost
    decoy_stream = dict(decoy)
    decoy_stream[13] = b"<< /Type /XRef /Size 14 /Root 2 0 R /Info 1 0 R /W [1 2 1] /Length 3 >>\nstream\nxyz\nendstream"

    # stream data that holds an object's header and "endobj", with a /Length
    # that is wrong, absent or a reference to nothing
    tricky = b"q 1 0 0 1 0 0 cm Q\n% 2 0 obj << /Type /Catalog /Pages 99 0 R >> endobj\n" + content(0)
    wrong_length = dict(objects)
    wrong_length[7] = stream(tricky, 5)
    no_length = dict(objects)
    no_length[7] = b"<< >>\nstream\n" + tricky + b"\nendstream"
    lost_length = dict(objects)
    lost_length[7] = stream(tricky, b"99 0 R")

    # the catalog's /Pages names a dictionary that is no page tree node: a document without pages
    action = dict(objects)
    action[2] = b"<< /Type /Catalog /Pages 3 0 R /OpenAction 3 0 R >>"
    action[3] = b"<< /S /JavaScript /JS (app.alert(1)) >>"
    # the root's /Kids lost its "[": no page can be reached through it
    kids_not_array = dict(objects)
    kids_not_array[3] = objects[3].replace(b"/Kids [", b"/Kids  ")
    # the last stream's keyword is damaged: its "endstream" starts no stream
    stream_keyword = dict(objects)
    stream_keyword[9] = stream(content(2)).replace(b"\nstream\n", b"\ns\x80r\xdcam\n")

    # the page tree root is lost: its pages still name it as their /Parent
    root_lost = {n: body for n, body in objects.items() if n != 3}
    for k in range(3):
        root_lost[4 + k] = objects[4 + k].replace(b"/Parent 3 0 R", b"/Parent 3 0 R /MediaBox [0 0 200 200]")

    # an open object runs on into a stream without /Length: that stream is the next object's alone
    open_before_unmeasured = dict(objects)
    open_before_unmeasured[8] = b"<< >>\nstream\n" + content(1) + b"\nendstream"

    # an object whose end is not found, before all the others: the scan goes on after it
    end_lost = dict(objects)
    end_lost[11] = b"<< /Broken [ (never closed"
    end_lost_order = [11] + sorted(objects)

    # a malformed first /ID string, which readers reject in an output's trailer
    id_not_hex = classic(objects, trailer=b"<< /Size 11 /Root 2 0 R /Info 1 0 R /ID [<41zz42> <4142>] >>")
    id_runs_on = classic(objects, trailer=b"<< /Size 11 /ID [<0011 /Root 2 0 R /Info 1 0 R >> >>")

    # an update whose "startxref" is cut: its objects are the newest, as the rebuild takes them
    update_at = len(sound)
    update = b"1 0 obj\n<< /Title (Updated title) >>\nendobj\n"
    cut_update = sound + update + (b"xref\n1 1\n%010d 00000 n \ntrailer\n<< /Size 11 /Root 2 0 R /Info 1 0 R /Prev %d >>\n"
                                   b"startx" % (update_at, sound.rindex(b"xref\n")))

    # the catalog's entry in use with offset 0: the object stands near it, where the reading finds it
    table_at = sound.index(b"xref\n")
    rows = sound[table_at:].split(b"\n")
    rows[4] = b"0000000000 00000 n "
    catalog_at_zero = sound[:table_at] + b"\n".join(rows)

    # an object stream whose Flate data is damaged at its end (its check value):
    # what inflated is kept, every member reads
    damaged_stream = modern((2, 3, 10))
    at = damaged_stream.index(b"\nendstream", damaged_stream.index(b"/ObjStm")) - 1
    damaged_stream = damaged_stream[:at] + bytes([damaged_stream[at] ^ 0xFF]) + damaged_stream[at + 1:]

    # the members of a damaged object stream that the file also holds as
    # objects of their own earlier (an older revision) are taken from those
    held = dict(objects)
    member_numbers = (2, 3, 4, 5, 6, 10)
    pairs, data = b"", b""
    for member in member_numbers:
        pairs += b"%d %d " % (member, len(data))
        data += objects[member] + b"\n%" + b"x" * 300 + b"\n"
    packed = bytearray(zlib.compress(pairs + data, 0))
    packed[len(packed) // 2] ^= 0xFF
    held[11] = (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                % (len(member_numbers), len(pairs), len(packed)) + bytes(packed) + b"\nendstream")
    members_held = broken_startxref(classic(held, header=b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"))

    junk = b"From: scanner@example.com\r\nSubject: scan\r\n\r\n" + b"x" * 200 + b"\r\n"
    declared_16 = classic(objects, header=b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")

    table = {
        "sound": (sound, {}),
        # the table serves, but objects run on into the next one or the table without "endobj"
        "open-object-table": (classic(objects, open_objects=(3,)), {}),
        "open-last-object-table": (classic(objects, open_objects=(10,)), {}),
        "open-object-rebuild": (broken_startxref(classic(objects, open_objects=(1, 3))), {"title": TITLE}),
        "open-object-last": (broken_startxref(classic(objects, open_objects=(10,))), {}),
        "open-stream-object": (broken_startxref(classic(objects, open_objects=(7, 8))), {}),
        "object-end-lost-first": (broken_startxref(classic(end_lost, order=end_lost_order)), {"title": TITLE}),
        "id-not-hex": (id_not_hex, {"title": TITLE}),
        "id-runs-into-the-trailer": (id_runs_on, {}),
        "update-startxref-cut": (cut_update, {"title": "Updated title"}),
        "entry-offset-zero": (catalog_at_zero, {"title": TITLE}),
        "object-stream-flate-damaged": (damaged_stream, {"version": "1.5"}),
        "object-stream-damaged-members-held": (members_held, {"version": "1.5", "title": TITLE}),
        "open-object-before-unmeasured-stream": (classic(open_before_unmeasured, open_objects=(7,)), {}),
        "catalog-no-blank": (without_trailer(classic(renamed)), {}),
        "catalog-escaped": (without_trailer(classic(escaped)), {}),
        "catalog-misspelled": (without_trailer(classic(misspelled)), {}),
        "catalog-untyped": (without_trailer(classic(untyped)), {}),
        "catalog-in-object-stream": (modern((2, 3, 10)), {"version": "1.5"}),
        # the stream lists itself, and a member far beyond its data
        "object-stream-lists-itself": (modern((2, 3, 10), extra=((11, None), (13, 99999))), {"version": "1.5"}),
        "old-trailer-root": (broken_startxref(decoy_file), {"title": TITLE}),
        "old-xref-stream-root": (without_trailer(classic(decoy_stream)), {"title": TITLE}),
        "old-trailer-info": (broken_startxref(sound), {"title": TITLE}),
        "no-trailer": (without_trailer(sound), {}),
        # (pages 0: no page can be reached, nothing is turned)
        "pages-names-an-action": (broken_startxref(classic(action)), {"pages": 0}),
        "root-kids-not-an-array": (broken_startxref(classic(kids_not_array)), {"title": TITLE, "pages": 0}),
        "stream-keyword-damaged": (classic(stream_keyword), {}),
        "tree-root-lost": (broken_startxref(classic(root_lost)), {"title": TITLE}),
        "junk-before-header": (junk + declared_16, {"version": "1.6"}),
        "junk-broken-table": (junk + broken_startxref(declared_16), {"version": "1.6"}),
        "no-header": (sound[sound.index(b"1 0 obj"):], {}),
        "comment-header": (b"%\xe2\xe3\xcf\xd3\n" + sound[sound.index(b"1 0 obj"):], {}),
        "stream-length-wrong": (broken_startxref(classic(wrong_length)), {}),
        "stream-length-missing": (broken_startxref(classic(no_length)), {}),
        "stream-length-unresolvable": (broken_startxref(classic(lost_length)), {}),
        # every offset of the table a few bytes short of its object
        "offsets-shifted": (sound.replace(b"%PDF-1.4\n", b"%PDF-1.4\n\n\n\n", 1), {}),
        "truncated-after-open-object": (without_trailer(classic(objects, open_objects=(10,))), {}),
        "truncated-in-table": (sound[:sound.index(b"xref\n") + 40], {}),
        "truncated-after-objects": (sound[:sound.index(b"xref\n")], {}),
        "truncated-in-font": (sound[:sound.index(b"10 0 obj") + 30], {}),
        "truncated-in-content": (sound[:sound.index(b"9 0 obj") + 40], {}),
    }
    return table


def root_lost_in_damaged_stream():
    """The page tree root and the font in an object stream whose Flate data is
    damaged from its start, the table lost: the rebuild can't have them back."""
    objects = sound_objects()
    members = {3: objects.pop(3), 10: objects.pop(10)}
    pairs, data = b"", b""
    for member, body in members.items():
        pairs += b"%d %d " % (member, len(data))
        data += body + b"\n"
    packed = bytearray(zlib.compress(pairs + data))
    packed[8] ^= 0xFF
    objects[11] = (b"<< /Type /ObjStm /N 2 /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                   % (len(pairs), len(packed)) + bytes(packed) + b"\nendstream")
    return broken_startxref(classic(objects, header=b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"))


VARIANTS = variants()


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, (data, _) in VARIANTS.items():
        with open(os.path.join(argv[1], name + ".pdf"), "wb") as handle:
            handle.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
