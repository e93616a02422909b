#!/usr/bin/env python3
"""Checks a Document Analyzer report against its source, independently.

usage: docanalyzer_check.py SOURCE REPORT

The report is read with Python's html.parser: its elements must nest properly
and its sections must come in the analyzer's order. Its counts are compared
with counts made here from the source's bytes: bytes with collections.Counter,
UTF-8 characters with Python's own decoder, entities with a regular
expression, tags, attributes and values with html.parser run on the source,
stray tag starts by a scan for '<' before the next '>'. The source must be
valid UTF-8 with line feeds, and analysed with the command line's defaults
("&" ";" 10, "<" ">", open/close table). Prints each mismatch; exit status 1
when there is any.
"""

import collections
import html.parser
import re
import sys

ALLOWED = {"html", "head", "title", "body", "p", "b", "br", "table", "tr", "td", "th"}
VOID = {"br"}
SEP = "</td><td>"


class ReportReader(html.parser.HTMLParser):
    """Turns the report into blocks: ("p", text) and ("table", rows)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.blocks = []
        self.errors = []
        self.title = None
        self.text = None
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag not in ALLOWED:
            self.errors.append(f"unexpected element <{tag}> in the report")
        if tag in VOID:
            if self.text is not None:
                self.text.append("\n")
            return
        self.stack.append(tag)
        if tag in ("p", "title"):
            self.text = []
        elif tag == "table":
            self.blocks.append(("table", []))
        elif tag == "tr":
            if len(self.stack) < 2 or self.stack[-2] != "table":
                self.errors.append("a row outside a table")
            self.row = []
        elif tag in ("td", "th"):
            if len(self.stack) < 2 or self.stack[-2] != "tr":
                self.errors.append("a cell outside a row")
            self.cell = []

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1] if self.stack else 'nothing'}")
            return
        self.stack.pop()
        if tag == "title":
            self.title = "".join(self.text)
            self.text = None
        elif tag == "p":
            self.blocks.append(("p", "".join(self.text)))
            self.text = None
        elif tag in ("td", "th"):
            self.row.append("".join(self.cell))
            self.cell = None
        elif tag == "tr":
            self.blocks[-1][1].append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        elif self.text is not None:
            self.text.append(data)
        elif data.strip():
            self.errors.append(f"text outside any paragraph or cell: {data!r}")

    def handle_comment(self, data):
        pass


class SourceTags(html.parser.HTMLParser):
    """Counts the source's start and end tags, attributes and values."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.opened = collections.Counter()
        self.closed = collections.Counter()
        self.attributes = collections.Counter()
        self.values = collections.Counter()

    def handle_starttag(self, tag, attrs):
        self.opened[tag] += 1
        for name, value in attrs:
            self.attributes[(tag, name)] += 1
            self.values[(tag, name, value or "")] += 1

    def handle_endtag(self, tag):
        self.closed[tag] += 1


def joined_order(key):
    return SEP.join(key).encode("utf-8")


def main():
    source_path, report_path = sys.argv[1], sys.argv[2]
    data = open(source_path, "rb").read()
    text = data.decode("utf-8")
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append(f"{what}: report has {got!r}, independent count {want!r}")

    reader = ReportReader()
    reader.feed(open(report_path, "rb").read().decode("utf-8"))
    reader.close()
    problems += reader.errors
    expect("open elements at the end", reader.stack, [])
    expect("title", reader.title, "Document Analysis: " + report_path)

    blocks = reader.blocks
    pos = 0

    def take(kind, what):
        nonlocal pos
        if pos >= len(blocks) or blocks[pos][0] != kind:
            got = blocks[pos] if pos < len(blocks) else "the end"
            raise SystemExit(f"{what}: expected a {kind}, found {str(got)[:200]}")
        pos += 1
        return blocks[pos - 1][1]

    def paragraph(want):
        expect("paragraph", take("p", want), want)

    nbsp = "\u00a0"
    paragraph("Processing file: " + source_path)
    paragraph(f"File length: {len(data)} bytes")
    paragraph(nbsp)

    # Bytes 0-127.
    paragraph("Count of each character")
    rows = take("table", "character table")
    expect("character table head", rows[0], ["ASCII", "Char", "Count"])
    byte_counts = collections.Counter(data)
    want = {b: n for b, n in byte_counts.items() if b < 128}
    expect("byte counts", {int(r[0]): int(r[2]) for r in rows[1:]}, want)
    expect("byte order", [int(r[0]) for r in rows[1:]], sorted(want))
    for r in rows[1:]:
        b = int(r[0])
        if 33 <= b <= 126:
            expect(f"character {b}", r[1], chr(b))
    paragraph(nbsp)

    # UTF-8 characters, in order of first appearance.
    chars = collections.Counter(c for c in text if ord(c) >= 128)
    if chars:
        paragraph("Count of UTF8 character")
        rows = take("table", "UTF-8 table")
        expect("UTF-8 table head", rows[0], ["Unicode", "Char", "Count"])
        want = [[f"{ord(c)} ({ord(c):04x})", c, str(n)] for c, n in chars.items()]
        expect("UTF-8 rows", rows[1:], want)

    # Entities: "&", at most nine bytes that are not ';', then ';'.
    entities = collections.Counter(
        m.group(1) for m in re.finditer(rb"(?=(&[^;]{0,9};))", data))
    paragraph("Count of character entities")
    rows = take("table", "entity table")
    want = [[k.decode("utf-8"), str(entities[k])] for k in sorted(entities)]
    expect("entity rows", rows, want)
    paragraph(nbsp)

    # Stray tag starts: a '<' whose next '>' comes after another '<'.
    strays = []
    for m in re.finditer(rb"<", data):
        a = m.start()
        d = data.find(b">", a + 1)
        if d < 0:
            break
        c = data.find(b"<", a + 1)
        if 0 <= c < d:
            strays.append(data[a:d + 1].decode("utf-8"))
    for s in strays:
        paragraph("File contains stray tag start sequences: " + s)

    tags = SourceTags()
    tags.feed(text)
    tags.close()
    paragraph("Count of tags")
    rows = take("table", "open and close table")
    expect("open and close head", rows[0],
           ["Tag name", "Open tag count", "Close tag count", "Difference"])
    names = sorted(tags.opened, key=lambda n: n.encode("utf-8"))
    want = [[n, str(tags.opened[n]), str(tags.closed[n]), str(tags.opened[n] - tags.closed[n])]
            for n in names]
    want.append(["Close tags with no open tags:"])
    lone = sorted((n for n in tags.closed if n not in tags.opened),
                  key=lambda n: ("/" + n).encode("utf-8"))
    want += [["/" + n, "0", str(tags.closed[n]), str(-tags.closed[n])] for n in lone]
    expect("open and close rows", rows[1:], want)
    paragraph(nbsp)

    paragraph("Count of tag attributes")
    rows = take("table", "attribute table")
    want = [[*k, str(tags.attributes[k])] for k in sorted(tags.attributes, key=joined_order)]
    expect("attribute rows", rows, want)
    paragraph(nbsp)

    paragraph("Count of tag attribute values")
    rows = take("table", "value table")
    want = [[*k, str(tags.values[k])] for k in sorted(tags.values, key=joined_order)]
    expect("value rows", rows, want)
    paragraph(nbsp)
    expect("blocks after the last section", blocks[pos:], [])

    for p in problems:
        print(p[:2000])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
