#!/usr/bin/env python3
"""Write the content fuzzer's seeds (fuzz_seeds/): the /u fixture and a few
content streams alone."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import upright_fixtures  # noqa: E402

STREAMS = {
    "text.txt": b"q 1 0 0 1 10 10 cm BT /F1 12 Tf 0 1 -1 0 5 5 Tm 14 TL (a\\)b\\101) Tj T* [(x) -20 <4142>] TJ ET Q",
    "two_byte.txt": b"BT /F2 9 Tf <0041 0042> Tj (\\0\\1) ' 1 2 (zz) \" ET /Fm1 Do",
    "inline.txt": b"BI /W 2 /H 2 /BPC 8 /CS /G /L 4 ID \x01EI\x02\x03 EI /P <</MCID 0>> BDC EMC",
}

if __name__ == "__main__":
    folder = os.path.join(HERE, "fuzz_seeds")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "fixture.pdf"), "wb") as f:
        f.write(upright_fixtures.build())
    for name, data in STREAMS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
