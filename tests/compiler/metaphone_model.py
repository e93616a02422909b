#!/usr/bin/env python3
"""A second model of the build's phonetic key, written from its rules: reads
words (UTF-8, one a line) and writes each word's key, one a line.

Marks are stripped with Python's unicodedata (each character reduced to the
first character of its canonical decomposition), ae ligatures spelled out and
everything else outside A-Z dropped before the rules run.
"""
import sys
import unicodedata

VOWELS = set("AEIOU")
FRONT = set("EIY")


def base(ch):
    if unicodedata.combining(ch):
        return ""
    d = unicodedata.decomposition(ch)
    while d and not d.startswith("<"):
        ch = chr(int(d.split()[0], 16))
        d = unicodedata.decomposition(ch)
    return "" if unicodedata.combining(ch) else ch


def letters(word):
    out = []
    for ch in word:
        if 0xD800 <= ord(ch) <= 0xDFFF or ord(ch) > 0xFFFF:
            continue
        b = base(ch)
        if b in ("\u00e6", "\u00c6"):
            out.append("AE")
        elif b and ord(b) < 128 and b.isalpha():
            out.append(b.upper())
    return "".join(out)


def key(word):
    w = letters(word)
    if not w:
        return ""
    if w[:2] in ("AE", "GN", "KN", "PN", "WR"):
        w = w[1:]
    if w[0] == "X":
        w = "S" + w[1:]
    if w.startswith("WH"):
        w = "W" + w[2:]
    if w.endswith("S"):
        w = w[:-1]
    if not w:
        return ""
    n = len(w)
    at = lambda i: w[i] if 0 <= i < n else " "
    out = []
    for i, c in enumerate(w):
        prev, nxt, after, after2 = at(i - 1), at(i + 1), at(i + 2), at(i + 3)
        left = n - 1 - i  # letters after c
        if i == 0 and c in VOWELS:
            out.append(c)
            continue
        if c == nxt:
            continue
        if c in VOWELS:
            continue
        if c == "B":
            out.append("" if left == 0 and prev == "M" else "B")
        elif c == "C":
            if i >= 2 and prev == "S" and nxt in FRONT:
                pass
            elif i > 0 and nxt == "I" and after == "A":
                out.append("X")
            elif nxt in FRONT:
                out.append("S")
            elif i >= 2 and prev == "S" and nxt == "H":
                out.append("K")
            elif nxt != "H":
                out.append("C" if prev == "C" else "K")
            else:
                out.append("K" if i == 0 and after not in VOWELS else "X")
        elif c == "D":
            out.append("J" if nxt == "G" and after in FRONT else "T")
        elif c in "FJLMNR":
            out.append(c)
        elif c == "G":
            silent = ((left >= 2 and nxt == "H" and after not in VOWELS)
                      or (prev == "D" and nxt in FRONT)
                      or (nxt == "N" and left == 1)
                      or (nxt == "N" and after == "E" and after2 == "D" and left == 3))
            if not silent:
                out.append("J" if nxt in FRONT and prev != "G" else "K")
        elif c == "H":
            if prev not in "CSPTG" and (prev not in VOWELS or nxt in VOWELS):
                out.append("H")
        elif c == "K":
            if prev != "C":
                out.append("K")
        elif c == "P":
            out.append("F" if nxt == "H" else "P")
        elif c == "Q":
            out.append("K")
        elif c == "S":
            if i >= 2 and nxt == "I":
                out.append("X" if after in "AO" else "S")
            else:
                out.append("X" if nxt == "H" else "S")
        elif c == "T":
            if i >= 2 and nxt == "I":
                out.append("X" if after in "OA" else "T")
            elif nxt == "H":
                out.append("T" if i == 0 and after not in VOWELS else "0")
            elif not (nxt == "C" and after == "H" and left >= 3):
                out.append("T")
        elif c == "V":
            out.append("F")
        elif c in "WY":
            if left > 0 and nxt in VOWELS:
                out.append(c)
        elif c == "X":
            out.append("KS")
        elif c == "Z":
            out.append("S")
    return "".join(out)


for line in sys.stdin.buffer:
    sys.stdout.write(key(line.rstrip(b"\n").decode("utf-8", "surrogatepass")) + "\n")
