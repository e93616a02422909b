"""Reads the built-in Bible reference tables from the reference-data document.

The document is the markdown text that lists the tables verbatim: the English
and Spanish book names, BookNumToNameNum, the TranslationList table and its
list order, the BibleBooks rules, NameNumberToBookCategories and
TotalOrderOnBookNumber. `read_tables(path)` returns them as plain Python data
and fails loudly on anything it does not understand or any count that is off,
so a transcription slip can never reach the generated constants.

Used by gen_bibleref_tables.py (the C++ constants) and by
gen_bibleref_golden.py (the expected CSV export).
"""
import re
import sys

ENGLISH_COUNT, SPANISH_COUNT = 274, 150
BOOK_COUNT, TRANSLATION_ROWS, BIBLE_BOOKS_ROWS = 166, 52, 44
CATEGORY_ROWS = 98

FLAG_SHORT, FLAG_LONG, FLAG_FOUNDERS = 1, 2, 4


def fail(message):
    sys.exit("bibleref_doc: " + message)


def paragraph_after(lines, prefix):
    """The first non-empty line after the line that starts with prefix."""
    for i, line in enumerate(lines):
        if line.startswith(prefix):
            for following in lines[i + 1:]:
                if following.strip():
                    return following.strip()
    fail("no paragraph after %r" % prefix)


def line_starting(lines, prefix):
    found = [line.strip() for line in lines if line.startswith(prefix)]
    if len(found) != 1:
        fail("expected one line starting with %r, found %d" % (prefix, len(found)))
    return found[0]


def parse_names(text, english):
    rows = []
    for item in text.split("; "):
        m = re.fullmatch(r"(.+?) (\d+)/(\d+)(?:/([SLF]+))?", item)
        if not m:
            fail("bad book-name row %r" % item)
        name, min_chars, number, letters = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4) or ""
        flags = 0
        for letter in letters:
            bit = {"S": FLAG_SHORT, "L": FLAG_LONG, "F": FLAG_FOUNDERS}[letter]
            if flags & bit:
                fail("flag repeated in %r" % item)
            flags |= bit
        if not english and flags & FLAG_FOUNDERS:
            fail("F flag in the Spanish list: %r" % item)
        try:
            latin1 = name.encode("latin-1")
        except UnicodeEncodeError:
            fail("name outside Latin-1: %r" % name)
        rows.append((latin1, min_chars, number, flags))
    return rows


def check_name_list(rows, label):
    def first_key(row):
        # Lower-case form of the first Latin-1 character, as the parser folds it.
        c = row[0][0]
        if 0x41 <= c <= 0x5A or (0xC0 <= c <= 0xDE and c != 0xD7):
            c += 0x20
        return c

    keys = [first_key(r) for r in rows]
    if keys != sorted(keys):
        fail("%s list not sorted by its folded first character" % label)
    numbers = {r[2] for r in rows}
    for n in numbers:
        if not any(r[2] == n and r[3] & FLAG_SHORT for r in rows):
            fail("%s name number %d has no short row" % (label, n))
        if not any(r[2] == n and r[3] & FLAG_LONG for r in rows):
            fail("%s name number %d has no long row" % (label, n))


def parse_book_to_name(line):
    m = re.fullmatch(r"BookNumToNameNum: book numbers 1 to 66 carry name numbers 1 to 66, "
                     r"67 carries 85 and 68 carries 86; the rest, as book number and name number: (.*)\.",
                     line)
    if not m:
        fail("BookNumToNameNum line not understood")
    table = {b: b for b in range(1, 67)}
    table[67], table[68] = 85, 86
    for pair in m.group(1).split(", "):
        b, n = (int(x) for x in pair.split(" "))
        if b in table:
            fail("book %d listed twice" % b)
        table[b] = n
    if sorted(table) != list(range(1, BOOK_COUNT + 1)):
        fail("BookNumToNameNum does not cover books 1 to %d" % BOOK_COUNT)
    return [table[b] for b in range(1, BOOK_COUNT + 1)]


