#!/usr/bin/env python3
"""Writes tests/data/html_entities_python.txt: Python's html.entities as the
oracle for the built-in entity tables (tests/classlib/Entities_test.cpp).

One line per name of name2codepoint (HTML 4.01) plus apos: the name, its
HTML 4.01 code point in decimal ("-" when name2codepoint lacks it), and the
code points of html5[name + ";"] in hexadecimal joined by "+" ("-" when absent).

Usage: scripts/gen_entity_golden.py [OUTPUT]
"""
import html.entities
import os
import sys
import platform


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "html_entities_python.txt")
    names = sorted(set(html.entities.name2codepoint) | {"apos"})
    lines = ["# Python %s html.entities: name, name2codepoint, html5 (made by "
             "scripts/gen_entity_golden.py)" % platform.python_version()]
    for name in names:
        html4 = html.entities.name2codepoint.get(name)
        html5 = html.entities.html5.get(name + ";")
        lines.append("%s %s %s" % (
            name, "-" if html4 is None else html4,
            "-" if html5 is None else "+".join("%X" % ord(c) for c in html5)))
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d names" % (out, len(names)))


if __name__ == "__main__":
    main()
