#!/usr/bin/env python3
"""Writes tests/data/encodings_python.txt: Python's codecs as the oracle for
the string class's UTF-8 / UTF-16 / Latin-1 conversions
(tests/classlib/EncodingOracle_test.cpp).

Lines (hexadecimal: two digits a byte, four a UTF-16 unit; "." for an empty
text):
  utf16 UNITS BYTES    UTF-16 units and their UTF-8 bytes; lone surrogates take
                       the three-byte form (surrogatepass)
  utf8 BYTES UNITS     UTF-8 bytes, valid or malformed, and the UTF-16 units
                       they decode to; a byte that starts no whole sequence is
                       one Latin-1 character
  latin1 BYTES BYTES   Latin-1 bytes and their UTF-8 bytes

The malformed inputs use only lead bytes whose sequences can be neither
over-long, nor surrogates, nor above U+10FFFF (C2-DF, E1-EC, EE-EF, F1-F3) and
the bytes F8-FF: there Python's maximal-subpart error ranges, mapped byte by
byte to Latin-1, are exactly the lenient decoder's rule. The random texts come
from a fixed seed, so the file is reproducible.

Usage: scripts/gen_encoding_golden.py [OUTPUT]
"""
import codecs
import os
import platform
import random
import sys


def units_hex(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join("%04X" % int.from_bytes(data[i:i + 2], "little")
                    for i in range(0, len(data), 2)) or "."


def bytes_hex(data):
    return data.hex().upper() or "."


def latin1_bytes(error):
    """Error handler: every byte of the bad range is a Latin-1 character."""
    return error.object[error.start:error.end].decode("latin-1"), error.end


codecs.register_error("vf-latin1", latin1_bytes)


def random_char(rng, allow_surrogates):
    kind = rng.random()
    if kind < 0.35:
        return chr(rng.randint(0x20, 0x7E))
    if kind < 0.5:
        return chr(rng.randint(0xA0, 0xFF))
    if kind < 0.7:
        return chr(rng.choice([rng.randint(0x100, 0x7FF), rng.randint(0x370, 0x3FF),
                               rng.randint(0x590, 0x5FF)]))
    if kind < 0.85:
        c = rng.randint(0x800, 0xFFFF)
        while 0xD800 <= c <= 0xDFFF:
            c = rng.randint(0x800, 0xFFFF)
        return chr(c)
    if kind < 0.97 or not allow_surrogates:
        return chr(rng.randint(0x10000, 0x10FFFF))
    return chr(rng.randint(0xD800, 0xDFFF))


def random_text(rng, allow_surrogates):
    chars = []
    for _ in range(rng.randint(0, 40)):
        c = random_char(rng, allow_surrogates)
        # A high surrogate directly before a low one would be a pair.
        if chars and 0xD800 <= ord(chars[-1]) <= 0xDBFF and 0xDC00 <= ord(c) <= 0xDFFF:
            continue
        chars.append(c)
    return "".join(chars)


SAFE_LEADS = list(range(0xC2, 0xE0)) + list(range(0xE1, 0xED)) + [0xEE, 0xEF] + [0xF1, 0xF2, 0xF3]


def random_malformed(rng):
    out = bytearray()
    for _ in range(rng.randint(1, 12)):
        kind = rng.random()
        if kind < 0.25:
            out += random_char(rng, False).encode("utf-8")
        elif kind < 0.45:
            out.append(rng.randint(0x80, 0xBF))  # stray continuation
        elif kind < 0.85:
            lead = rng.choice(SAFE_LEADS)
            need = 1 if lead < 0xE0 else 2 if lead < 0xF0 else 3
            out.append(lead)
            for _ in range(rng.randint(0, need - 1)):  # cut short
                out.append(rng.randint(0x80, 0xBF))
        else:
            out.append(rng.randint(0xF8, 0xFF))
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "encodings_python.txt")
    rng = random.Random(20240601)
    lines = ["# Python %s codecs (made by scripts/gen_encoding_golden.py)"
             % platform.python_version()]
    for _ in range(200):
        text = random_text(rng, True)
        data = text.encode("utf-8", "surrogatepass")
        lines.append("utf16 %s %s" % (units_hex(text), bytes_hex(data)))
        lines.append("utf8 %s %s" % (bytes_hex(data),
                                     units_hex(data.decode("utf-8", "surrogatepass"))))
    for _ in range(200):
        data = random_malformed(rng)
        lines.append("utf8 %s %s" % (bytes_hex(data), units_hex(data.decode("utf-8", "vf-latin1"))))
    for _ in range(50):
        data = bytes(rng.randint(1, 255) for _ in range(rng.randint(0, 30)))
        lines.append("latin1 %s %s" % (bytes_hex(data),
                                       bytes_hex(data.decode("latin-1").encode("utf-8"))))
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d lines" % (out, len(lines) - 1))


if __name__ == "__main__":
    main()
