#!/usr/bin/env python3
"""Writes the expected CSV export of the built-in Bible reference tables.

An implementation of the export independent of the C++ one: it re-reads the
reference-data document (bibleref_doc.py), writes each section the way the
CSV section format prescribes and takes the character entities of the display
columns from Python's html.entities. The C++ export of the built-in tables
must match these files byte for byte (tests/bibleref/DumpCVM_test.cpp).

    scripts/gen_bibleref_golden.py DOC.md            # rewrite tests/data/bibleref/
    scripts/gen_bibleref_golden.py --check DOC.md    # fail when they differ

Every section but VerseMap (whose rows are derived data, not listed in the
document).
"""
import html.entities
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bibleref_doc  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "tests", "data", "bibleref")

VERSIONS = {"names": 2, "book_to_name": 2, "translations": 5, "bible_books": 4,
            "categories": 1, "total_order": 1}


def quote_text(data):
    return b'"' + data.replace(b"'", b"''") + b'"'


def quote_number(n):
    return b'"' + str(n).encode("ascii") + b'"'


def display(name, count=None):
    out = b""
    for b in name[:count] if count is not None else name:
        if b >= 128:
            entity = html.entities.codepoint2name.get(b)
            out += ("&%s;" % entity if entity else "&#x%X;" % b).encode("ascii")
        else:
            out += bytes([b])
    return out


def section(name, version, count, columns, rows):
    out = [b"*** " + name.encode("ascii"), b"+++ Header",
           b"Version=%d" % version, b"Count=%d" % count, b"--- End of Header", b"+++ Data",
           b",".join(b'"' + c.encode("ascii") + b'"' for c in columns)]
    out += [b",".join(row) for row in rows]
    out.append(b"--- End of Data")
    return b"\n".join(out) + b"\n"


def name_rows(rows, english):
    result = []
    for name, min_chars, number, flags in rows:
        short = flags & bibleref_doc.FLAG_SHORT or (english and flags & bibleref_doc.FLAG_FOUNDERS)
        row = [quote_text(name), quote_number(min_chars), quote_number(number),
               quote_number(1 if flags & bibleref_doc.FLAG_SHORT else 0),
               quote_number(1 if flags & bibleref_doc.FLAG_LONG else 0),
               quote_text(display(name, min_chars) if short else b""),
               quote_text(display(name) if flags & bibleref_doc.FLAG_LONG else b"")]
        if english:
            row.append(quote_number(1 if flags & bibleref_doc.FLAG_FOUNDERS else 0))
        result.append(row)
    return result


def signed_byte(n):
    return n - 256 if n > 127 else n


def sections(doc_path):
    t = bibleref_doc.read_tables(doc_path)
    columns = ["Name", "MinChars", "NameNumber", "PrefShort?", "PrefLong?", "DisplayShort",
               "DisplayLong"]
    yield "EnglishBookNameList", section("EnglishBookNameList", VERSIONS["names"], len(t["english"]),
                                         columns + ["PrefFoundersShort?"], name_rows(t["english"], True))
    yield "SpanishBookNameList", section("SpanishBookNameList", VERSIONS["names"], len(t["spanish"]),
                                         columns, name_rows(t["spanish"], False))
    yield "BookNumToNameNum", section(
        "BookNumToNameNum", VERSIONS["book_to_name"], len(t["book_to_name"]),
        ["BookNumber", "BookNameNumber"],
        [[quote_number(b + 1), quote_number(n)] for b, n in enumerate(t["book_to_name"])])
    yield "TranslationList", section(
        "TranslationList", VERSIONS["translations"], len(t["translations"]),
        ["Abbreviation", "Name", "Number", "Preferred"],
        [[quote_text(a.encode("latin-1")), quote_text(n.encode("latin-1")),
          quote_number(signed_byte(num)), quote_number(p)] for a, n, num, p in t["translations"]])
    yield "BibleBooks", section(
        "BibleBooks", VERSIONS["bible_books"], len(t["bible_books"]),
        ["TranslationNumber", "Sequence", "BookNumber"],
        [[quote_number(i + 1), quote_number(s), quote_number(b)]
         for i, row in enumerate(t["bible_books"]) for s, b in enumerate(row)])
    yield "NameNumberToBookCategories", section(
        "NameNumberToBookCategories", VERSIONS["categories"], len(t["categories"]),
        ["BookNameNumber", "GeneralCategory", "CorrectCategory", "CatholicCategory"],
        [[quote_number(i)] + [quote_number(v) for v in row] for i, row in enumerate(t["categories"])])
    yield "TotalOrderOnBookNumber", section(
        "TotalOrderOnBookNumber", VERSIONS["total_order"], len(t["total_order"]),
        ["BookNumber", "Order"],
        [[quote_number(b + 1), quote_number(o)] for b, o in enumerate(t["total_order"])])


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 1:
        sys.exit("usage: gen_bibleref_golden.py [--check] DOC.md")
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, data in sections(args[0]):
        path = os.path.join(OUT_DIR, name + ".csv")
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    sys.exit("gen_bibleref_golden: %s differs from the document" % path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if check:
        print("gen_bibleref_golden: up to date")


if __name__ == "__main__":
    main(sys.argv[1:])
