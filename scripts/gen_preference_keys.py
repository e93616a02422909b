#!/usr/bin/env python3
"""Lists the user-defaults keys of the windows, transcribed by machine.

The windows keep their settings under fixed sixteen-character keys, where one
mistyped letter (O for 0, l for I) silently loses a setting. This script reads
the key tables from the markdown document that defines them and writes one
line per key, in the document's order:

    KEY<TAB>DEFAULT

DEFAULT is the table's default column as written (YES, NO, empty string, ...).

    scripts/gen_preference_keys.py DOC.md            # rewrite the list
    scripts/gen_preference_keys.py --check DOC.md    # fail when it differs

Writes tests/data/preference-keys.tsv, which the preferences test compares
with the program's own table of keys.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST_PATH = os.path.join(ROOT, "tests", "data", "preference-keys.tsv")

# A table row whose first cell is a quoted key of 16 letters and digits.
ROW = re.compile(r'^\|\s*"([A-Za-z0-9]{16})"\s*\|(.*)\|\s*$')


def default_column(header, cells):
    """The index of the "Default" column in a row of cells."""
    names = [h.strip().lower() for h in header]
    return names.index("default") - 1 if "default" in names else len(cells) - 1


def read_keys(lines):
    keys = []
    header = None
    for line in lines:
        if line.startswith("|") and not ROW.match(line) and not set(line) <= set("|-: \n"):
            header = [c for c in line.strip().strip("|").split("|")]
            continue
        m = ROW.match(line)
        if not m:
            continue
        cells = [c.strip() for c in m.group(2).split("|")]
        column = default_column(header or [], cells)
        keys.append((m.group(1), cells[column]))
    return keys


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    if len(args) != 1:
        sys.exit("usage: gen_preference_keys.py [--check] DOC.md")
    with open(args[0], encoding="utf-8") as f:
        keys = read_keys(f.readlines())
    if not keys:
        sys.exit("gen_preference_keys: no key table found in " + args[0])
    seen = set()
    for key, _ in keys:
        if key in seen:
            sys.exit("gen_preference_keys: key %s occurs twice" % key)
        seen.add(key)
    text = "".join("%s\t%s\n" % k for k in keys)
    if check:
        with open(LIST_PATH, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("gen_preference_keys: %s differs from the document" % LIST_PATH)
        print("gen_preference_keys: %d keys match" % len(keys))
        return
    with open(LIST_PATH, "w", encoding="utf-8") as f:
        f.write(text)
    print("gen_preference_keys: wrote %d keys to %s" % (len(keys), LIST_PATH))


if __name__ == "__main__":
    main()
