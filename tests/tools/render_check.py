#!/usr/bin/env python3
"""Independent checks of the renderer's HTML through Python's html.parser.

  render_check.py check DOCS          every document well-formed
  render_check.py roundtrip SOURCE DOCS [punctuation]
                                      the text of document i equals the source's
                                      text of section i + 1; with punctuation,
                                      only blanks beside punctuation count (a
                                      blank between two word characters is
                                      left out of both)
  render_check.py urlencode CASES     each line "hex-in hex-out" agrees with
                                      urllib.parse.quote
  render_check.py base36 COUNTERS     line i (from 1) reads as i in base 36
  render_check.py pagerows DUMP NAME  every row of the dump's page section NAME
                                      (PageText, PageTextEx), its escapes undone,
                                      well-formed
  render_check.py plaintext SOURCE DUMP [--not-english]
                                      each SectionText row of the dump equals the
                                      plain-text rules applied to the source's
                                      text of that section (as a book not in
                                      English stores its words)

DOCS holds documents separated by NUL bytes (UTF-8). A document is
well-formed when its tags balance and nest (void elements aside), every
attribute value is quoted, every reference is a known one, and its text holds
no control character and no '<' that starts no tag.
"""
import html
import html.entities
import re
import sys
import unicodedata
import urllib.parse
from html.parser import HTMLParser

VOID = {"area", "base", "basefont", "br", "col", "embed", "hr", "img", "input", "keygen",
        "link", "meta", "param", "source", "track", "wbr"}
ATTRIBUTE = re.compile(r"""\s([^\s"'>/=]+)(\s*=\s*("[^"]*"|'[^']*'|[^\s>]*))?""")
REFERENCE = re.compile(r"&(#[0-9]+;|#[xX][0-9a-fA-F]+;|[A-Za-z][A-Za-z0-9]*;?)?")


def reference_problem(ref, in_attribute):
    """What is wrong with the reference text after an '&' (None when fine)."""
    if not ref:
        return None if in_attribute else "a bare '&'"
    if ref.startswith("#"):
        code = int(ref[2:-1], 16) if ref[1] in "xX" else int(ref[1:-1])
        if code > 0x10FFFF or 0xD800 <= code < 0xE000:
            return "reference to no character: &" + ref
        if code < 0x20 and code not in (9, 10, 13):
            return "reference to a control character: &" + ref
        return None
    if ref.endswith(";"):
        return None if ref in html.entities.html5 else "unknown reference &" + ref
    # "&name" without ';': in an attribute it is text ("?a=1&b=2").
    return None if in_attribute else "reference without ';': &" + ref


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack = []
        self.problems = []

    def problem(self, text):
        if len(self.problems) < 5:
            self.problems.append(text)

    def check_tag_text(self):
        text = self.get_starttag_text() or ""
        inner = re.sub(r"^<[^\s>/]+", "", text).rstrip(">").rstrip("/")
        for m in ATTRIBUTE.finditer(inner):
            value = m.group(3)
            if m.group(2) is None:
                continue
            if not value or value[0] not in "\"'":
                self.problem("unquoted attribute in " + text)
                continue
            for r in REFERENCE.finditer(value[1:-1]):
                p = reference_problem(r.group(1), True)
                if p:
                    self.problem(p + " in " + text)
            if "<" in value or ">" in value:
                self.problem("'<' or '>' in an attribute value: " + text)

    def handle_starttag(self, tag, attrs):
        self.check_tag_text()
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.check_tag_text()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.problem("</%s> closes %s" % (tag, self.stack[-1] if self.stack else "nothing"))
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()

    def handle_data(self, data):
        for c in data:
            if (ord(c) < 0x20 and c not in "\t\n\r") or 0x7F <= ord(c) < 0xA0:
                self.problem("control character %r" % c)
                break
        if "<" in data:
            self.problem("a raw '<' in text: %r" % data[:40])
        if "&" in data:
            self.problem("a bare '&' in text: %r" % data[:40])

    def handle_entityref(self, name):
        # html.parser hands over "&name" with or without its ';'.
        raw = self.rawdata
        p = reference_problem(name + ";", False)
        if p:
            self.problem(p)

    def handle_charref(self, name):
        p = reference_problem("#" + name + ";", False)
        if p:
            self.problem(p)

    def close(self):
        super().close()
        if self.stack:
            self.problem("left open: " + " ".join(self.stack))


