"""What the page report of OrvaneC /l says, and what pdfinfo says of the same
pages: each page's shown rotation and whether it is shown taller than wide
(portrait), wider than tall (landscape) or square."""

import re
import subprocess

SHAPE_WORDS = {"portrait": "portrait", "landscape": "landscape", "square": "square", "-": "-",
               "縦": "portrait", "横": "landscape", "正方形": "square"}
HEADINGS = ("Page Rotation Shape NewRotation", "ページ 回転 向き 回転後")


def report_rows(text):
    """[(page, rotation, shape, new rotation)] of the report's page lines; an
    unread page has None for the last three."""
    rows = []
    for line in text.replace("\r\n", "\n").split("\n"):
        words = line.split(" ")
        if len(words) < 4 or not words[0].isdigit() or words[2] not in SHAPE_WORDS:
            continue
        number = lambda w: None if w == "-" else int(w)  # noqa: E731
        rows.append((int(words[0]), number(words[1]), SHAPE_WORDS[words[2]], number(words[3])))
    return rows


def shape_of(width, height, rotation):
    """None for a page of no size: poppler's view of a page it can't place."""
    if width == 0 or height == 0:
        return None
    if rotation % 180 == 90:
        width, height = height, width
    return "square" if width == height else "portrait" if width < height else "landscape"


def pdfinfo_pages(path, pages, timeout=120):
    """[(page, rotation, shape)] as pdfinfo shows each page (its size is the
    crop box within the media box), or None when pdfinfo fails."""
    try:
        done = subprocess.run(["pdfinfo", "-f", "1", "-l", str(max(pages, 1)), path], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0:
        return None
    text = done.stdout.decode("latin-1")
    sizes = {int(m.group(1)): (float(m.group(2)), float(m.group(3)))
             for m in re.finditer(r"^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", text, re.M)}
    turns = {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"^Page\s+(\d+) rot:\s+(-?\d+)", text, re.M)}
    return [(page, turns[page], shape_of(sizes[page][0], sizes[page][1], turns[page]))
            for page in sorted(sizes) if page in turns]


def disagreements(rows, seen):
    """The pages of the report on which it and pdfinfo differ, as texts. A
    page that pdfinfo shows with no size is compared by its rotation alone;
    how many pages a file has is the rotation check's matter."""
    theirs = {page: (rotation, shape) for page, rotation, shape in seen}
    out = []
    for page, rotation, shape, _ in rows:
        other = theirs.get(page)
        if other is None or other[0] != rotation or other[1] not in (None, shape):
            out.append("page %d: report %s, pdfinfo %s" % (page, (rotation, shape), other))
    return out