def parse_translations(lines):
    by_number = {}
    for line in lines:
        m = re.fullmatch(r'\| (\d+) \| "([^"]+)" \| (?:"([^"]+)")? *\| "([^"]+)" \|', line.strip())
        if m:
            number = int(m.group(1))
            if number in by_number:
                fail("translation %d listed twice" % number)
            by_number[number] = (m.group(2), m.group(3), m.group(4))
    if sorted(by_number) != list(range(1, BIBLE_BOOKS_ROWS + 1)):
        fail("TranslationList does not cover 1 to %d" % BIBLE_BOOKS_ROWS)
    order_line = line_starting(lines, "The 52 rows stand in this list order: ")
    m = re.fullmatch(r"The 52 rows stand in this list order: (.*)\. Every built-in row has redefinable 0\.",
                     order_line)
    if not m:
        fail("list order line not understood")
    order = m.group(1).split(", ")
    rows_by_abbrev = {}
    for number, (preferred, second, name) in by_number.items():
        rows_by_abbrev[preferred] = (preferred, name, number, 1)
        if second:
            rows_by_abbrev[second] = (second, name, number, 0)
    if sorted(order) != sorted(rows_by_abbrev) or len(order) != TRANSLATION_ROWS:
        fail("list order does not name the %d abbreviations once each" % TRANSLATION_ROWS)
    rows = [rows_by_abbrev[a] for a in order]
    # A longer abbreviation must stand before any abbreviation that is its prefix.
    for i, a in enumerate(order):
        for b in order[i + 1:]:
            if b.lower() != a.lower() and b.lower().startswith(a.lower()):
                fail("%s stands before its extension %s" % (a, b))
    for abbrev, name, number, preferred in rows:
        try:
            name.encode("latin-1")
        except UnicodeEncodeError:
            fail("translation name outside Latin-1: %r" % name)
    return rows, by_number


def expand_list(body):
    books = []
    for item in body.split(", "):
        m = re.fullmatch(r"(\d+) to (\d+)", item)
        if m:
            books.extend(range(int(m.group(1)), int(m.group(2)) + 1))
        elif re.fullmatch(r"\d+", item):
            books.append(int(item))
        else:
            fail("bad book list item %r" % item)
    return books


def parse_bible_books(lines, by_number):
    start = None
    for i, line in enumerate(lines):
        if line.startswith("BibleBooks, one row per translation number."):
            start = i
    if start is None:
        fail("no BibleBooks rules")
    standard = [67] + list(range(1, 67)) + [68]
    rows = {}
    for line in lines[start + 1:]:
        if not line.strip():
            if rows:
                break
            continue
        if not line.startswith("- "):
            break
        # One bullet may hold several groups: "10 TNIV: 68→141. 36 JUB: 68→162."
        for group in re.split(r"\.\s+(?=\d+ [A-Za-z])", line[2:].strip().rstrip(".")):
            head, _, body = group.partition(": ")
            m = re.fullmatch(r"(.*?)(?: \((\d+) books(?:, [^)]*)?\))?", head)
            targets, declared = m.group(1), m.group(2)
            numbers = []
            for target in targets.split(", "):
                tm = re.fullmatch(r"(\d+) (\S+)", target)
                if not tm:
                    fail("bad translation %r" % target)
                number = int(tm.group(1))
                if by_number.get(number, ("",))[0] != tm.group(2):
                    fail("translation %d is not %s" % (number, tm.group(2)))
                numbers.append(number)
            if declared:
                books = expand_list(body)
                if len(books) != int(declared):
                    fail("%s declares %s books but lists %d" % (targets, declared, len(books)))
            else:
                books = list(standard)
                if body != "standard":
                    for change in body.split(", "):
                        cm = re.fullmatch(r"(\d+)→(\d+)", change)
                        if cm:
                            old, new = int(cm.group(1)), int(cm.group(2))
                            if old not in books:
                                fail("%d not in the row of %s" % (old, targets))
                            books[books.index(old)] = new
                        elif re.fullmatch(r"\+\d+", change):
                            books.insert(len(books) - 1, int(change[1:]))
                        else:
                            fail("bad change %r" % change)
            for number in numbers:
                if number in rows:
                    fail("translation %d has two rows" % number)
                rows[number] = books
    if sorted(rows) != list(range(1, BIBLE_BOOKS_ROWS + 1)):
        fail("BibleBooks rows do not cover 1 to %d" % BIBLE_BOOKS_ROWS)
    for number, books in rows.items():
        if len(books) > 100 or len(set(books)) != len(books):
            fail("row %d is too long or repeats a book" % number)
    return [rows[n] for n in range(1, BIBLE_BOOKS_ROWS + 1)]


