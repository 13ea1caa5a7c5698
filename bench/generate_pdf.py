#!/usr/bin/env python3
"""Generate large, valid PDF files for timing OrvaneC.

Every page draws its number; padding goes into the content streams as
harmless drawing operators so that the file reaches the requested size.

  generate_pdf.py out.pdf --pages 50000 --objects 100000 --bytes 112000000
  generate_pdf.py out.pdf --pages 50000 --objects 100000 --updates 9 --subsections 10000
  generate_pdf.py out.pdf --pages 50000 --tree-fanout 2 --inherit-rotate
  generate_pdf.py out.pdf --pages 50000 --bytes 112000000 --broken-startxref
  generate_pdf.py out.pdf --pages 50000 --bytes 112000000 --modern

Only the standard library is used (zlib for the modern variant).
"""

import argparse
import sys
import zlib

CATALOG, INFO, FONT, ROOT_PAGES = 1, 2, 3, 4
FIRST_FREE_NUMBER = 5
OBJECTS_PER_OBJSTM = 100
# one visible line, nothing that a parser could mistake for a keyword
PAD_LINE = b"0.9 g 1 1 0.5 0.5 re f\n"


class Layout:
    """Object numbers and the page tree, fixed before any byte is written."""

    def __init__(self, pages, objects, fanout, modern):
        self.pages = pages
        self.nodes = []          # intermediate /Pages nodes: [number, parent, kids, level]
        self.leaf_parent = [ROOT_PAGES] * pages
        root_kids = self._build_tree(fanout)
        self.root_kids = root_kids
        next_number = FIRST_FREE_NUMBER + len(self.nodes)
        fixed = next_number - 1 + pages
        if modern:
            dicts = fixed
            fixed += (dicts + OBJECTS_PER_OBJSTM - 1) // OBJECTS_PER_OBJSTM + 1
        streams = max(objects - fixed, pages) if objects else pages
        self.page_number = []
        self.page_contents = []
        base, extra = divmod(streams, pages) if pages else (0, 0)
        for index in range(pages):
            self.page_number.append(next_number)
            count = base + (1 if index < extra else 0)
            self.page_contents.append(list(range(next_number + 1, next_number + 1 + count)))
            next_number += 1 + count
        self.streams = streams
        self.highest_plain = next_number - 1
        self.objstm_numbers = []
        self.xref_stream_number = 0
        if modern:
            in_streams = self.dictionary_numbers()
            count = (len(in_streams) + OBJECTS_PER_OBJSTM - 1) // OBJECTS_PER_OBJSTM
            self.objstm_numbers = list(range(next_number, next_number + count))
            next_number += count
            self.xref_stream_number = next_number
            next_number += 1
        self.highest = next_number - 1

    def _build_tree(self, fanout):
        """Group the pages under nodes of `fanout` kids until the root holds at most that many."""
        level = [("page", index) for index in range(self.pages)]
        if fanout < 2:
            return level
        depth = 0
        while len(level) > fanout:
            depth += 1
            grouped = []
            for start in range(0, len(level), fanout):
                node = [FIRST_FREE_NUMBER + len(self.nodes), ROOT_PAGES, level[start:start + fanout], depth]
                self.nodes.append(node)
                grouped.append(("node", len(self.nodes) - 1))
            level = grouped
        for node in self.nodes:
            for kind, index in node[2]:
                if kind == "page":
                    self.leaf_parent[index] = node[0]
                else:
                    self.nodes[index][1] = node[0]
        return level

    def kid_number(self, kid):
        kind, index = kid
        return self.page_number[index] if kind == "page" else self.nodes[index][0]

    def dictionary_numbers(self):
        """Objects that the modern variant keeps in object streams."""
        numbers = [CATALOG, INFO, FONT, ROOT_PAGES] + [node[0] for node in self.nodes]
        return numbers + self.page_number


