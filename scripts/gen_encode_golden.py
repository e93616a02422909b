#!/usr/bin/env python3
"""Writes tests/data/encode_nonascii_python.txt: the character reference that
Python's html.entities.codepoint2name gives each code point, with the
upper-case hexadecimal reference "&#x...;" for those without a name; the oracle
of EncodeNonASCII (tests/html/HTMLTextUtilities_test.cpp).

One line per code point: its value in hexadecimal and the reference. The code
points: U+0080 to U+03FF, every one codepoint2name names, a few blocks of
punctuation and symbols, and some above U+FFFF.

Usage: scripts/gen_encode_golden.py [OUTPUT]
"""
import html.entities
import os
import platform
import sys


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "encode_nonascii_python.txt")
    points = set(range(0x80, 0x400)) | {c for c in html.entities.codepoint2name if c >= 0x80}
    points |= set(range(0x2000, 0x2070)) | set(range(0x2190, 0x2200))
    points |= {0x5D0, 0x5D1, 0x3B1, 0xFB01, 0xFEFF, 0xFFFD, 0xFFFF,
               0x10000, 0x1D11E, 0x1F600, 0x10FFFF}
    lines = ["# Python %s html.entities.codepoint2name, else &#x%%X; (made by "
             "scripts/gen_encode_golden.py)" % platform.python_version()]
    for c in sorted(points):
        name = html.entities.codepoint2name.get(c)
        lines.append("%X %s" % (c, "&%s;" % name if name else "&#x%X;" % c))
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
