"""The Windows programs must run alone: every DLL they import is one that
Windows itself provides (no libgcc, libstdc++, winpthread or zlib DLL).
With --large-address-aware each must also be marked so (32-bit programs
that may use 4 GB of address space on 64-bit Windows).

    check_imports.py [--large-address-aware] OBJDUMP PROGRAM..."""

import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "shell32.dll", "advapi32.dll",
               "comctl32.dll", "msvcrt.dll", "ole32.dll", "shlwapi.dll", "ws2_32.dll", "version.dll"}


def headers(objdump, program):
    return subprocess.run([objdump, "-p", program], stdout=subprocess.PIPE, text=True, check=True).stdout


def imports(text):
    return [name.lower() for name in re.findall(r"DLL Name:\s*(\S+)", text)]


def main():
    arguments = sys.argv[1:]
    large_address_aware = "--large-address-aware" in arguments
    if large_address_aware:
        arguments.remove("--large-address-aware")
    objdump, programs = arguments[0], arguments[1:]
    failed = False
    for program in programs:
        text = headers(objdump, program)
        names = imports(text)
        if large_address_aware and "large address aware" not in text:
            print("%s: not linked large-address-aware" % program)
            failed = True
        foreign = [n for n in names if n not in SYSTEM_DLLS and not n.startswith("api-ms-win-")]
        print("%s: %s" % (program, ", ".join(names)))
        if not names or foreign:
            print("  not a system DLL: %s" % ", ".join(foreign or ["(no imports read)"]))
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