def documents(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\0")
    if parts and parts[-1] == b"":
        parts.pop()
    return [p.decode("utf-8") for p in parts]


def problems_of(doc):
    """What makes the document not well-formed (empty when it is)."""
    c = Checker()
    c.feed(doc)
    c.close()
    return c.problems


def check(path):
    bad = 0
    for i, doc in enumerate(documents(path)):
        problems = problems_of(doc)
        if problems:
            bad += 1
            if bad <= 5:
                print("document %d: %s\n  %s" % (i, "; ".join(problems), doc[:300]))
    print("%d documents, %d not well-formed" % (len(documents(path)), bad))
    return bad == 0


# Elements that stand apart from the text around them, as a browser shows them.
BLOCKS = {"address", "blockquote", "br", "caption", "dd", "div", "dl", "dt", "h1", "h2", "h3",
          "h4", "h5", "h6", "h7", "h8", "h9", "hr", "li", "ol", "p", "pre", "table", "tbody",
          "td", "tfoot", "th", "thead", "tr", "ul"}


class TextOf(HTMLParser):
    """The text of an HTML text as shown (a blank where a block begins or
    ends); with skip_notes, ls_note contents left out."""

    def __init__(self, skip_notes=False, tag_blanks=False):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0
        self.skip_notes = skip_notes
        self.tag_blanks = tag_blanks

    def handle_starttag(self, tag, attrs):
        if self.skip_notes and tag == "ls_note":
            self.skip += 1
        if tag in BLOCKS or self.tag_blanks:
            self.parts.append(" ")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if self.skip_notes and tag == "ls_note" and self.skip:
            self.skip -= 1
        if tag in BLOCKS or self.tag_blanks:
            self.parts.append(" ")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def plain(text):
    return " ".join(text.replace("\xa0", " ").split())


def source_sections(path, tag_blanks=False):
    """The source's text from each verse sync to the next, read on its own;
    with tag_blanks, every tag ends a word, as the book's words start where
    its markup parts the text."""
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    body = source[source.lower().find("<body"):]
    pieces = re.split(r"<ls_sync\b[^>]*>", body, flags=re.I)
    texts = []
    for piece in pieces[1:]:
        p = TextOf(skip_notes=True, tag_blanks=tag_blanks)
        p.feed(piece)
        p.close()
        texts.append(plain("".join(p.parts)))
    return texts


BETWEEN_WORD_CHARACTERS = re.compile(r"(?<=\w) (?=\w)")


def roundtrip(source, docs, punctuation=False):
    def compared(text):
        return BETWEEN_WORD_CHARACTERS.sub("", text) if punctuation else text

    expected = [compared(t) for t in source_sections(source)]
    got = documents(docs)
    if len(got) != len(expected):
        print("%d sections rendered, %d verse syncs in the source" % (len(got), len(expected)))
        return False
    bad = 0
    for i, (doc, want) in enumerate(zip(got, expected)):
        p = TextOf()
        p.feed(doc.replace("\x01", ""))
        p.close()
        text = compared(plain("".join(p.parts)))
        if text != want:
            bad += 1
            if bad <= 5:
                print("section %d:\n  rendered %r\n  source   %r" % (i + 1, text[:300], want[:300]))
    print("%d sections, %d differ" % (len(got), bad))
    return bad == 0


def urlencode(path):
    bad = 0
    with open(path) as f:
        for line in f:
            given, got = line.split()
            text = bytes.fromhex(given) if given != "-" else b""
            want = urllib.parse.quote(text, safe="\\").replace("~", "%7E").replace("\\", "\\\\")
            if got != (want.encode().hex() or "-"):
                bad += 1
                if bad <= 5:
                    print("%r: got %r, want %r" % (text, bytes.fromhex(got), want))
    return bad == 0


def base36(path):
    with open(path) as f:
        for i, line in enumerate(f, 1):
            if int(line.strip(), 36) != i or line.strip() != line.strip().upper():
                print("counter %d reads %r" % (i, line.strip()))
                return False
    return True


def section_rows(dump, name, pattern):
    """The rows of one section of a one-file dump, matched by pattern."""
    with open(dump, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index("*** " + name)
    data = lines.index("+++ Data", start) + 2
    rows = []
    for line in lines[data:]:
        if line == "--- End of Data":
            return rows
        m = re.fullmatch(pattern, line)
        if not m:
            raise ValueError("%s: a row that is no row: %r" % (name, line[:200]))
        rows.append(m.groups())
    raise ValueError(name + ": no end of data")


def pagerows(dump, name):
    bad = 0
    rows = section_rows(dump, name, r'"(\d+)","(.*)","(\d+)"')
    for i, (page, text, width) in enumerate(rows, 1):
        if int(page) != i:
            print("row %d is page %s" % (i, page))
            return False
        doc = text.replace('\\"', '"').replace("''", "'")
        if "\x01" in doc or "\x05" in doc or "\x06" in doc:
            print("page %s: a marker byte" % page)
            bad += 1
            continue
        problems = problems_of(doc)
        if problems:
            bad += 1
            if bad <= 5:
                print("page %s: %s\n  %s" % (page, "; ".join(problems), doc[:300]))
    print("%d pages, %d not well-formed" % (len(rows), bad))
    return bad == 0 and len(rows) > 0


# The plain text of a section, modelled on its rules from the Unicode
# categories: words of letters, combining marks and digits keep an inner
# apostrophe before a letter, a hyphen between letters and a comma before
# three digits of a number; every other punctuation, symbol or control
# character is a blank; blanks collapse; apostrophes are doubled.
def is_letter(c):
    return c is not None and unicodedata.category(c)[0] in "LM"


def is_digit(c):
    return c is not None and unicodedata.category(c) == "Nd"


def is_mark(c):
    cat = unicodedata.category(c)
    return cat[0] in "PS" or cat == "Cc"


def word_end(t, p):
    n = len(t)
    begun = pending = marker = apostrophe = False
    first = previous = None
    while p < n:
        c = t[p]
        nxt = t[p + 1] if p + 1 < n else None
        if c == " ":
            if marker:
                break
            if t[p:p + 7].lower() == " &#769;":
                p += 7
                previous = c
                continue
            return p + 1
        if c == "'":
            if marker:
                break
            if apostrophe or nxt is None:
                pending = True
            elif begun and not pending:
                if is_letter(nxt):
                    apostrophe = True
                else:
                    pending = True
        elif c == ",":
            if marker:
                break
            if not (begun and not pending and is_digit(first) and is_digit(previous)
                    and all(is_digit(x) for x in t[p + 1:p + 4]) and len(t[p + 1:p + 4]) == 3):
                pending = True
        elif c == "-":
            if marker:
                break
            if not (is_letter(previous) and is_letter(nxt)):
                pending = True
        elif is_letter(c) or is_digit(c):
            if pending:
                break
            first = first or c
            begun = True
        elif c in "\x05\x06":
            if begun:
                break
            marker = begun = True
            first = c
        elif c == "\x01":
            if begun:
                break
        else:
            if begun:
                pending = True
            if marker:
                break
        p += 1
        previous = c
    return p


def plain_words(text):
    t = " " + re.sub("[\n\r\t\xa0]", " ", text) + " "
    out = []
    p = 0
    while p < len(t):
        c = t[p]
        if is_mark(c) or c == " ":
            out.append(" ")
            p += 1
            continue
        q = max(word_end(t, p), p + 1)
        word = t[p:q]
        kept = word.rstrip()
        while kept and (kept[-1] in " \t" or is_mark(kept[-1])):
            kept = kept[:-1]
        out.append(kept + " " * (len(word) - len(kept)))
        p = q
    return re.sub(" +", " ", "".join(out)).replace("'", "''")


def stored_words(text):
    """A text as a book not in English stores it: a hyphen or an apostrophe
    between letters parts the word, and the next part starts with its own
    word-start marker (0x01)."""
    return re.sub(r"(?<=\w)([-'])(?=[^\W\d_])", "\\1\x01", text)


def plaintext(source, dump, english=True):
    expected = source_sections(source, tag_blanks=True)
    if not english:
        expected = [stored_words(t) for t in expected]
    rows = section_rows(dump, "SectionText", r'"(\d+)","(\d+)","(.*)"')
    if len(rows) != len(expected):
        print("%d rows, %d verse syncs in the source" % (len(rows), len(expected)))
        return False
    bad = 0
    for i, ((section, page, text), want) in enumerate(zip(rows, expected), 1):
        want = plain_words(want)
        if int(section) != i or text != want:
            bad += 1
            if bad <= 5:
                print("section %s:\n  row   %r\n  model %r" % (section, text[:300], want[:300]))
    print("%d sections, %d differ" % (len(rows), bad))
    return bad == 0


if __name__ == "__main__":
    mode = sys.argv[1]
    ok = {"check": lambda: check(sys.argv[2]),
          "roundtrip": lambda: roundtrip(sys.argv[2], sys.argv[3], sys.argv[4:] == ["punctuation"]),
          "urlencode": lambda: urlencode(sys.argv[2]),
          "base36": lambda: base36(sys.argv[2]),
          "pagerows": lambda: pagerows(sys.argv[2], sys.argv[3]),
          "plaintext": lambda: plaintext(sys.argv[2], sys.argv[3],
                                         "--not-english" not in sys.argv[4:])}[mode]()
    sys.exit(0 if ok else 1)
