#!/usr/bin/env python3
"""Checks a book dump against the source the book was built from, independently.

usage: dump_check.py [--skip SECTION]... SOURCE DUMP [REFERENCE-DATA-FOLDER]

SOURCE is read with Python's html.parser, DUMP (a one-file dump, every
section chosen) with the csv module. Each section is compared with what the
source held:

- GenInfo: the texts, ids, Bible flag, sync type and language of the ls_
  meta tags (entities compared decoded, apostrophes undoubled);
- TOC: one entry per heading h1-h9 with ls_toc (after the untitled entry 0
  of a book that is not a Bible), its level, parent and title (notes left
  out, blanks collapsed);
- VerseSync (a Bible): one record per ls_sync of type verse whose start
  differs from the one before, its book by name number, chapter and verse;
- RefSpelling: the same records, the book spelled with the full name of the
  name lists, the chapter and verse in decimal (a verse that the book's
  translation numbers its own way is stored under its number there, and
  spelled as the source names it);
- DateSync: the start date of ls_startdate and, per ls_sync of type date, the
  section it stood in;
- WordSync: the value of each ls_sync of type word and its section;
- VerseRefList and CommentaryVerseSync (a book that is not a Bible): the
  verse keys of each section, from its ls_link references and its verse
  syncs, read through the reference oracle (oracle_cases.tsv) and made into
  keys from its ranges (single-chapter ranges only).

Sections a book that is not a Bible counts start at each heading with
ls_toc. --skip leaves a section out of the comparison. The reference data folder (default: tests/data/bibleref beside this
script) gives the book-name lists and the name numbers. Prints each mismatch;
exit status 1 when there is any.
"""

import csv
import html
import html.parser
import os
import re
import sys

HEADINGS = {f"h{i}": i for i in range(1, 10)}
SYNC_TYPES = {"none": 0, "verse": 1, "word": 2, "date": 3}


