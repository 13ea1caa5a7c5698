"""Every include points down the layers, so that a folder never depends on one
above it: driver, rotate, write, repair, workset, content, pdfread, link and crypt,
platform, shared.

    check_layers.py ROOT"""

import pathlib
import re
import sys

# Higher numbers sit above lower ones; folders of one number don't include each other.
LAYERS = {"shared": -1, "platform": 0, "tool/link": 1, "tool/crypt": 1, "tool/pdfread": 2, "tool/content": 2.5, "tool/workset": 3, "tool/repair": 3,
          "tool/write": 4, "tool/rotate": 5, "tool/driver": 6}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    for folder in sorted(LAYERS, key=len, reverse=True):
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def upward_includes(root):
    for source in sorted(list(root.glob("tool/**/*.[ch]*")) + list(root.glob("platform/**/*.[ch]*"))):
        here = layer_of(source.relative_to(root).as_posix())
        if here is None:
            continue
        for target in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
            there = layer_of(target)
            if there and there != here and LAYERS[there] >= LAYERS[here]:
                yield f"{source.relative_to(root)} includes {target}"


def main():
    faults = list(upward_includes(pathlib.Path(sys.argv[1])))
    for fault in faults:
        print(fault)
    print(f"{0 if faults else 1} passed, {1 if faults else 0} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
