"""What `mutool draw -F stext` reads on each page: its text lines with their
writing mode, direction and characters, and the clockwise turn that would make
most of those characters read upright."""

import re
import subprocess

PAGE = re.compile(rb'<page id="page(\d+)"')
LINE = re.compile(rb'<line [^>]*wmode="(\d)" dir="([-0-9.e]+) ([-0-9.e]+)"')
CHAR = re.compile(rb"<char ")


def quarter_of(x, y):
    """The direction (x, y) in device space (y down) as 0 right, 1 down, 2 left, 3 up."""
    if abs(x) >= abs(y):
        return 0 if x > 0 else 2
    return 1 if y > 0 else 3


def needed_turn(wmode, x, y):
    """Clockwise degrees that bring a line upright: horizontal lines run right, vertical ones down."""
    upright = 1 if wmode == 1 else 0
    return (90 * (upright - quarter_of(x, y))) % 360


def page_lines(path, timeout=120):
    """{page number: [(turn, characters), ...]} of every page mutool draws."""
    run = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", path], capture_output=True, timeout=timeout)
    pages, page, line = {}, None, None
    for row in run.stdout.split(b"\n"):
        found = PAGE.search(row)
        if found:
            page = int(found.group(1))
            pages[page] = []
            continue
        found = LINE.search(row)
        if found and page is not None:
            line = [needed_turn(int(found.group(1)), float(found.group(2)), float(found.group(3))), 0]
            pages[page].append(line)
        if line is not None:
            line[1] += len(CHAR.findall(row))
    return pages


def majority(lines):
    """(turn, share of characters, characters) of the turn most characters need; (None, 0, 0) without text."""
    by_turn = {}
    for turn, characters in lines:
        by_turn[turn] = by_turn.get(turn, 0) + characters
    total = sum(by_turn.values())
    if total == 0:
        return None, 0.0, 0
    turn = max(by_turn, key=by_turn.get)
    return turn, by_turn[turn] / total, total