def read_section_file(path):
    """The CSV sections of a dump: {name: (header dict, columns, rows)}."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    sections, order, i = {}, [], 0
    errors = []
    while i < len(lines) and lines[i] != "":
        if not lines[i].startswith("*** "):
            errors.append(f"line {i + 1}: expected a section, found {lines[i]!r}")
            break
        name = lines[i][4:]
        if lines[i + 1] != "+++ Header":
            errors.append(f"{name}: no +++ Header line")
        i += 2
        header = {}
        while i < len(lines) and lines[i] != "--- End of Header":
            key, _, value = lines[i].partition("=")
            header[key] = value
            i += 1
        i += 1
        columns, rows = None, []
        if i < len(lines) and lines[i] == "+++ Data":
            data = []
            i += 1
            while i < len(lines) and lines[i] != "--- End of Data":
                if lines[i].startswith("*** ") or lines[i] == "":
                    errors.append(f"{name}: the data ends without --- End of Data")
                    break
                data.append(lines[i])
                i += 1
            i += 1
            parsed = list(csv.reader(data))
            columns, rows = parsed[0], parsed[1:]
        sections[name] = (header, columns, rows)
        order.append(name)
    return sections, order, errors


def undouble(text):
    return text.replace("''", "'")


class SourceReader(html.parser.HTMLParser):
    """What the passes take from a source: meta tags, headings, syncs, links."""

    def __init__(self, oracle):
        super().__init__(convert_charrefs=True)
        self.oracle = oracle
        self.metas = []
        self.headings = []  # (level, title, section)
        self.verse_syncs = []  # (value, section)
        self.word_syncs = []
        self.date_syncs = []
        self.links = []  # (text, section)
        self.section = 0
        self.heading = None  # [level, text parts, note depth]
        self.note = 0
        self.link = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "meta" and "name" in a:
            self.metas.append((a["name"], a.get("content", "")))
        elif tag in HEADINGS and a.get("ls_toc"):
            self.heading = [HEADINGS[tag], [], tag]
        elif tag == "ls_note":
            self.note += 1
        elif tag == "ls_link":
            self.link = []
        elif tag == "ls_sync":
            kind, value = a.get("type", ""), a.get("value")
            if kind == "verse" and value:
                self.verse_syncs.append((value, self.section))
            elif kind == "word" and value:
                self.word_syncs.append((value, self.section))
            elif kind == "date":
                self.date_syncs.append(self.section)

    def handle_endtag(self, tag):
        if self.heading is not None and tag == self.heading[2]:
            title = re.sub(r"[ \t\r\n]+", " ", "".join(self.heading[1])).strip()
            self.headings.append((self.heading[0], title))
            self.heading = None
        elif tag == "ls_note":
            self.note -= 1
        elif tag == "ls_link" and self.link is not None:
            self.links.append(("".join(self.link), self.section))
            self.link = None

    def handle_data(self, data):
        if self.heading is not None and self.note == 0:
            self.heading[1].append(data)
        if self.link is not None:
            self.link.append(data)


class HeadingCounter(SourceReader):
    """Counts sections at the headings (for a book that is not a Bible)."""

    def handle_starttag(self, tag, attrs):
        if tag in HEADINGS and dict(attrs).get("ls_toc"):
            self.section += 1
        super().handle_starttag(tag, attrs)


def read_reference_data(folder):
    """Name number of each book number; names by lower-cased name; the full
    names of each name number (both lists, as UTF-8)."""
    def rows(name):
        return read_list_rows(os.path.join(folder, name))

    name_of_book = {int(b): int(n) for b, n in rows("BookNumToNameNum.csv")}
    by_name, full = {}, {}
    for file in ("EnglishBookNameList.csv", "SpanishBookNameList.csv"):
        for row in rows(file):
            name, number, long_ = undouble(row[0]), int(row[2]), row[4] == "1"
            by_name.setdefault(name.lower(), number)
            if long_:
                full.setdefault((file[0], number), set()).add(name)
    return name_of_book, by_name, full


def read_list_rows(path):
    """The rows of a reference-table section (the lists are Latin-1)."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    start = lines.index("+++ Data") + 1
    return list(csv.reader(lines[start:lines.index("--- End of Data")]))[1:]


def read_oracle(path):
    """text -> ranges [(sb, sc, sv, eb, ec, ev)] of the confident cases that
    read to their end."""
    cases = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            lang, text, result, end = fields[0], fields[2], fields[3], fields[4]
            if result != "0" or int(end) != len(text.encode("utf-8")) or lang != "1033":
                continue
            out = []
            for r in (f.split(",") for f in fields[5:]):
                out.append((r[0], r[1], r[2], r[4], r[5], r[6]))
            cases[text] = out
    return cases


def verse_keys(ranges, name_of_book):
    """Keys (six numbers) of ranges inside one chapter; None for others."""
    keys = []
    for sb, sc, sv, eb, ec, ev in ranges:
        if "-" in (sb, sc, sv) or sb != eb or sc != ec or int(sv) < 1:
            return None
        book = name_of_book[int(sb)]
        end_verse = 255 if ev in ("-", "-2") else int(ev)
        if end_verse == int(sv):
            keys.append((book, int(sc), int(sv)) * 2)
        else:
            keys.append((book, int(sc), int(sv), book, int(sc), end_verse))
    return keys


class Checker:
    def __init__(self):
        self.problems = []

    def expect(self, what, got, wanted):
        if got != wanted:
            self.problems.append(f"{what}: dump has {got!r}, source {wanted!r}")


