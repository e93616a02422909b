#!/usr/bin/env python3
"""Generates the Verse Linker's twenty built-in word lists from their document.

The ten lists of each language (false book names, date words, measures, page
words, clock words, chapter words, separators, range words, verse words, other
works) are transcribed by machine from the markdown text that lists them,
never by hand:

    scripts/gen_verselinker_wordlists.py WORDLISTS_DOC.md          # rewrite the file
    scripts/gen_verselinker_wordlists.py --check WORDLISTS_DOC.md  # fail when it differs

The document holds one bullet per list ("- List N, `member`: English, K
entries: ...; Spanish, K entries: ...") and the paragraph that gives the long
English measure list in full. Every entry is kept as written, duplicates and
entries that can never match included; the script fails when a list's count
differs from the count the document states or from the counts below, so a
slip can never reach tools/generated/VerseLinkerWordLists.cpp.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_PATH = os.path.join(ROOT, "tools", "generated", "VerseLinkerWordLists.cpp")

MEMBERS = ["falseBookWords", "dateWords", "measureWords", "pageWords", "clockWords",
           "chapterWords", "separatorWords", "rangeWords", "verseWords", "otherWorks"]
COUNTS = {
    "English": [50, 29, 720, 44, 6, 10, 3, 4, 12, 37],
    "Spanish": [14, 1, 60, 0, 0, 3, 3, 2, 2, 0],
}
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def fail(message):
    sys.exit("gen_verselinker_wordlists: " + message)


def unquote(text):
    """A C-notation literal's bytes (the document writes \\" and \\\\)."""
    return re.sub(r'\\(.)', r'\1', text)


def entries_of(text):
    return [unquote(m) for m in QUOTED.findall(text)]


def read_lists(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    lists = {"English": [None] * 10, "Spanish": [None] * 10}
    long_english = None
    for line in lines:
        m = re.match(r"- List (\d+), `(\w+)`: (.*)$", line)
        if m:
            number, member, rest = int(m.group(1)), m.group(2), m.group(3)
            if not 1 <= number <= 10 or MEMBERS[number - 1] != member:
                fail("list %d is named %r, expected %r" % (number, member, MEMBERS[number - 1]))
            if lists["English"][number - 1] is not None:
                fail("list %d is given twice" % number)
            parts = re.match(r"English, (\d+) entr(?:y|ies)(.*?)[.;] Spanish, (\d+) entr(?:y|ies)(.*)$",
                             rest)
            if not parts:
                fail("cannot read list %d: %r" % (number, rest[:80]))
            for language, count, body in (("English", parts.group(1), parts.group(2)),
                                          ("Spanish", parts.group(3), parts.group(4))):
                count = int(count)
                if body.startswith(", given in full below"):
                    lists[language][number - 1] = ("below", count)
                    continue
                if not body.startswith(":"):
                    fail("list %d %s: no ':' before the entries" % (number, language))
                found = entries_of(body)
                if count == 0 and body.strip() != ": none.":
                    fail("list %d %s: 0 entries but text %r" % (number, language, body))
                if len(found) != count:
                    fail("list %d %s: the document says %d entries, found %d"
                         % (number, language, count, len(found)))
                lists[language][number - 1] = found
            continue
        m = re.match(r"The (\d+) English entries of list (\d+), in order \(.*?\): (\".*)$", line)
        if m:
            if long_english is not None:
                fail("the long list is given twice")
            long_english = (int(m.group(2)), int(m.group(1)), entries_of(m.group(3)))
    if long_english is None:
        fail("no paragraph with the long English list")
    number, count, found = long_english
    pending = lists["English"][number - 1]
    if not isinstance(pending, tuple) or pending[1] != count:
        fail("the long list does not match list %d's bullet" % number)
    if len(found) != count:
        fail("the long list says %d entries, found %d" % (count, len(found)))
    lists["English"][number - 1] = found
    for language, expected in COUNTS.items():
        for i, want in enumerate(expected):
            got = lists[language][i]
            if got is None or isinstance(got, tuple):
                fail("list %d %s is missing" % (i + 1, language))
            if len(got) != want:
                fail("list %d %s has %d entries, expected %d" % (i + 1, language, len(got), want))
    return lists


def c_literal(text):
    out = '"'
    after_hex = False
    for b in text.encode("utf-8"):
        c = chr(b)
        if after_hex and c in "0123456789abcdefABCDEF":
            out += '""'  # a hex escape would run on into the digit
        after_hex = False
        if c in '"\\':
            out += "\\" + c
        elif 0x20 <= b < 0x7F:
            out += c
        else:
            out += "\\x%02X" % b
            after_hex = True
    return out + '"'


def render(lists):
    out = ["// Generated by scripts/gen_verselinker_wordlists.py from the Verse Linker's",
           "// word-list document; do not edit. Entries stay as written (UTF-8), in order,",
           "// duplicates included.",
           '#include "tools/VerseLinkerWordLists.h"',
           "",
           "namespace verselinker {",
           "namespace {",
           "",
           "// clang-format off"]
    for language in ("English", "Spanish"):
        for i, member in enumerate(MEMBERS):
            entries = lists[language][i]
            name = "k%s_%s" % (language, member)
            out.append("const char* const %s[] = {" % name)
            for e in entries:
                out.append("    %s," % c_literal(e))
            out.append('    "",')
            out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const sWordTable kWordTables[2][kWordListCount] = {")
    for language in ("English", "Spanish"):
        out.append("    {")
        for i, member in enumerate(MEMBERS):
            out.append("        {k%s_%s, %d}," % (language, member, len(lists[language][i])))
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("}  // namespace verselinker")
    return "\n".join(out) + "\n"


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 1:
        sys.exit(__doc__)
    text = render(read_lists(args[0]))
    if check:
        with open(OUT_PATH, encoding="utf-8") as f:
            if f.read() != text:
                fail("%s differs from the document" % os.path.relpath(OUT_PATH, ROOT))
        return
    with open(OUT_PATH, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
