#!/usr/bin/env python3
"""Generates the built-in VerseMap rows of vf_bibleref.

    scripts/gen_versemap.py            # rewrite bibleref/generated/VerseMapData.cpp
    scripts/gen_versemap.py --check    # fail when it differs

A row (FromBookNum, FromChapNum, StartVerseNum, EndVerseNum, ToBookNum,
ToChapNum, ToVerseNum, Relative) maps verse v of the span to
(v - StartVerseNum) * Relative + ToVerseNum; EndVerseNum 250 runs to the end of
the chapter. Every renumbering below is written once as segments from the
usual (KJV) numbering to a variant book and expanded into rows in both
directions. The rows come from:

* the Hebrew (Masoretic) numbering of books 112-139: the well-known chapter
  and verse shifts, checked against the chapter and verse counts of the KJV
  and Leningrad versifications that Debian's libsword-dev ships
  (/usr/include/sword/canon.h and canon_leningrad.h); the Hebrew psalm
  numbering (book 132) is computed from those counts (titles counted as
  verses), every psalm whose counts differ getting its shift;
* the verse swaps and moves of books 106-109, 110 (the doxology of Romans at
  14:24-26), 166 (John 7:53-8:11 as appendix chapters 22 and 23) and the
  one-verse differences of 3 John (69), Revelation (70) and 2 Corinthians
  (105), the first two checked against libsword-dev's NRSV counts;
* the Greek additions of Daniel (book 91: 3:24-90, 13 and 14 as the Prayer of
  Azariah, Susanna and Bel, 3:91-100 and chapters 4-6 in the Greek-Latin
  numbering) and Baruch with the Letter of Jeremiah as chapter 6 (book 92);
* one anchor row each way between every other variant and its usual book
  (1:1 to 1:1), so that a verse no row covers keeps its chapter and verse and
  only changes book. Variants whose own numbering has no public source here
  (the NAB, NABRE, Geneva, GOD'S WORD and TLV variants and the apocryphal
  variants 95-102, 159, 160) have only their anchors and the rows the system
  itself names.

The script checks the result: rows sorted by (FromBookNum, FromChapNum), a
row in each direction for every pair of books, and every span inside a real
chapter of both versifications where the counts are known.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_PATH = os.path.join(ROOT, "bibleref", "generated", "VerseMapData.cpp")
SWORD = "/usr/include/sword"
TO_END = 250

OSIS = ("Gen Exod Lev Num Deut Josh Judg Ruth 1Sam 2Sam 1Kgs 2Kgs 1Chr 2Chr Ezra Neh Esth Job Ps "
        "Prov Eccl Song Isa Jer Lam Ezek Dan Hos Joel Amos Obad Jonah Mic Nah Hab Zeph Hag Zech Mal "
        "Matt Mark Luke John Acts Rom 1Cor 2Cor Gal Eph Phil Col 1Thess 2Thess 1Tim 2Tim Titus Phlm "
        "Heb Jas 1Pet 2Pet 1John 2John 3John Jude Rev").split()


def fail(message):
    sys.exit("gen_versemap: " + message)


def read_header(header):
    with open(os.path.join(SWORD, header), encoding="latin-1") as f:
        return re.sub(r"//[^\n]*", "", f.read())


def read_versification(header, suffix, books_header=None):
    """Chapter verse counts by OSIS book from a libsword-dev canon header (whose
    book lists may stand in another header)."""
    text = read_header(header)
    book_text = read_header(books_header) if books_header else text
    book_suffix = "" if books_header else suffix
    books = []
    for part in ("otbooks" + book_suffix, "ntbooks" + book_suffix):
        m = re.search(r"struct sbook %s\[\] = \{(.*?)\};" % part, book_text, re.S)
        if m:
            books += [(o, int(n)) for o, n in
                      re.findall(r'\{"[^"]*", "([^"]*)", "[^"]*", (\d+)\}', m.group(1))]
    m = re.search(r"int vm%s\[\] = \{(.*?)\};" % suffix, text, re.S)
    counts = [int(x) for x in re.findall(r"\d+", m.group(1))]
    table, i = {}, 0
    for osis, chapters in books:
        table[osis] = counts[i:i + chapters]
        i += chapters
    if i != len(counts):
        fail("%s: %d chapter counts for %d chapters" % (header, len(counts), i))
    return table


KJV = read_versification("canon.h", "")
HEB = read_versification("canon_leningrad.h", "_leningrad")
NRSV = read_versification("canon_nrsv.h", "_nrsv", "canon.h")

# Hebrew variant book for each usual book, and the shifts: (KJV chapter, first
# verse, last verse, Hebrew chapter, Hebrew first verse).
HEBREW = {
    1: (112, [(31, 55, 55, 32, 1), (32, 1, 32, 32, 2)]),
    2: (113, [(8, 1, 4, 7, 26), (8, 5, 32, 8, 1), (22, 1, 1, 21, 37), (22, 2, 31, 22, 1)]),
    3: (114, [(6, 1, 7, 5, 20), (6, 8, 30, 6, 1)]),
    4: (115, [(16, 36, 50, 17, 1), (17, 1, 13, 17, 16), (29, 40, 40, 30, 1), (30, 1, 16, 30, 2)]),
    5: (116, [(12, 32, 32, 13, 1), (13, 1, 18, 13, 2), (22, 30, 30, 23, 1), (23, 1, 25, 23, 2),
              (29, 1, 1, 28, 69), (29, 2, 29, 29, 1)]),
    6: (117, []),
    9: (118, [(21, 1, 15, 21, 2), (23, 29, 29, 24, 1), (24, 1, 22, 24, 2)]),
    10: (119, [(18, 33, 33, 19, 1), (19, 1, 43, 19, 2)]),
    11: (120, [(4, 21, 34, 5, 1), (5, 1, 18, 5, 15), (22, 44, 53, 22, 45)]),
    12: (121, [(11, 21, 21, 12, 1), (12, 1, 21, 12, 2)]),
    13: (138, [(6, 1, 15, 5, 27), (6, 16, 81, 6, 1), (12, 5, 40, 12, 6)]),
    14: (139, [(2, 1, 1, 1, 18), (2, 2, 18, 2, 1), (14, 1, 1, 13, 23), (14, 2, 15, 14, 1)]),
    # Nehemiah 7:68 (KJV) has no Hebrew verse.
    16: (137, [(4, 1, 6, 3, 33), (4, 7, 23, 4, 1), (7, 69, 73, 7, 68), (9, 38, 38, 10, 1),
               (10, 1, 39, 10, 2)]),
    18: (133, [(41, 1, 8, 40, 25), (41, 9, 34, 41, 1)]),
    21: (135, [(5, 1, 1, 4, 17), (5, 2, 20, 5, 1)]),
    22: (134, [(6, 13, 13, 7, 1), (7, 1, 13, 7, 2)]),
    23: (122, [(9, 1, 1, 8, 23), (9, 2, 21, 9, 1), (64, 1, 1, 63, 19), (64, 2, 12, 64, 1)]),
    24: (123, [(9, 1, 1, 8, 23), (9, 2, 26, 9, 1)]),
    26: (124, [(20, 45, 49, 21, 1), (21, 1, 32, 21, 6)]),
    27: (136, [(4, 1, 3, 3, 31), (4, 4, 37, 4, 1), (5, 31, 31, 6, 1), (6, 1, 28, 6, 2)]),
    28: (125, [(1, 10, 11, 2, 1), (2, 1, 23, 2, 3), (11, 12, 12, 12, 1), (12, 1, 14, 12, 2),
               (13, 16, 16, 14, 1), (14, 1, 9, 14, 2)]),
    29: (126, [(2, 28, 32, 3, 1), (3, 1, 21, 4, 1)]),
    32: (127, [(1, 17, 17, 2, 1), (2, 1, 10, 2, 2)]),
    33: (128, [(5, 1, 1, 4, 14), (5, 2, 15, 5, 1)]),
    34: (129, [(1, 15, 15, 2, 1), (2, 1, 13, 2, 2)]),
    38: (130, [(1, 18, 21, 2, 1), (2, 1, 13, 2, 5)]),
    39: (131, [(4, 1, 6, 3, 19)]),
}
# Hebrew verses that continue the KJV verse before them (a KJV verse split in
# two): (Hebrew chapter, verse, KJV chapter, verse).
HEBREW_SPLITS = {
    4: [(25, 19, 26, 1)],
    9: [(21, 1, 20, 42)],
    11: [(22, 44, 22, 43)],
    13: [(12, 5, 12, 4)],
}
HEBREW_PSALMS = 132
# Psalm 13: the title is verse 1 and KJV 13:5-6 are Hebrew 13:6.
PSALM_SPECIAL = {13: [(13, 1, 4, 13, 2), (13, 5, 5, 13, 6), (13, 6, 6, 13, 6)]}

# Other variants with their own rows: usual book -> (variant, segments, splits).
OTHER = {
    7: (106, "swap", (20, 22, 23)),
    44: (108, "swap", (27, 11, 12)),
    60: (109, "swap", (2, 2, 3)),
}


def anchor(a, b):
    return [(a, 1, 1, 1, b, 1, 1, 0), (b, 1, 1, 1, a, 1, 1, 0)]


def span_rows(frm, to, segments, counts_from=None):
    """Rows from segments (chapter, first, last, to chapter, to first)."""
    rows = []
    for c, v0, v1, tc, tv in segments:
        last = v1
        if counts_from is not None and v1 == counts_from[c - 1] and v1 > v0:
            last = TO_END
        rows.append((frm, c, v0, last, to, tc, tv, 0 if v0 == v1 else 1))
    return rows


def reverse_segments(segments):
    return [(tc, tv, tv + (v1 - v0), c, v0) for c, v0, v1, tc, tv in segments]


def hebrew_rows():
    rows = []
    for book, (variant, segments) in HEBREW.items():
        osis = OSIS[book - 1]
        kjv, heb = KJV[osis], HEB[osis]
        if not segments:
            if kjv != heb:
                fail("%s: counts differ but no shifts are listed" % osis)
            rows += anchor(book, variant)
            continue
        check_segments(osis, segments, kjv, heb)
        rows += span_rows(book, variant, segments, kjv)
        back = reverse_segments(segments)
        rows += span_rows(variant, book, back, heb)
        for hc, hv, kc, kv in HEBREW_SPLITS.get(book, []):
            rows.append((variant, hc, hv, hv, book, kc, kv, 0))
    # Psalms: a title counted as one or two verses shifts the whole psalm.
    kjv, heb = KJV["Ps"], HEB["Ps"]
    for p in range(1, 151):
        d = heb[p - 1] - kjv[p - 1]
        if p in PSALM_SPECIAL:
            segments = PSALM_SPECIAL[p]
            rows += span_rows(19, HEBREW_PSALMS, segments)
            rows.append((HEBREW_PSALMS, p, 1, 1, 19, p, 1, 0))
            rows.append((HEBREW_PSALMS, p, 2, 5, 19, p, 1, 1))
            rows.append((HEBREW_PSALMS, p, 6, 6, 19, p, 5, 0))
            continue
        if d == 0:
            continue
        if d not in (1, 2):
            fail("Psalm %d: Hebrew has %d verses more" % (p, d))
        rows.append((19, p, 1, TO_END, HEBREW_PSALMS, p, 1 + d, 1))
        rows.append((HEBREW_PSALMS, p, 1, d, 19, p, 1, 0))
        rows.append((HEBREW_PSALMS, p, 1 + d, TO_END, 19, p, 1, 1))
    return rows


def check_segments(osis, segments, kjv, heb):
    """Each KJV verse maps once, every mapped verse exists, and the verses not
    covered keep their number in both versifications."""
    covered_kjv, covered_heb = set(), set()
    for c, v0, v1, hc, hv in segments:
        if not (1 <= v0 <= v1 <= kjv[c - 1]):
            fail("%s %d:%d-%d is not a KJV span" % (osis, c, v0, v1))
        if not (1 <= hv and hv + (v1 - v0) <= heb[hc - 1]):
            fail("%s %d:%d-%d is not a Hebrew span" % (osis, hc, hv, hv + v1 - v0))
        for k in range(v1 - v0 + 1):
            covered_kjv.add((c, v0 + k))
            covered_heb.add((hc, hv + k))
    for c, n in enumerate(kjv, 1):
        for v in range(1, n + 1):
            if (c, v) not in covered_kjv and (c > len(heb) or v > heb[c - 1]):
                fail("%s %d:%d keeps its number but Hebrew has no such verse" % (osis, c, v))


def other_rows():
    rows = []
    for book, (variant, kind, (c, a, b)) in OTHER.items():
        rows.append((book, c, a, b, variant, c, b, -1))
        rows.append((variant, c, a, b, book, c, b, -1))
    # 2 Samuel 14 (book 107): 14:8-14 stand at 11-17, 14:15-17 at 8-10.
    rows += [(10, 14, 8, 14, 107, 14, 11, 1), (10, 14, 15, 17, 107, 14, 8, 1),
             (107, 14, 8, 10, 10, 14, 15, 1), (107, 14, 11, 17, 10, 14, 8, 1)]
    # Romans (book 110): the doxology 16:25-27 stands at 14:24-26.
    rows += [(45, 16, 25, 27, 110, 14, 24, 1), (110, 14, 24, 26, 45, 16, 25, 1)]
    rows += anchor(45, 110)
    # John (book 166): 7:53 is chapter 22 (verse 53), 8:1-11 chapter 23.
    rows += [(43, 1, 1, 1, 166, 1, 1, 0), (43, 7, 53, 53, 166, 22, 53, 0),
             (43, 8, 1, 11, 166, 23, 1, 1),
             (166, 22, 53, 53, 43, 7, 53, 0), (166, 23, 1, TO_END, 43, 8, 1, 1)]
    # One verse split in two: 3 John 14 (book 69) and Revelation 13:1, whose
    # first words are 12:18 (book 70), as the NRSV counts show; 2 Corinthians
    # 13:13-14 as 12b-13 (book 105), as the critical Greek editions number them.
    for osis, chapter, kjv_n, nrsv_n in (("3John", 1, 14, 15), ("Rev", 12, 17, 18)):
        if KJV[osis][chapter - 1] != kjv_n or NRSV[osis][chapter - 1] != nrsv_n:
            fail("%s %d: counts are not %d and %d" % (osis, chapter, kjv_n, nrsv_n))
    rows += [(64, 1, 14, 14, 69, 1, 14, 0), (69, 1, 14, 15, 64, 1, 14, 0)]
    rows += anchor(64, 69)
    rows += [(66, 1, 1, 1, 70, 1, 1, 0), (70, 12, 18, 18, 66, 13, 1, 0)]
    rows += anchor(47, 105)
    rows += [(47, 13, 13, 13, 105, 13, 12, 0), (47, 13, 14, 14, 105, 13, 13, 0),
             (105, 13, 13, 13, 47, 13, 14, 0)]
    # Daniel with the Greek additions (book 91): 3:24-90 the Prayer of Azariah
    # (78), 3:91-97 the usual 3:24-30, 3:98-100 the usual 4:1-3, chapter 4 the
    # usual 4:4-37, 5:31 at 6:1 and 6:1-28 at 6:2-29; 13 Susanna (79), 14 Bel (80).
    rows += [(27, 3, 24, 30, 91, 3, 91, 1), (27, 4, 1, 3, 91, 3, 98, 1),
             (27, 4, 4, TO_END, 91, 4, 1, 1), (27, 5, 31, 31, 91, 6, 1, 0),
             (27, 6, 1, TO_END, 91, 6, 2, 1),
             (91, 1, 1, 1, 27, 1, 1, 0), (91, 3, 24, 90, 78, 1, 1, 1),
             (91, 3, 91, 97, 27, 3, 24, 1), (91, 3, 98, 100, 27, 4, 1, 1),
             (91, 4, 1, TO_END, 27, 4, 4, 1), (91, 6, 1, 1, 27, 5, 31, 0),
             (91, 6, 2, TO_END, 27, 6, 1, 1), (91, 13, 1, TO_END, 79, 1, 1, 1),
             (91, 14, 1, TO_END, 80, 1, 1, 1),
             (78, 1, 1, TO_END, 91, 3, 24, 1), (79, 1, 1, TO_END, 91, 13, 1, 1),
             (80, 1, 1, TO_END, 91, 14, 1, 1)]
    # Baruch with the Letter of Jeremiah as chapter 6 (book 92): chapters 1-5
    # are Baruch (76); the letter (77, itself chapter 6) runs one verse ahead
    # from 6:51.
    rows += anchor(76, 92)
    rows += [(92, 6, 51, TO_END, 77, 6, 52, 1), (77, 6, 52, TO_END, 92, 6, 51, 1)]
    # Sirach: 1:28-29 of book 75 stand as one verse, 1:30, in book 96.
    rows += [(75, 1, 28, 29, 96, 1, 30, 0), (96, 1, 30, 30, 75, 1, 28, 0)]
    rows += anchor(75, 96)
    return rows


# Variants that have only their anchors: variant -> usual book.
ANCHORED = {
    89: 85, 90: 17, 93: 19, 94: 19, 95: 71, 98: 81, 99: 82, 100: 71, 101: 75, 102: 17,
    140: 111, 141: 68, 142: 2, 143: 5, 144: 9, 145: 14, 146: 16, 147: 18, 148: 23, 149: 24,
    150: 44, 151: 19, 152: 111, 153: 42, 154: 44, 155: 45, 156: 48, 157: 63, 158: 4, 159: 75,
    160: 71, 161: 44, 162: 111, 163: 111, 164: 9, 165: 32,
}


def generate():
    rows = hebrew_rows() + other_rows()
    for variant, usual in sorted(ANCHORED.items()):
        rows += anchor(usual, variant)
    rows = sorted(set(rows), key=lambda r: (r[0], r[1], r[2], r[4]))
    check(rows)
    out = ["// Generated by scripts/gen_versemap.py from libsword-dev's versification counts",
           "// (/usr/include/sword/canon.h, canon_leningrad.h, canon_nrsv.h) and the renumbering",
           "// facts the script lists; do not edit.",
           '#include "bibleref/BibleRefData.h"', "", "// clang-format off",
           "const VerseMapEntry kVerseMapRows[] = {"]
    out += ["    {%d, %d, %d, %d, %d, %d, %d, %d}," % r for r in rows]
    out += ["};", "// clang-format on", "",
            "const int kVerseMapRowCount = %d;" % len(rows), ""]
    return "\n".join(out), len(rows)


def counts_of(book):
    if 1 <= book <= 66:
        return KJV[OSIS[book - 1]]
    for usual, (variant, _) in HEBREW.items():
        if variant == book:
            return HEB[OSIS[usual - 1]]
    if book == HEBREW_PSALMS:
        return HEB["Ps"]
    return None


def check(rows):
    keys = [(r[0], r[1]) for r in rows]
    if keys != sorted(keys):
        fail("rows not in (FromBookNum, FromChapNum) order")
    pairs = {(r[0], r[4]) for r in rows}
    for a, b in pairs:
        if (b, a) not in pairs:
            fail("rows from %d to %d but none back" % (a, b))
    for r in rows:
        frm, c, v0, v1, to, tc, tv, rel = r
        if not (0 < v0 <= v1 <= 255 and 1 <= tv and rel in (-1, 0, 1)):
            fail("bad row %r" % (r,))
        for book, chapter, first, last in ((frm, c, v0, None if v1 == TO_END else v1),
                                           (to, tc, tv, None)):
            counts = counts_of(book)
            if counts is None:
                continue
            if chapter > len(counts) or first > counts[chapter - 1] or \
                    (last is not None and last > counts[chapter - 1]):
                fail("row %r leaves book %d chapter %d" % (r, book, chapter))
        if v1 != TO_END and rel != 0:
            end = tv + (v1 - v0) * rel if rel > 0 else tv
            counts = counts_of(to)
            if counts is not None and end > counts[tc - 1]:
                fail("row %r runs past book %d chapter %d" % (r, to, tc))


def main(argv):
    text, count = generate()
    if "--check" in argv:
        with open(OUT_PATH, encoding="ascii") as f:
            if f.read() != text:
                sys.exit("gen_versemap: %s is not up to date" % OUT_PATH)
        print("gen_versemap: up to date (%d rows)" % count)
        return
    with open(OUT_PATH, "w", encoding="ascii") as f:
        f.write(text)
    print("gen_versemap: %d rows" % count)


if __name__ == "__main__":
    main(sys.argv[1:])