def main():
    args, skip = sys.argv[1:], set()
    while len(args) >= 2 and args[0] == "--skip":
        skip.add(args[1])
        args = args[2:]
    if len(args) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    data = args[2] if len(args) == 3 else os.path.join(here, "..", "data", "bibleref")
    name_of_book, by_name, full_names = read_reference_data(data)
    oracle = read_oracle(os.path.join(data, "oracle_cases.tsv"))

    with open(args[0], encoding="utf-8") as f:
        source_text = f.read()
    metas = SourceReader(oracle)
    metas.feed(source_text)
    meta = {}
    for name, content in metas.metas:
        if name == "ls_copyright":
            meta[name] = meta.get(name, "") + content
        else:
            meta[name] = content
    bible = meta.get("ls_isabible") == "yes"
    source = SourceReader(oracle) if bible else HeadingCounter(oracle)
    source.feed(source_text)
    source.close()

    sections, order, structure = read_section_file(args[1])
    c = Checker()
    c.problems += structure
    if not order or order[0] != "GenInfo":
        c.problems.append(f"the dump does not start with GenInfo: {order}")

    # GenInfo from the meta tags.
    info = sections.get("GenInfo", ({}, None, None))[0]
    def text_field(key, meta_name, doubled=True, default=""):
        value = info.get(key)
        if value is None:
            c.problems.append(f"GenInfo has no {key}")
            return
        got = html.unescape(undouble(value) if doubled else value)
        c.expect(f"GenInfo {key}", got, meta.get(meta_name, default))
    for key, name in (("Name", "ls_title"), ("Copyright", "ls_copyright"),
                      ("Author", "ls_author"), ("Publisher", "ls_publisher"),
                      ("PublisherCity", "ls_city"), ("PublisherDate", "ls_date"),
                      ("SubTitle", "ls_subtitle")):
        text_field(key, name)
    text_field("Abbreviation", "ls_abbrev", doubled=False)
    text_field("SortTitle", "ls_sorttitle" if meta.get("ls_sorttitle") else "ls_title")
    for key, name in (("PublisherID", "ls_pubid"), ("BookID", "ls_bookid"),
                      ("EditionID", "ls_editionid"), ("RevisionID", "ls_revisionid")):
        digits = re.match(r"\d*", meta.get(name, "")).group(0)
        c.expect(f"GenInfo {key}", info.get(key), str(int(digits) if digits else 0))
    c.expect("GenInfo IsABible", info.get("IsABible"), "1" if bible else "0")
    sync = 1 if bible else SYNC_TYPES.get(meta.get("ls_synctype", "none").lower(), 0)
    c.expect("GenInfo SyncType", info.get("SyncType"), str(sync))
    language = {"spanish": 10, "greek": 535}.get(meta.get("ls_language", "").lower(), 1033)
    c.expect("GenInfo BookLanguage", info.get("BookLanguage"), str(language))
    for key in ("PublisherID", "BookID"):
        for name in order[1:]:
            c.expect(f"{name} {key}", sections[name][0].get(key), info.get(key))

    # The table of contents.
    entries = ([] if bible else [(1, "")]) + source.headings
    toc = sections.get("TOC")
    if len(entries) > 0 and toc is None:
        c.problems.append("the dump has no TOC")
    if toc is not None:
        header, columns, rows = toc
        c.expect("TOC columns", columns, ["Section", "Level", "ParentSection", "Title", "StartBlock"])
        c.expect("TOC NumEntries", header.get("NumEntries"), str(len(entries)))
        c.expect("TOC NumFirstLevelEntries", header.get("NumFirstLevelEntries"),
                 str(sum(1 for level, _ in entries if level == 1)))
        c.expect("TOC rows", len(rows), len(entries) - 1)
        for i, row in enumerate(rows, start=1):
            if i >= len(entries):
                break
            level, title = entries[i]
            parent = next((p for p in range(i - 1, -1, -1) if entries[p][0] < level), 4294967295)
            c.expect(f"TOC entry {i}", (row[0], row[1], row[2]), (str(i), str(level), str(parent)))
            c.expect(f"TOC entry {i} title", html.unescape(undouble(row[3])), title)
            if not row[4].isdigit():
                c.problems.append(f"TOC entry {i} has no StartBlock: {row!r}")

    def name_number(value):
        m = re.fullmatch(r"(.+?) (\d+):(\d+)", value.strip())
        if not m or m.group(1).lower() not in by_name:
            return None
        return by_name[m.group(1).lower()], int(m.group(2)), int(m.group(3))

    # A Bible's verse syncs and their spellings.
    if bible:
        records, last = [], None
        for value, _ in source.verse_syncs:
            ref = name_number(value)
            if ref is None:
                c.problems.append(f"the check cannot read the verse sync {value!r}")
                continue
            if ref != last:
                records.append(ref)
                last = ref
        verse = sections.get("VerseSync", ({}, None, []))
        spelling = sections.get("RefSpelling", ({}, None, []))
        c.expect("VerseSync NumEntries", verse[0].get("NumEntries"), str(len(records) + 1))
        c.expect("VerseSync rows", len(verse[2]), len(records))
        c.expect("RefSpelling rows", len(spelling[2]), len(records))
        names = "S" if language == 10 else "E"
        for i, (row, sp, ref) in enumerate(zip(verse[2], spelling[2], records), start=1):
            # A translation that numbers a book's verses its own way stores
            # another verse than the source names; its spelling gives the
            # source's back ("25a").
            spelled_verse = re.match(r"\d*", sp[6]).group(0)
            stored = int(row[3])
            verse_ok = stored == ref[2] or spelled_verse == str(ref[2])
            got = (name_of_book.get(int(row[1])), int(row[2]), ref[2] if verse_ok else stored)
            c.expect(f"VerseSync record {i}", (row[0], got), (str(i), ref))
            c.expect(f"RefSpelling record {i}", sp[:4], row[:4])
            spelled = undouble(sp[4])
            if spelled not in full_names.get((names, ref[0]), {spelled}):
                c.problems.append(f"RefSpelling record {i}: {spelled!r} is no full name of "
                                  f"name number {ref[0]}")
            if sp[5] not in ("", str(ref[1])) or spelled_verse != str(ref[2]):
                c.problems.append(f"RefSpelling record {i}: {sp[5:]!r} for {ref}")
    elif "VerseSync" in sections and sections["VerseSync"][2]:
        c.problems.append("a book that is not a Bible has verse-sync rows")

    # Dates.
    dates = sections.get("DateSync")
    if source.date_syncs or dates is not None:
        header, _, rows = dates if dates else ({}, None, [])
        m = re.fullmatch(r"(\d+)[/.-](\d+)(?:[/.-](\d+))?", meta.get("ls_startdate", ""))
        if m:
            c.expect("DateSync start", (header.get("Month"), header.get("Day"), header.get("Year")),
                     (str(int(m.group(1))), str(int(m.group(2))), str(int(m.group(3) or 0))))
        c.expect("DateSync rows", [(int(r[0]), int(r[1])) for r in rows],
                 list(enumerate(source.date_syncs)))

    # Word syncs: each value and the section it stood in.
    ws = sections.get("WordSync")
    wanted = {(v.lower(), s) for v, s in source.word_syncs}
    got = {(undouble(r[0]).lower(), int(r[1])) for r in (ws[2] if ws else [])
           if not r[0].startswith("\xff")}
    c.expect("WordSync rows", sorted(got), sorted(wanted))

    # The verses each section references, and its verse syncs.
    if not bible:
        for section_name, items in (("VerseRefList", source.links),
                                    ("CommentaryVerseSync", source.verse_syncs)):
            if section_name in skip:
                continue
            wanted = set()
            for text, section in items:
                ranges = oracle.get(text.strip())
                keys = verse_keys(ranges, name_of_book) if ranges else None
                if keys is None:
                    c.problems.append(f"{section_name}: the oracle has no one-chapter reading "
                                      f"of {text!r}")
                    continue
                wanted |= {k + (section,) for k in keys}
            dumped = sections.get(section_name, ({}, None, []))[2]
            got = {tuple(int(v) for v in r) for r in dumped}
            c.expect(f"{section_name} rows", sorted(got), sorted(wanted))

    for p in c.problems:
        print(p)
    return 1 if c.problems else 0


if __name__ == "__main__":
    sys.exit(main())