def parse_categories(line):
    m = re.fullmatch(r"NameNumberToBookCategories \(name number: General, Correct, Catholic\): (.*)\.", line)
    if not m:
        fail("categories line not understood")
    table = {}
    for item in m.group(1).split("; "):
        im = re.fullmatch(r"(\d+)(?: (?:to|and) (\d+))?: (\d+), (\d+), (\d+)", item)
        if not im:
            fail("bad categories item %r" % item)
        first = int(im.group(1))
        last = int(im.group(2)) if im.group(2) else first
        for n in range(first, last + 1):
            if n in table:
                fail("name number %d listed twice" % n)
            table[n] = tuple(int(im.group(k)) for k in (3, 4, 5))
    if sorted(table) != list(range(CATEGORY_ROWS)):
        fail("categories do not cover 0 to %d" % (CATEGORY_ROWS - 1))
    return [table[n] for n in range(CATEGORY_ROWS)]


def parse_total_order(line):
    m = re.fullmatch(r"TotalOrderOnBookNumber \(book number → order\): (.*)\.", line)
    if not m:
        fail("total order line not understood")
    table = {}
    for item in m.group(1).split("; "):
        im = re.fullmatch(r"(\d+)(?:–(\d+))? → (\d+)(?:–(\d+))?", item)
        if not im:
            fail("bad total order item %r" % item)
        b0 = int(im.group(1))
        b1 = int(im.group(2)) if im.group(2) else b0
        o0 = int(im.group(3))
        o1 = int(im.group(4)) if im.group(4) else o0
        if b1 - b0 != o1 - o0:
            fail("ranges of unequal length in %r" % item)
        for k in range(b1 - b0 + 1):
            if b0 + k in table:
                fail("book %d listed twice" % (b0 + k))
            table[b0 + k] = o0 + k
    if sorted(table) != list(range(1, BOOK_COUNT + 1)):
        fail("total order does not cover books 1 to %d" % BOOK_COUNT)
    return [table[b] for b in range(1, BOOK_COUNT + 1)]


def read_tables(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    english = parse_names(paragraph_after(lines, "English book names, in list order"), True)
    spanish = parse_names(paragraph_after(lines, "Spanish book names (Latin-1 accents as shown)"), False)
    if len(english) != ENGLISH_COUNT or len(spanish) != SPANISH_COUNT:
        fail("name lists hold %d and %d rows" % (len(english), len(spanish)))
    check_name_list(english, "English")
    check_name_list(spanish, "Spanish")
    book_to_name = parse_book_to_name(line_starting(lines, "BookNumToNameNum: book numbers"))
    translations, by_number = parse_translations(lines)
    bible_books = parse_bible_books(lines, by_number)
    for row in bible_books:
        for book in row:
            if not 1 <= book <= BOOK_COUNT or book_to_name[book - 1] == 0:
                fail("book %d of a BibleBooks row has no name number" % book)
    categories = parse_categories(line_starting(lines, "NameNumberToBookCategories (name number:"))
    total_order = parse_total_order(line_starting(lines, "TotalOrderOnBookNumber (book number"))
    return {
        "english": english,
        "spanish": spanish,
        "book_to_name": book_to_name,
        "translations": translations,
        "bible_books": bible_books,
        "categories": categories,
        "total_order": total_order,
    }
