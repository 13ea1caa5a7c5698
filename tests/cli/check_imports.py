"""The Windows programs must run alone: every DLL they import is one that
Windows itself provides (no libgcc, libstdc++, winpthread or zlib DLL)."""

import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "shell32.dll", "advapi32.dll",
               "comctl32.dll", "msvcrt.dll", "ole32.dll", "shlwapi.dll", "ws2_32.dll", "version.dll"}


def imports(objdump, program):
    text = subprocess.run([objdump, "-p", program], stdout=subprocess.PIPE, text=True, check=True).stdout
    return [name.lower() for name in re.findall(r"DLL Name:\s*(\S+)", text)]


def main():
    objdump, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        names = imports(objdump, program)
        foreign = [n for n in names if n not in SYSTEM_DLLS and not n.startswith("api-ms-win-")]
        print("%s: %s" % (program, ", ".join(names)))
        if not names or foreign:
            print("  not a system DLL: %s" % ", ".join(foreign or ["(no imports read)"]))
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
