#!/usr/bin/env python3
"""Draws the Orvane icon (a page with a clockwise arrow) and writes it as a
.ico file holding 16, 24, 32, 48 and 256 pixel images in 32-bit colour with
an alpha channel (the 256 pixel one as PNG, as Windows stores it). Each image
is drawn at a multiple of its size and averaged down, so its edges are smooth
at any DPI."""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)

# the 16 colours of the standard Windows palette, as (red, green, blue)
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, SILVER, RED, WHITE, NAVY = 0, 8, 7, 9, 15, 4
TRANSPARENT = None


def draw(size):
    """Answers rows of palette indexes (None = transparent), top row first."""
    s = size / 32.0
    pixels = [[TRANSPARENT] * size for _ in range(size)]

    def put(x, y, colour):
        if 0 <= x < size and 0 <= y < size:
            pixels[y][x] = colour

    # the page: white sheet with a black outline and a folded top right corner
    left, top, right, bottom = round(5 * s), round(2 * s), round(22 * s), round(27 * s)
    fold = round(6 * s)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:
                continue  # cut corner
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            put(x, y, BLACK if edge else WHITE)
    for i in range(fold + 1):
        put(right - fold, top + i, BLACK)
        put(right - fold + i, top + fold, BLACK)
    # lines of text on the page
    for line_y in range(round(9 * s), round(22 * s), max(2, round(3 * s))):
        for x in range(left + max(2, round(3 * s)), right - max(1, round(3 * s)) + 1):
            put(x, line_y, GREY if size > 16 else SILVER)
    # a red clockwise arrow around the lower right corner
    cx, cy, radius = 21 * s, 21 * s, 8.5 * s
    width = max(1.0, 2.2 * s)
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            angle = math.degrees(math.atan2(y + 0.5 - cy, x + 0.5 - cx)) % 360
            if abs(d - radius) <= width / 2 and (angle >= 200 or angle <= 70):
                put(x, y, RED)
    # arrow head at the end of the arc (about 80 degrees, pointing clockwise)
    tip_x, tip_y = cx + radius * math.cos(math.radians(80)), cy + radius * math.sin(math.radians(80))
    head = 4.5 * s
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - tip_x, y + 0.5 - tip_y
            # a triangle opening to the right of the tip (towards the arc)
            if 0 <= dx <= head and abs(dy) <= head - dx:
                put(x, y, RED)
    return pixels


def rgba_rows(size):
    """Rows of (r, g, b, a) of the icon at size, averaged from a finer drawing."""
    factor = 4 if size <= 48 else 2
    fine = draw(size * factor)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for dy in range(factor):
                for dx in range(factor):
                    colour = fine[y * factor + dy][x * factor + dx]
                    if colour is None:
                        continue
                    pr, pg, pb = PALETTE[colour]
                    r, g, b, a = r + pr, g + pg, b + pb, a + 1
            count = factor * factor
            row.append((r // a, g // a, b // a, 255 * a // count) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap_image(size):
    """A 32-bit image with its alpha, and the AND mask that older systems read."""
    rows = rgba_rows(size)
    and_row = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, (size * 4 + and_row) * size, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom row first
        line = bytearray(and_row)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(colour) + bytes(mask)


def png_image(size):
    rows = rgba_rows(size)
    raw = b''.join(b'\0' + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    images = [(size, png_image(size) if size >= 256 else bitmap_image(size)) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack('<HHH', 0, 1, len(images))
    body = b''
    for size, data in images:
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    with open(sys.argv[1], 'wb') as out:
        out.write(directory + body)


if __name__ == '__main__':
    main()
