#!/usr/bin/env python3
"""The index form of words by Python's unicodedata: reads words (UTF-8, one
a line) and writes for each the word lower-cased and, for English (1033),
without its combining marks (each character reduced to the first character
of its canonical decomposition) and cut at its first apostrophe. Writes
"-" for a word outside what both sides know alike: a character whose lower
case is not one character of the Latin, Greek or Hebrew blocks up to
U+05FF, whose case changed after Unicode 6.1, or beyond the BMP.

    index_form_oracle.py LANGUAGE_ID < words > forms
"""
import sys
import unicodedata


def comparable(ch):
    o = ord(ch)
    if o > 0x5FF:
        return ch.lower() == ch and ch.upper() == ch and not unicodedata.combining(ch) or \
            bool(unicodedata.combining(ch))
    low = ch.lower()
    return len(low) == 1 and ord(low) <= 0x5FF


def strip(word):
    out = []
    for ch in word:
        if unicodedata.combining(ch):
            continue
        d = unicodedata.decomposition(ch)
        while d and not d.startswith("<"):
            ch = chr(int(d.split()[0], 16))
            d = unicodedata.decomposition(ch)
        if not unicodedata.combining(ch):
            out.append(ch)
    return "".join(out)


language = int(sys.argv[1])
for line in sys.stdin.buffer:
    word = line.rstrip(b"\n").decode("utf-8", "surrogatepass")
    if not all(comparable(ch) for ch in word):
        sys.stdout.write("-\n")
        continue
    form = "".join(ch.lower() for ch in word)
    if language == 1033:
        form = strip(form).split("'")[0]
    sys.stdout.write(form + "\n")
