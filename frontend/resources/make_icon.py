#!/usr/bin/env python3
"""Draws the Orvane icon (a page with a clockwise arrow) and writes it as a
.ico file holding a 32x32 and a 16x16 image in the 16 standard colours."""
import math
import struct
import sys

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


def image_bytes(size):
    pixels = draw(size)
    xor_row = ((size * 4 + 31) // 32) * 4
    and_row = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         (xor_row + and_row) * size, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_bits = bytearray()
    and_bits = bytearray()
    for row in reversed(pixels):  # bitmaps are stored bottom row first
        line = bytearray(xor_row)
        mask = bytearray(and_row)
        for x, colour in enumerate(row):
            index = 0 if colour is None else colour
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if colour is None:
                mask[x // 8] |= 0x80 >> (x % 8)
        xor_bits += line
        and_bits += mask
    return header + palette + bytes(xor_bits) + bytes(and_bits)


def main():
    images = [(32, image_bytes(32)), (16, image_bytes(16))]
    offset = 6 + 16 * len(images)
    directory = struct.pack('<HHH', 0, 1, len(images))
    body = b''
    for size, data in images:
        directory += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
        body += data
    with open(sys.argv[1], 'wb') as out:
        out.write(directory + body)


if __name__ == '__main__':
    main()