def build_dictionaries(layout, args):
    """Object number -> body bytes (without "N 0 obj") of every non-stream object."""
    bodies = {}
    bodies[CATALOG] = b"<< /Type /Catalog /Pages 4 0 R >>"
    bodies[INFO] = (b"<< /Title (Generated benchmark file) /Author (Orvane bench) "
                    b"/Producer (generate_pdf.py) /CreationDate (D:20240101000000Z) >>")
    bodies[FONT] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    root_rotate = b" /Rotate 90" if args.inherit_rotate and not layout.nodes else b""
    kids = b" ".join(b"%d 0 R" % layout.kid_number(k) for k in layout.root_kids)
    bodies[ROOT_PAGES] = (b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] "
                          b"/Resources << /Font << /F1 3 0 R >> >>%s >>"
                          % (kids, layout.pages, root_rotate))
    counts = {}
    for position, node in enumerate(layout.nodes):
        count = sum(counts[k[1]] if k[0] == "node" else 1 for k in node[2])
        counts[position] = count
        kids = b" ".join(b"%d 0 R" % layout.kid_number(k) for k in node[2])
        rotate = b""
        if args.inherit_rotate and position % 2 == 0:
            # every other node: its pages inherit from it or from a node further up
            rotate = b" /Rotate %d" % (90 * (position // 2 % 3 + 1))
        bodies[node[0]] = (b"<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d%s >>"
                           % (node[1], kids, count, rotate))
    for index in range(layout.pages):
        contents = layout.page_contents[index]
        if len(contents) == 1:
            contents_entry = b" /Contents %d 0 R" % contents[0]
        elif contents:
            contents_entry = b" /Contents [%s]" % b" ".join(b"%d 0 R" % n for n in contents)
        else:
            contents_entry = b""
        own_rotate = b""
        if args.own_rotate_every and index % args.own_rotate_every == 0:
            own_rotate = b" /Rotate 270"
        bodies[layout.page_number[index]] = (b"<< /Type /Page /Parent %d 0 R%s%s >>"
                                             % (layout.leaf_parent[index], contents_entry, own_rotate))
    return bodies


def stream_object(number, data, extra=b""):
    return b"%d 0 obj\n<< /Length %d%s >>\nstream\n%s\nendstream\nendobj\n" % (number, len(data), extra, data)


def content_streams(layout, padding):
    """(number, object bytes) of every content stream, in number order."""
    for index in range(layout.pages):
        for position, number in enumerate(layout.page_contents[index]):
            if position == 0:
                data = b"BT /F1 48 Tf 72 600 Td (Page %d) Tj ET\n" % (index + 1) + padding
            else:
                data = padding
            yield number, stream_object(number, data)


class Output:
    def __init__(self):
        self.chunks = []
        self.size = 0

    def add(self, data):
        self.chunks.append(data)
        self.size += len(data)


def classic_xref(sections, offsets, highest):
    """One classic section: subsections given as (first, count) runs."""
    parts = [b"xref\n"]
    for first, count in sections:
        parts.append(b"%d %d\n" % (first, count))
        for number in range(first, first + count):
            if number == 0:
                parts.append(b"0000000000 65535 f \n")
            else:
                parts.append(b"%010d 00000 n \n" % offsets[number])
    return b"".join(parts)


def revision_runs(highest, subsections, revisions):
    """Split 1..highest into `subsections` runs and deal them out to the revisions in turn."""
    run_length = max(1, -(-highest // max(1, subsections)))
    runs = [[] for _ in range(revisions)]
    for position, first in enumerate(range(1, highest + 1, run_length)):
        runs[position % revisions].append((first, min(run_length, highest + 1 - first)))
    runs[0].insert(0, (0, 1))
    return runs


def write_classic(layout, args, padding):
    bodies = build_dictionaries(layout, args)
    objects = {n: b"%d 0 obj\n%s\nendobj\n" % (n, body) for n, body in bodies.items()}
    for number, data in content_streams(layout, padding):
        objects[number] = data
    highest = layout.highest
    out = Output()
    out.add(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = [0] * (highest + 1)
    revisions = args.updates + 1
    runs = revision_runs(highest, args.subsections, revisions)
    previous = None
    for revision in range(revisions):
        for first, count in runs[revision]:
            for number in range(max(first, 1), first + count):
                offsets[number] = out.size
                out.add(objects[number])
        if revision == 0 and args.unclosed_strings:
            # damage the rebuild's scan must pass in linear time: objects past
            # the table's numbers, each opening a string that nothing closes
            number, written = highest + 1, 0
            while written < args.unclosed_strings:
                piece = b"%d 0 obj\n(unclosed \\( string\nendobj\n" % number
                out.add(piece)
                written += len(piece)
                number += 1
        xref_offset = out.size
        out.add(classic_xref(runs[revision], offsets, highest))
        prev = b"/Prev %d " % previous if previous is not None else b""
        out.add(b"trailer\n<< /Size %d /Root 1 0 R /Info 2 0 R %s>>\n" % (highest + 1, prev))
        pointer = xref_offset
        if args.broken_startxref and revision == revisions - 1:
            pointer = offsets[CATALOG] + 3   # inside "1 0 obj": no "xref" there
        out.add(b"startxref\n%d\n%%%%EOF\n" % pointer)
        previous = xref_offset
    return out


def write_modern(layout, args, padding):
    bodies = build_dictionaries(layout, args)
    highest = layout.highest
    out = Output()
    out.add(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    # entries: (type, field2, field3)
    entries = [(0, 0, 65535)] + [(0, 0, 0)] * highest
    for number, data in content_streams(layout, padding):
        entries[number] = (1, out.size, 0)
        out.add(data)
    in_streams = layout.dictionary_numbers()
    for position, stream_number in enumerate(layout.objstm_numbers):
        members = in_streams[position * OBJECTS_PER_OBJSTM:(position + 1) * OBJECTS_PER_OBJSTM]
        header, body, offset = [], [], 0
        for index, number in enumerate(members):
            entries[number] = (2, stream_number, index)
            header.append(b"%d %d" % (number, offset))
            piece = bodies[number] + b"\n"
            body.append(piece)
            offset += len(piece)
        head = b" ".join(header) + b"\n"
        data = zlib.compress(head + b"".join(body), 6)
        entries[stream_number] = (1, out.size, 0)
        out.add(stream_object(stream_number, data, b" /Type /ObjStm /N %d /First %d /Filter /FlateDecode"
                              % (len(members), len(head))))
    xref_number = layout.xref_stream_number
    entries[xref_number] = (1, out.size, 0)
    rows = [bytes([t]) + f2.to_bytes(4, "big") + f3.to_bytes(2, "big") for t, f2, f3 in entries]
    parms = b""
    if args.xref_predictor:
        # PNG Up predictor: each row becomes its byte-wise difference to the row above
        previous = bytes(7)
        encoded = []
        for row in rows:
            encoded.append(b"\x02" + bytes((a - b) & 0xFF for a, b in zip(row, previous)))
            previous = row
        rows = encoded
        parms = b" /DecodeParms << /Columns 7 /Predictor 12 >>"
    data = zlib.compress(b"".join(rows), 6)
    xref_offset = out.size
    out.add(stream_object(xref_number, data,
                          b" /Type /XRef /Size %d /W [1 4 2] /Index [0 %d] /Root 1 0 R /Info 2 0 R"
                          b" /Filter /FlateDecode%s" % (highest + 1, highest + 1, parms)))
    pointer = xref_offset
    if args.broken_startxref:
        pointer = xref_offset + 3
    out.add(b"startxref\n%d\n%%%%EOF\n" % pointer)
    return out


def padding_block(size):
    if size <= 0:
        return b""
    lines = size // len(PAD_LINE) + 1
    return (PAD_LINE * lines)[:size - 1] + b"\n" if size > 1 else b"\n"


def generate(args):
    layout = Layout(args.pages, args.objects, args.tree_fanout, args.modern)
    writer = write_modern if args.modern else write_classic
    padding = b""
    if args.bytes:
        unpadded = writer(layout, args, b"").size
        if layout.streams and args.bytes > unpadded:
            # the /Length values grow by a digit or two: close enough to the target
            padding = padding_block((args.bytes - unpadded) // layout.streams)
    out = writer(layout, args, padding)
    with open(args.output, "wb") as handle:
        handle.writelines(out.chunks)
    return layout, out.size


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output", help="path of the PDF file to write")
    parser.add_argument("--pages", type=int, default=100, help="number of pages (default 100)")
    parser.add_argument("--objects", type=int, default=0,
                        help="total number of objects; the ones beyond the pages and the tree are "
                             "content streams spread over the pages (default: one per page)")
    parser.add_argument("--bytes", type=int, default=0, help="approximate file size, reached by padding the content streams")
    parser.add_argument("--updates", type=int, default=0,
                        help="incremental updates: the objects are dealt out over this many updates after the original revision")
    parser.add_argument("--subsections", type=int, default=1,
                        help="number of cross-reference subsections over all sections (default 1)")
    parser.add_argument("--tree-fanout", type=int, default=0,
                        help="kids per /Pages node; 2 gives a deep tree (default: all pages under the root)")
    parser.add_argument("--inherit-rotate", action="store_true",
                        help="the /Pages nodes carry /Rotate, inherited by their pages")
    parser.add_argument("--own-rotate-every", type=int, default=0, metavar="K",
                        help="every K-th page has a /Rotate 270 of its own")
    parser.add_argument("--unclosed-strings", type=int, default=0, metavar="BYTES",
                        help="about BYTES of objects after the first revision's, each with a string that never closes")
    parser.add_argument("--broken-startxref", action="store_true",
                        help="the last startxref points to no cross-reference, so that readers must rebuild it")
    parser.add_argument("--modern", action="store_true",
                        help="PDF 1.5: dictionaries in object streams, a cross-reference stream with /W [1 4 2]")
    parser.add_argument("--xref-predictor", action="store_true",
                        help="with --modern: PNG Up predictor on the cross-reference stream")
    args = parser.parse_args(argv)
    if args.pages < 1:
        parser.error("--pages must be at least 1")
    if args.modern and (args.updates or args.subsections != 1):
        parser.error("--modern writes a single cross-reference stream: no --updates or --subsections")
    if args.updates < 0 or args.subsections < 1:
        parser.error("--updates must be >= 0 and --subsections >= 1")
    return args


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    layout, size = generate(args)
    print("%s: %d pages, %d objects, %d bytes" % (args.output, layout.pages, layout.highest, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
