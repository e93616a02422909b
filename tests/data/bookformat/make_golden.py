#!/usr/bin/env python3
"""Writes the golden book-container files of tests/bookformat from the file
format's worked examples, with an encoder of its own (struct), independent of
the C++ code, and the token-stream tables tokens.txt and tokens-read.txt from
a token encoder and decoder of its own. Run from anywhere:
python3 make_golden.py [OUTPUT_DIR]."""
import os
import re
import random
import struct
import sys
import zlib


def u32(*values):
    return struct.pack("<%dI" % len(values), *values)


def container(streams):
    """streams: list of (id, name or None, data bytes), in creation order."""
    out = bytearray(16)
    for i, (sid, name, data) in enumerate(streams):
        h = len(out)
        name_bytes = name.encode() + b"\0" if name is not None else b""
        start = h + 16 + len(name_bytes)
        nxt = 0 if i == len(streams) - 1 else start + len(data)
        out += u32(sid, start, len(data), nxt) + name_bytes + data
    out[0:16] = u32(0, 0, len(out), 16 if streams else 0)
    return bytes(out)


def tag(text):
    return struct.unpack("<I", text.encode())[0]


def packed(values, header_size, stream_size):
    """Packed index appended at stream_size: (bytes, starts[4], counts[4])."""
    starts, counts = [0, 0, 0, 0], [0, 0, 0, 0]
    w, data = 0, bytearray()
    for v in values:
        need = 1 if v < 256 else 2 if v < 65536 else 3 if v < 1 << 24 else 4
        w = max(w, need)
        if counts[w - 1] == 0:
            starts[w - 1] = stream_size + len(data)
        counts[w - 1] += 1
        data += (v & 0xFFFFFFFF).to_bytes(w, "little")
    return bytes(data), starts, counts


def page_index(values):
    """The page index: 36-byte header (starts, counts, total), then the values."""
    data, starts, counts = packed(values, 36, 36)
    starts = [s if c else 36 for s, c in zip(starts, counts)]
    return u32(*starts) + u32(*counts) + u32(len(values)) + data


def text_stream():
    """Text bytes 10 20 30, then 0x123456 in 3 and 0xABCD in 2 bytes, big-endian."""
    body = bytes([0x10, 0x20, 0x30, 0x12, 0x34, 0x56, 0xAB, 0xCD])
    return u32(4 + len(body)) + body


def verse_sync(records=((0, 0), (0x010101, 10), (0x010102, 20), (0x010103, 30))):
    """Key width 3, data width 2: by default a zero record, then Genesis 1:1-3
    with data 10, 20, 30."""
    body = b"".join(k.to_bytes(3, "little") + d.to_bytes(2, "little") for k, d in records)
    slots = {}
    for n, (k, _) in enumerate(records):
        prefix = k >> 8
        if slots.get(prefix, 0) == 0:
            slots[prefix] = n
    used = sorted(p for p, v in slots.items() if v)
    first, end = (used[0], used[-1] + 1) if used else (65536, 65536)
    kept = [slots.get(p, 0) for p in range(first, end)]
    index, starts, counts = packed(kept, 51, 51 + len(body))
    header = (u32(len(records), 51) + u32(*starts) + u32(*counts) + u32(len(kept), first)
              + bytes([3, 1, 2]))
    return header + body + index


def sections(records):
    """Both widths 2."""
    body = b"".join(struct.pack("<HH", b, o) for b, o in records)
    return u32(len(records), 10) + bytes([2, 2]) + body


def toc(entries):
    """Section width 2, no optional values; entries as (title, level)."""
    none = 0xFFFF
    offsets, records, links = [], [], []
    last_at_level, prev_level = {}, 0
    at = 44
    for n, (title, level) in enumerate(entries):
        parent = none if level == 1 else last_at_level[level - 1]
        previous = last_at_level[level] if prev_level >= level else none
        if previous != none:
            links[previous][0] = n
        links.append([none, previous, parent])
        records.append((level, title))
        offsets.append(at)
        at += 7 + len(title.encode()) + 1
        last_at_level[level] = n
        prev_level = level
    body = b"".join(struct.pack("<HHHB", *links[n], level) + title.encode() + b"\0"
                    for n, (level, title) in enumerate(records))
    index, starts, counts = packed(offsets, 44, 44 + len(body))
    first_level = sum(1 for _, level in entries if level == 1)
    header = u32(len(entries), first_level) + u32(*starts) + u32(*counts) + bytes([0, 0, 2, 1])
    return header + body + index


def date_sync(start, values):
    """Start date (month, day, year) and the first section of each date."""
    data, starts, counts = packed(values, 40, 40)
    starts = [s if c else 40 for s, c in zip(starts, counts)]
    month, day, year = start
    return u32(*starts) + u32(*counts) + u32(len(values)) + struct.pack("<BBH", month, day, year) + data


def word_list(words, index_mod, word_numbers, number_width):
    """A word list: words as bytes in list order, front-coded in blocks of
    index_mod words (1: every word stored whole, technique 0), and the table of
    word numbers (None is "none", all ones)."""
    technique = 0 if index_mod == 1 else 1
    table = b"".join((0xFFFFFFFF if v is None else v).to_bytes(4, "little")[:number_width]
                     for v in word_numbers)
    body, heads, head = bytearray(), [], b""
    at = 48 + len(table)
    for n, w in enumerate(words):
        if technique == 0 or n % index_mod == 0:
            heads.append(at + len(body))
            length = min(len(w), 99)
            body += bytes([length]) + w[:length]
            head = w[:length]
            continue
        shared = 0
        while shared < min(len(w), len(head)) and w[shared] == head[shared]:
            shared += 1
        rest = len(w) - shared
        code = shared << 4 | rest
        # A code byte of 0 announces a whole word, so the empty word is one.
        if shared <= 15 and rest <= 15 and code != 0:
            body += bytes([code]) + w[shared:]
        else:
            body += b"\0" + w + b"\0"
    index, starts, counts = packed(heads, 48, at + len(body))
    header = (u32(len(words)) + bytes([technique, number_width, index_mod, 1]) + u32(*starts)
              + u32(*counts) + u32(len(word_numbers), 48))
    return header + table + bytes(body) + index


def golomb_gaps(values):
    """The gaps v[k] - v[k-1], k = 1 .. n - 2, Golomb-coded most significant
    bit first with the parameter of the row's count and span."""
    n, span = len(values), values[-1] - values[0] + 1
    b = 1 if n * 100 > span * 69 else max(1, span * 69 // (n * 100))
    c = 0
    while (1 << c) < b:
        c += 1
    t = (1 << c) - b
    bits = []
    for k in range(1, n - 1):
        q = values[k] - values[k - 1] - 1
        bits += [1] * (q // b) + [0]
        r = q % b
        width, r = (c - 1, r) if r < t else (c, r + t)
        bits += [(r >> i) & 1 for i in range(width - 1, -1, -1)]
    bits += [0] * (-len(bits) % 8)
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def concordance(rows, technique, value_width, count_width):
    """Rows of ascending values; rows of three or more coded when technique is 1."""
    body, offsets = bytearray(), []
    for row in rows:
        offsets.append(40 + len(body))
        body += len(row).to_bytes(count_width, "little")
        if len(row) < 3 or technique == 0:
            body += b"".join(v.to_bytes(value_width, "little") for v in row)
        else:
            body += (row[-1] - row[0] + 1).to_bytes(count_width, "little")
            body += row[0].to_bytes(value_width, "little") + golomb_gaps(row)
    index, starts, counts = packed(offsets, 40, 40 + len(body))
    header = (u32(len(rows)) + bytes([technique, value_width, 0, count_width]) + u32(*starts)
              + u32(*counts))
    return header + bytes(body) + index


# The lists of lists.cvm (the C++ tests hold the same words and rows).
LIST_WORDS = [b"", b"a", b"abandon", b"abandoned", b"abandonedness-of-the-long-word",
              b"abandonedness-of-the-long-words", b"abc", b"abd", b"b" * 120, b"b" * 120 + b"c",
              b"be", "\u00e9t\u00e9".encode(), b"\xffete"]
PUNC_WORDS = [b",", b".", b";", b"..."]
NAMED_WORDS = [b"blue", b"green", b"red"]
CONC_ROWS = [[], [5], [5, 9], [10, 12, 13, 20], list(range(1, 101)),
             [3, 1000, 5000, 20000, 65000], [0, 1, 2, 65534]]
NAMED_ROWS = [[7], [1, 2, 3, 4, 5, 70000], [16777215]]


# ---- The text token stream ---------------------------------------------------------
#
# A token is written as a line "DESCRIPTION = HEX". Descriptions, numbers in
# decimal, -1 for none:
#   frequent RANK | word NUMBER | punct-rank RANK BLANKS | punct NUMBER BLANKS
#   noindex-start | noindex-end | note-right | note | note-end | end | noblank
#   reference FORM (hex, length field included) | language ID
#   hebrew NUMBER SUFFIX | greek NUMBER SUFFIX
#   attribute INDEX VALUE (0xCF) | attribute-affix INDEX VALUE PREFIX SUFFIX (0xD0)
#   case CLASS MASK | spelled WORD (hex, "-" when empty) | stop | unused
# BLANKS: bit 0 a blank after, bit 1 a blank before.


def be(value, width):
    return value.to_bytes(width, "big")


def encode_token(desc):
    f = desc.split()
    kind, n = f[0], [int(x) for x in f[1:] if x.lstrip("-").isdigit()]
    if kind == "frequent":
        assert 0 <= n[0] <= 62
        return be(n[0], 1)
    if kind == "word":
        w = n[0]
        assert 0 <= w <= 147453
        if w <= 16382:
            return be(0x4000 | w, 2)
        if w <= 81917:
            return b"\x3f" + be(w - 16383, 2)
        return b"\x7f\xff" + be(w - 81918, 2)
    if kind == "punct-rank":
        assert 0 <= n[0] <= 14
        return be(0x80 | (n[1] & 3) << 4 | n[0], 1)
    if kind == "punct":
        p, e = n[0], be(0x8F | (n[1] & 3) << 4, 1)
        assert 0 <= p <= 66045
        if p <= 254:
            return e + be(p, 1)
        if p <= 509:
            return e + b"\xff" + be(p - 255, 1)
        return e + b"\xff\xff" + be(p - 510, 2)
    simple = {"noindex-start": 0xC1, "noindex-end": 0xC2, "note-right": 0xC3, "note": 0xC7,
              "note-end": 0xC4, "end": 0xCE, "noblank": 0xF0}
    if kind in simple:
        return be(simple[kind], 1)
    if kind == "reference":
        form = bytes.fromhex(f[1])
        size = form[0] + 1 if form[0] else int.from_bytes(form[1:5], "big") + 5
        assert size == len(form)
        return b"\xc8" + form
    if kind == "language":
        return b"\xcb" + be(n[0], 2)
    if kind == "hebrew":
        num, suf = n
        assert 1 <= num <= 16383 and 0 <= suf <= 4
        return b"\xcc" + be(num << 2 | min(suf, 3), 2) + (be(suf, 1) if suf >= 3 else b"")
    if kind == "greek":
        num, suf = n
        assert 1 <= num <= 8191 and 0 <= suf <= 4
        return b"\xcd" + be(num << 3 | suf, 2)
    if kind in ("attribute", "attribute-affix"):
        # The writer writes 0xD0 only with a prefix or a suffix.
        assert kind == "attribute" or max(n[2:]) >= 0
        out = be(0xCF if kind == "attribute" else 0xD0, 1) + be(n[0], 1)
        out += be(n[1], 2) if n[1] < 0xFFFF else b"\xff\xff" + be(n[1], 4)
        for affix in n[2:]:
            if affix < 0:
                out += b"\xff\xfe"
            elif affix < 0xFFFE:
                out += be(affix, 2)
            else:
                out += b"\xff\xff" + be(affix, 4)
        return out
    if kind == "case":
        return be(0xE0 | n[0], 1) + (be(n[1], 4) if n[0] == 7 else b"")
    if kind == "spelled":
        word = b"" if f[1] == "-" else bytes.fromhex(f[1])
        assert len(word) <= 255
        return b"\xff" + be(len(word), 1) + word
    raise ValueError(desc)


def decode_token(data, at, old_escape=False):
    """The description and size of the token at data[at:], or None when the
    token does not fit before the end of data."""
    try:
        return _decode_token(data, at, old_escape)
    except IndexError:
        return None


def _decode_token(data, at, old_escape):
    def num(pos, width):
        if pos + width > len(data):
            raise IndexError
        return int.from_bytes(data[pos:pos + width], "big")

    lead = data[at]
    if lead <= 0x3E:
        return "frequent %d" % lead, 1
    if lead == 0x3F:
        return "word %d" % (16383 + num(at + 1, 2)), 3
    if lead <= 0x7F:
        low = num(at + 1, 1)
        if lead == 0x7F and low == 0xFF:
            return "word %d" % ((16383 if old_escape else 81918) + num(at + 2, 2)), 4
        return "word %d" % ((lead & 0x3F) << 8 | low), 2
    if lead <= 0xBF:
        blanks, rank = lead >> 4 & 3, lead & 15
        if rank < 15:
            return "punct-rank %d %d" % (rank, blanks), 1
        p = num(at + 1, 1)
        if p < 255:
            return "punct %d %d" % (p, blanks), 2
        q = num(at + 2, 1)
        if q < 255:
            return "punct %d %d" % (255 + q, blanks), 3
        return "punct %d %d" % (510 + num(at + 3, 2), blanks), 5
    if 0xE0 <= lead <= 0xEF:
        if lead & 7 == 7:
            return "case 7 %d" % num(at + 1, 4), 5
        return "case %d 0" % (lead & 7), 1
    if 0xF0 <= lead <= 0xF7:
        return "noblank", 1
    if 0xF8 <= lead <= 0xFE:
        return "stop", 1
    if lead == 0xFF:
        length = num(at + 1, 1)
        num(at + 2, length)
        word = data[at + 2:at + 2 + length]
        return "spelled " + (word.hex().upper() if word else "-"), 2 + length
    simple = {0xC1: "noindex-start", 0xC2: "noindex-end", 0xC3: "note-right", 0xC7: "note",
              0xC4: "note-end", 0xCE: "end"}
    if lead in simple:
        return simple[lead], 1
    if lead == 0xC8:
        first = num(at + 1, 1)
        size = first + 1 if first else num(at + 2, 4) + 5
        num(at + 1, size)
        return "reference " + data[at + 1:at + 1 + size].hex().upper(), 1 + size
    if lead == 0xCB:
        return "language %d" % num(at + 1, 2), 3
    if lead == 0xCC:
        v = num(at + 1, 2)
        if v & 3 == 3:
            return "hebrew %d %d" % (v >> 2, num(at + 3, 1)), 4
        return "hebrew %d %d" % (v >> 2, v & 3), 3
    if lead == 0xCD:
        v = num(at + 1, 2)
        return "greek %d %d" % (v >> 3, v & 7), 3
    if lead in (0xCF, 0xD0):
        index, pos = num(at + 1, 1), at + 2
        value = num(pos, 2)
        pos += 2
        if value == 0xFFFF:
            value, pos = num(pos, 4), pos + 4
        if lead == 0xCF:
            return "attribute %d %d" % (index, value), pos - at
        affixes = []
        for _ in range(2):
            a = num(pos, 2)
            pos += 2
            if a == 0xFFFE:
                a = -1
            elif a == 0xFFFF:
                a, pos = num(pos, 4), pos + 4
            affixes.append(a)
        return "attribute-affix %d %d %d %d" % (index, value, *affixes), pos - at
    return "unused", 1


def token_line(desc):
    data = encode_token(desc)
    assert decode_token(data, 0) == (desc, len(data)), desc
    return "%s = %s" % (desc, data.hex(" ").upper())


# The format's worked examples, checked by hand.
WORKED_EXAMPLES = [
    ("word 16382", "7F FE"),
    ("word 16383", "3F 00 00"),
    ("word 81917", "3F FF FE"),
    ("word 81918", "7F FF 00 00"),
    ("punct 254 1", "9F FE"),
    ("punct 255 0", "8F FF 00"),
    ("punct 510 2", "AF FF FF 00 00"),
    ("punct-rank 3 3", "B3"),
    ("hebrew 430 3", "CC 06 BB 03"),
    ("hebrew 430 0", "CC 06 B8"),
    ("greek 2316 1", "CD 48 61"),
    ("attribute 0 70000", "CF 00 FF FF 00 01 11 70"),
    ("case 7 4294967295", "E7 FF FF FF FF"),
    ("reference 04032B0310", "C8 04 03 2B 03 10"),
    ("reference 0703AB03102B0312", "C8 07 03 AB 03 10 2B 03 12"),
]


def long_reference():
    """Psalm 1:1, 1:3, ... 1:199, translation 6: more than 256 bytes, so the
    length takes the five-byte form."""
    ranges = b"".join(bytes([94, 1, v]) for v in range(1, 200, 2))
    size = 2 + len(ranges) + 4
    return (b"\x00" + be(size - 5, 4) + b"\x06" + ranges).hex().upper()


def edge_tokens():
    """Every code the writer writes, each escape on both sides of its boundary."""
    out = ["frequent 0", "frequent 62"]
    out += ["word %d" % w for w in (0, 1, 255, 256, 16382, 16383, 16384, 81917, 81918, 81919,
                                     147452, 147453)]
    out += ["punct-rank %d %d" % (r, b) for r, b in ((0, 0), (14, 0), (5, 1), (5, 2), (3, 3))]
    out += ["punct %d %d" % (p, b) for p, b in ((0, 0), (254, 1), (255, 0), (256, 3), (509, 2),
                                                (510, 2), (511, 0), (66045, 3))]
    out += ["noindex-start", "noindex-end", "note-right", "note", "note-end", "end", "noblank"]
    out += ["reference 04032B0310", "reference 0703AB03102B0312", "reference 06032B03FD1062",
            "reference 04832B0310", "reference 04C32B0310", "reference 05007F820101",
            "reference " + long_reference()]
    out += ["language %d" % i for i in (0, 10, 1033, 33356, 65535)]
    out += ["hebrew %d %d" % (n, s) for n, s in ((1, 0), (430, 0), (430, 1), (430, 2), (430, 3),
                                                 (430, 4), (16383, 4), (16383, 0))]
    out += ["greek %d %d" % (n, s) for n, s in ((1, 0), (2316, 1), (8191, 4), (100, 3))]
    out += ["attribute %d %d" % (i, v) for i, v in ((0, 0), (255, 65534), (1, 65535), (2, 70000),
                                                    (3, 4294967295))]
    out += ["attribute-affix %d %d %d %d" % a for a in (
        (0, 5, -1, 7), (1, 5, 7, -1), (2, 5, 65533, 65533), (3, 5, 65534, 65535),
        (4, 65535, 65535, 65534), (5, 1, 4294967295, 0))]
    out += ["case %d 0" % c for c in (0, 1, 2, 4)]
    out += ["case 7 4294967295", "case 7 2147483648", "case 7 0", "case 7 1"]
    out += ["spelled -", "spelled 61", "spelled C3A9", "spelled " + "7A" * 255]
    return out


def random_tokens(count, seed):
    """A run of every kind of token the writer writes, numbers drawn near the
    boundaries as often as far from them."""
    rng = random.Random(seed)

    def pick(*bounds):
        lo, hi = bounds[0], bounds[-1]
        if rng.random() < 0.5:
            return min(hi, max(lo, rng.choice(bounds) + rng.randint(-2, 2)))
        return rng.randint(lo, hi)

    def affix():
        return -1 if rng.random() < 0.3 else pick(0, 65533, 65534, 65535, 4294967295)

    def attribute_affix(index, value, prefix, suffix):
        # The writer makes a token without either affix 0xCF.
        if prefix < 0 and suffix < 0:
            suffix = pick(0, 65533, 65534, 65535, 4294967295)
        return "attribute-affix %d %d %d %d" % (index, value, prefix, suffix)

    makers = [
        lambda: "frequent %d" % rng.randint(0, 62),
        lambda: "word %d" % pick(0, 16382, 16383, 81917, 81918, 147453),
        lambda: "punct-rank %d %d" % (rng.randint(0, 14), rng.randint(0, 3)),
        lambda: "punct %d %d" % (pick(0, 254, 255, 509, 510, 66045), rng.randint(0, 3)),
        lambda: rng.choice(["noindex-start", "noindex-end", "note-right", "note", "note-end",
                            "end", "noblank"]),
        lambda: "reference %02X%02X%02X%02X%02X" % (4, rng.randint(0, 44), rng.randint(1, 66),
                                                    rng.randint(1, 150), rng.randint(1, 176)),
        lambda: "language %d" % rng.choice([10, 13, 535, 551, 1033, 32781, 33281, 33303, 33356]),
        lambda: "hebrew %d %d" % (pick(1, 16383), rng.randint(0, 4)),
        lambda: "greek %d %d" % (pick(1, 8191), rng.randint(0, 4)),
        lambda: "attribute %d %d" % (rng.randint(0, 255), pick(0, 65534, 65535, 4294967295)),
        lambda: attribute_affix(rng.randint(0, 255), pick(0, 65534, 65535, 4294967295),
                                affix(), affix()),
        lambda: (lambda c: "case %d %d" % (c, rng.getrandbits(32) if c == 7 else 0))(
            rng.choice([0, 1, 2, 4, 7])),
        lambda: "spelled " + (bytes(rng.randint(0x61, 0x7A) for _ in range(rng.randint(1, 40)))
                              .hex().upper()),
    ]
    return [rng.choice(makers)() for _ in range(count)]


def reader_cases():
    """Bytes that only a reader meets: codes the writer never writes, numbers
    beyond what it writes, and tokens cut short by the end of the stream.
    Each line "HEX = DESCRIPTION", "HEX = cut", or with "old " in front for a
    book of format 1.20."""
    cases = [
        ("E9", False), ("EA", False), ("EF 80 00 00 01", False), ("E3", False),
        ("F0", False), ("F3", False), ("F7", False), ("F8", False), ("FE", False),
        ("C0", False), ("C5", False), ("C6", False), ("C9", False), ("CA", False),
        ("D1", False), ("DF", False),
        ("3F FF FF", False), ("7F FF FF FF", False), ("8F FF FF FF FF", False),
        ("CD 00 0F", False), ("CD 00 00", False), ("CC 00 07 09", False), ("CC 00 00", False),
        ("D0 05 FF FE FF FE FF FE", False), ("CF 00 FF FF FF FF FF FF", False),
        ("C8 01 00", False), ("C8 00 00 00 00 00", False),
        ("7F FF 00 00", True), ("7F FF FF FF", True), ("7F FE", True), ("3F 00 00", True),
        # cut short
        ("C8 05 01 02", False), ("C8 00 FF FF FF FF 00", False), ("C8 00 00 00", False),
        ("FF 05 61 62", False), ("FF", False), ("7F FF 00", False), ("8F FF FF 00", False),
        ("CC 00 07", False), ("D0 00 00 01 FF FF 00 00", False), ("EF 00", False),
    ]
    lines = []
    for hexes, old in cases:
        data = bytes.fromhex(hexes)
        got = decode_token(data, 0, old)
        if got is None:
            desc = "cut"
        else:
            desc, size = got
            assert size == len(data), hexes
        lines.append("%s%s = %s" % ("old " if old else "", hexes, desc))
    return lines


def token_tables():
    for desc, hexes in WORKED_EXAMPLES:
        assert token_line(desc) == "%s = %s" % (desc, hexes), desc
    stream = ["# Made by make_golden.py: one token per line, DESCRIPTION = HEX; the",
              "# worked examples of the format first, then each code and escape",
              "# boundary, then a seeded random run."]
    stream += [token_line(d) for d, _ in WORKED_EXAMPLES]
    stream += [token_line(d) for d in edge_tokens()]
    stream += [token_line(d) for d in random_tokens(600, 19)]
    read = ["# Made by make_golden.py: HEX = DESCRIPTION as the reader decodes the",
            "# bytes as a whole stream, \"cut\" when the token does not fit; \"old\"",
            "# marks a book of format 1.20."]
    read += reader_cases()
    return "\n".join(stream) + "\n", "\n".join(read) + "\n"

# ---- The general information ------------------------------------------------------

# The general information's KeyString: CRC-32 (zlib's) of the stored header
# without its bytes 56-59, then the byte sum of the eight counted strings as
# four little-endian bytes; its eight hexadecimal digits through the row the
# exclusive or of its nibbles selects, and that row's character.
KEY_ROWS = ["CZFR2WBPAQSTX579", "UQWSGJV2L7984FK6", "B972X3ZFRPAMV48W", "DF7BCEGNS8PYR46U",
            "8JRACE6PZ2WYQ94G", "MHXUAF9L2E6N8PV7", "6X3AJF8HRNEQ9SCV", "PJLWGSQ8ZCMEVAHB",
            "HNVRGLWQE56S2XBJ", "R98QZE3MAXU7WBCJ", "42R8AHKDJ39QENBC", "63WK8NQADC7EFB2S",
            "LCYZQME2AHGKSBXR", "SC6E9AKUQ4T2RZBX", "LEYAT46UD3PFNKS7", "WDL6VTAUE3KZGQH7"]
KEY_ROW_CHARS = "2YQ6PG4L83N7B5AR"
COUNTED = ("Name", "Abbreviation", "Copyright", "Author", "Publisher", "PublisherCity",
           "PublisherDate", "NamedRanges")
STRING_AT = {"Name": 4, "Abbreviation": 8, "Copyright": 12, "Author": 16, "Publisher": 20,
             "PublisherCity": 24, "PublisherDate": 28, "NamedRanges": 32, "KeyString": 56,
             "SortTitle": 60, "SubTitle": 64, "BibleBooks": 92, "WordAttributes": 96}


def key_string(stored, string_sum):
    value = zlib.crc32(bytes(stored[:56]) + bytes(stored[60:]) + u32(string_sum & 0xFFFFFFFF))
    row = 0
    for shift in range(0, 32, 4):
        row ^= (value >> shift) & 0xF
    text = "".join(KEY_ROWS[row][int(d, 16)] for d in "%08X" % value) + KEY_ROW_CHARS[row]
    return value, text


def gen_info(versions, ids, strings, flags, language, heb, grk, pages, table_versions):
    """The INFO stream as the builder writes it: the 104-byte header, the
    strings in the order given, then the KeyString. versions (min major, min
    minor, file major, file minor); ids (publisher, book, edition, revision);
    strings [(field, text)]; flags as in memory; the language as stored."""
    major, minor = versions[2], versions[3]
    newer = major > 1 or minor > 20 or 13 <= minor <= 19
    head = bytearray(104)
    head[0:4] = bytes(versions)
    struct.pack_into("<HHHHHHB", head, 36, heb[0], heb[1], grk[0], grk[1], ids[0], ids[1], ids[2])
    head[49], head[50] = (1, flags) if newer else (flags, 1)
    head[51], head[52] = pages, ids[3]
    struct.pack_into("<H", head, 54, language)
    struct.pack_into("<6I", head, 68, *table_versions[:6])
    struct.pack_into("<I", head, 100, table_versions[6])
    body = bytearray()
    total = 0
    for field, text in strings:
        struct.pack_into("<I", head, STRING_AT[field], 104 + len(body))
        body += text.encode() + b"\0"
        if field in COUNTED:
            total += sum(text.encode())
    value, key = key_string(head, total)
    struct.pack_into("<I", head, 56, 104 + len(body))
    body += key.encode() + b"\0"
    return bytes(head + body), "%08X" % value


# The general information of the tests (BkGenInfoStg_test.cpp), written with
# these calls in this order.
INFO_STRINGS = [("Name", "King James Version"), ("Abbreviation", "KJV"),
                ("Copyright", "This text is in the public domain."), ("Author", ""),
                ("Publisher", "Public Domain"), ("PublisherCity", "None"),
                ("PublisherDate", "1769"), ("SortTitle", "Bible, KJV"),
                ("SubTitle", "with Strong&apos;s numbers"), ("BibleBooks", "1,2,3"),
                ("WordAttributes", "strongsgreek=2,,g,,,nt,greek,,yes")]


def info_book(file_minor):
    stream, value = gen_info(versions=(2, 1, 1, file_minor), ids=(900, 7, 3, 4),
                             strings=INFO_STRINGS, flags=0x05 | 0x10, language=10,
                             heb=(11, 12), grk=(13, 14), pages=1,
                             table_versions=(2, 2, 5, 4, 1, 2, 1))
    return container([(tag("INFO"), None, stream)]), value


# ---- stored HTML nodes -------------------------------------------------------
# A node is [tag id, attributes, children]; an attribute is (name, value) with
# the name a known id (int) or a text, and the value a known id (int), a text,
# or ("verse", packed, text) for an ls_sync value that parses as one verse.
UNTAGGED, TEXTAT, CONTENTS, LS_SYNC, VALUE = 112, 3, 1, 54, 115


def is_number(text):
    """A whole decimal integer (optional '-', digits; "-0" none) in 24 bits."""
    body = text[1:] if text.startswith("-") else text
    if not body or not all("0" <= c <= "9" for c in body):
        return False
    value = -int(body) if text.startswith("-") else int(body)
    if text.startswith("-") and value == 0:
        return False
    return -(1 << 23) <= value < (1 << 23)


def fold(node):
    """An element whose only child is a text node takes its $textat and
    untagged_text; the text node goes."""
    for child in node[2]:
        kids = child[2]
        if len(kids) == 1 and kids[0][0] == 75:
            for name in (TEXTAT, UNTAGGED):
                for n, v in kids[0][1]:
                    if n == name:
                        child[1] = [a for a in child[1] if a[0] != name] + [(n, v)]
            child[2] = []
        else:
            fold(child)


def node_stream(head_children, body_children, text_length):
    """The NODE stream, following the storing steps one by one: fold, widths,
    string table by substring search, measuring pass, real pass, top-level
    nodes, packed index, string table."""
    fold([0, [], body_children])
    tw = 1 if text_length < 127 else 2 if text_length < 32767 else 3 if text_length < 8388607 else 4
    table = bytearray()

    def intern(text):
        entry = text.encode() + b"\0"
        if table.find(entry) < 0:
            table.extend(entry)

    def collect(nodes):
        for node in nodes:
            for name, value in node[1]:
                if name in (CONTENTS, TEXTAT):
                    continue
                if isinstance(name, str):
                    intern(name)
                if name == UNTAGGED or isinstance(value, (int, tuple)):
                    continue
                if not is_number(value):
                    intern(value)
            collect(node[2])

    collect(head_children)
    collect(body_children)
    sw = 1 if len(table) < 255 else 2 if len(table) < 65535 else 3 if len(table) < 16777215 else 4
    where = {}

    def node_bytes(node):
        attrs = [(n, v) for n, v in node[1] if n not in (CONTENTS, TEXTAT)]
        text_number = int(dict((n, v) for n, v in node[1]).get(TEXTAT, "0"))
        out = bytearray([node[0] | (0x80 if node[1] or node[2] else 0)])
        if node[2]:
            out += struct.pack(">I", (0x80000000 if attrs else 0) | where.get(id(node), 0))
        for i, (name, value) in enumerate(attrs):
            more = 0x8000 if i + 1 < len(attrs) else 0
            if name == UNTAGGED:
                out.append((more >> 8) | 0x40 | (UNTAGGED >> 1))
                out += text_number.to_bytes(tw, "big")
                continue
            name_id = 0 if isinstance(name, str) else name
            if isinstance(value, int):
                value_id, extra = value, b""
            elif isinstance(value, tuple):
                value_id, extra = 127, value[1].to_bytes(3, "big")
            elif is_number(value):
                value_id, extra = 127, (int(value) & 0xFFFFFF).to_bytes(3, "big")
            else:
                value_id, extra = 0, table.find(value.encode() + b"\0").to_bytes(sw, "big")
            out += struct.pack(">H", more | 0x4000 | name_id << 7 | value_id)
            if name_id == 0:
                out += table.find(name.encode() + b"\0").to_bytes(sw, "big")
            out += extra
        return bytes(out)

    def sibling_list(nodes):
        n = len(nodes)
        head = bytes([n]) if n < 255 else bytes([255]) + struct.pack("<H", n)
        return head + b"".join(node_bytes(node) for node in nodes)

    def subtrees(nodes, pos, measure, out):
        data = sibling_list(nodes)
        out += data
        pos += len(data)
        for node in nodes:
            if node[2]:
                if measure:
                    where[id(node)] = pos
                pos = subtrees(node[2], pos, measure, out)
        return pos

    def lay_out(measure):
        out = bytearray()
        pos = 56
        if head_children:
            pos = subtrees(head_children, pos, measure, out)
        for top in body_children:
            if top[2]:
                if measure:
                    where[id(top)] = pos
                pos = subtrees(top[2], pos, measure, out)
        return out

    lay_out(True)
    data = lay_out(False)
    offsets = []
    for top in body_children:
        offsets.append(56 + len(data))
        data += node_bytes(top)
    index, starts, counts = packed(offsets, 56, 56 + len(data))
    data += index
    table_at = 56 + len(data)
    header = (u32(len(body_children), table_at) + u32(*starts) + u32(*counts)
              + bytes([1, 1 if head_children else 0, tw, sw]) + bytes(12))
    return header + bytes(data) + bytes(table)


def text(number, content, blank=False):
    attrs = [(65, 123)] if blank else []
    return [75, attrs + [(TEXTAT, str(number)), (UNTAGGED, content)], []]


def node_example():
    """The tree of tests/bookformat/BkHTMLNodeStg_test.cpp (MakeExampleTree),
    stored with a text length of 20,000 in a book of translation 1."""
    head = [[29, [], [
        [41, [(78, 89), (38, "King James Version")], []],
        [71, [], [[75, [(UNTAGGED, "Title")], []]]],
    ]]]
    body = [
        [46, [], [text(5000, "In the beginning")]],
        [46, [(28, "intro"), (119, "100")], [
            text(6000, "a "),
            [3, [], [text(6001, "bold")]],
            [LS_SYNC, [(111, 116), (VALUE, ("verse", 0x010101, "Genesis 1:1"))], []],
            [LS_SYNC, [(111, 116), (VALUE, "Genesis 1:1-3")], []],
            text(6010, " ", blank=True),
        ]],
        [77, [("data-note", "anteater"), ("data-n", "007"), (119, "-1"), ("data-z", "-0")], [
            [32, [("data-note", "eater")], [text(7000, "x")]],
            [32, [("data-note", "ant")], []],
        ]],
        [74, [], [[38, [], []] for _ in range(300)]],
        [30, [], []],
    ]
    return node_stream(head, body, 20000)


# ---- The book reader ---------------------------------------------------------------
# Small books that hold every token kind but references, every optional list
# and concordance pair, word-attribute lists and the prefix-and-suffix list,
# and the text that decoding each section gives under several option sets,
# from a decoder of its own that follows the reading rules step by step (the
# right-to-left text is built by inserting each piece at the front).


def reader_list(words, numbers=(), per_block=1):
    """A word list of texts or bytes with a frequent-word table (-1 for none)."""
    return word_list([w if isinstance(w, bytes) else w.encode() for w in words], per_block,
                     [None if n < 0 else n for n in numbers], 2)


def reader_rows(rows):
    """A concordance of raw rows, two-byte counts and values."""
    return concordance(rows, 0, 2, 2)


def upper_char(c):
    """The system's upper-case form of one character (16-bit table)."""
    o = ord(c)
    if 0x61 <= o <= 0x7A or (0xE0 <= o <= 0xFE and o != 0xF7):
        return chr(o - 0x20)
    if o == 0xDF:
        return "S"
    if o == 0xFF:
        return "\u0178"
    pairs = [(0x0100, 0x0137, 1), (0x0139, 0x0148, 0), (0x014A, 0x0177, 1), (0x0179, 0x017E, 0),
             (0x01FA, 0x01FF, 1), (0x03DA, 0x03EF, 1)]
    for lo, hi, lower_odd in pairs:
        if lo <= o <= hi and o % 2 == lower_odd:
            return chr(o - 1)
    if o == 0x0192:
        return "\u0191"
    accented = {0x03AC: 0x0386, 0x03AD: 0x0388, 0x03AE: 0x0389, 0x03AF: 0x038A,
                0x03CC: 0x038C, 0x03CD: 0x038E, 0x03CE: 0x038F, 0x03C2: 0x03A3}
    if o in accented:
        return chr(accented[o])
    if 0x03B1 <= o <= 0x03CB:
        return chr(o - 0x20)
    return c


def capitalize(word, which, mask=0):
    """which: "first", "all", "hyphens" or "mask". A byte below 0xC0 is one
    character (only a to z change); a whole UTF-8 sequence is one character."""
    out, index, after_hyphen, i = bytearray(), 0, False, 0
    while i < len(word):
        b = word[i]
        n = 1 if b < 0xC0 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4 if b < 0xF8 else 1
        if n > 1 and (i + n > len(word) or any(x & 0xC0 != 0x80 for x in word[i + 1:i + n])):
            n = 1
        char = word[i:i + n]
        wanted = {"first": index == 0, "all": True, "hyphens": index == 0 or after_hyphen,
                  "mask": index < 32 and mask >> (31 - index) & 1}[which]
        if wanted:
            if n == 1 and 0x61 <= b <= 0x7A:
                char = bytes([b - 0x20])
            elif 2 <= n <= 3:
                char = upper_char(char.decode()).encode()
        out += char
        after_hyphen = char == b"-"
        i += n
        index += 1
    return bytes(out)


def escaped(text, drop_zero_width=False):
    text = text.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")
    return text.replace("\u200b".encode(), b"") if drop_zero_width else text


class ReaderBook:
    """What a small book holds, as the decoder below looks it up."""

    def __init__(self, name, version, bible, words, word_numbers, punct, punct_numbers,
                 rows="", attr_lists=(), affixes=None, language=1033):
        self.name, self.version, self.bible = name, version, bible
        self.words = [w.encode() for w in words]
        self.word_numbers = word_numbers
        self.punct = [p.encode() for p in punct]
        self.punct_numbers = punct_numbers
        self.rows = rows
        self.row_names = [r.split("=")[0] for r in rows.split("&") if "=" in r] if rows else []
        self.attr_lists = dict(attr_lists)  # row index -> words, for the pairs that open
        self.affixes = [a.encode() for a in affixes] if affixes is not None else None
        self.language = language
        self.sections = []  # lists of token descriptions
        self.text = b""
        self.offsets = []

    def lay_out(self):
        body = bytearray()
        for tokens in self.sections:
            self.offsets.append(4 + len(body))
            for desc in tokens:
                body += bytes.fromhex(desc[4:]) if desc.startswith("raw ") else encode_token(desc)
        self.text = u32(4 + len(body)) + bytes(body)

    def word(self, rank, number):
        if rank >= 0:
            number = self.word_numbers[rank] if rank < len(self.word_numbers) else -1
        return self.words[number] if 0 <= number < len(self.words) else b""

    def punctuation(self, rank, number):
        if rank >= 0:
            number = self.punct_numbers[rank] if rank < len(self.punct_numbers) else -1
        return self.punct[number] if 0 <= number < len(self.punct) else b""

    def attribute_rows(self):
        # Formats up to 1.33 carry no word attributes.
        major, minor = self.version
        return len(self.row_names) if (major > 1 or minor > 33) and self.row_names else -1


NONE = 0xFFFFFFFF


def decode(book, offset, opts):
    """The decoded text and result of the section text at offset."""
    end = opts.get("end", NONE)
    rtl, show_notes = opts.get("rtl", False), opts.get("notes", True)
    markers, hide_attrs = not opts.get("hide_markers", False), opts.get("hide_attrs", False)
    hidden = opts.get("hidden", [])
    out = b""
    state = {"after": False, "note": False, "lang": False, "pending": set(), "mask": 0}

    def emit(piece):
        nonlocal out
        if state["note"] and not show_notes:
            return
        out = piece + out if rtl else out + piece

    def nums(desc):
        return [int(x) for x in desc.split()[1:] if x.lstrip("-").isdigit()]

    def word_piece(w, spelled):
        p = state["pending"]
        if "first" in p:
            w = capitalize(w, "first")
        elif "all" in p:
            w = capitalize(w, "all")
        elif "hyphens" in p:
            w = capitalize(w, "hyphens")
        elif "mask" in p:
            w = capitalize(w, "mask", state["mask"])
        piece = b" " if state["after"] and not rtl else b""
        if markers and (spelled or not state["note"]):
            piece += b"\x01"
        # Words are HTML: references stay, a '<', '>' or lone '&' is escaped.
        piece += re.sub(rb"&(?!#[0-9]+;|#[xX][0-9a-fA-F]+;|[A-Za-z][A-Za-z0-9]*;)", b"&amp;",
                        w).replace(b"<", b"&lt;").replace(b">", b"&gt;")
        if state["after"] and rtl:
            piece += b" "
        state["after"] = True
        state["pending"] = set()
        emit(piece)

    run = None
    at, data, result = offset, book.text, 0
    while at < end:
        if at >= len(data):
            result = 1 if end == NONE else 0
            break
        got = decode_token(data, at, book.version[0] != 0 and book.version[1] <= 20)
        if got is None:
            result = 1
            break
        desc, size = got
        at += size
        kind, n = desc.split()[0], nums(desc)
        if run is not None and kind not in ("attribute", "attribute-affix"):
            if run:
                emit(run + b"\x03")
            run = None
        if kind in ("frequent", "word"):
            word_piece(book.word(n[0], -1) if kind == "frequent" else book.word(-1, n[0]), False)
        elif kind == "spelled":
            hexes = desc.split()[1]
            word_piece(b"" if hexes == "-" else bytes.fromhex(hexes), True)
        elif kind in ("punct-rank", "punct"):
            text = book.punctuation(n[0], -1) if kind == "punct-rank" else book.punctuation(-1, n[0])
            piece = b" " if n[1] & 2 and out and not out.endswith(b" ") else b""
            piece += escaped(text, hide_attrs)
            if n[1] & 1:
                piece += b" "
            state["after"] = False
            emit(piece)
        elif kind in ("note", "note-right"):
            state["note"] = True
            emit(b"[")
        elif kind == "note-end":
            emit(b"]")
            state["note"] = False
        elif kind == "language":
            if opts.get("lang_tags", False):
                emit(b"</ls_lang>" if state["lang"] else b"<ls_lang value=%d>" % n[0])
                state["lang"] = not state["lang"]
        elif kind in ("hebrew", "greek"):
            if not hide_attrs:
                piece = (b"\x06h" if kind == "hebrew" else b"\x05g") + b"%d" % n[0]
                if 1 <= n[1] <= 26:
                    piece += bytes([0x60 + n[1]])
                emit(piece)
        elif kind in ("attribute", "attribute-affix"):
            if run is None:
                run = b""
            index, value = n[0], n[1]
            if hide_attrs or index in hidden or -1 in hidden or index >= book.attribute_rows():
                continue
            values = book.attr_lists.get(index)
            run += b"\x02%d\x04" % index
            if values is None:
                run += b"[ERROR]"
            elif value < len(values):
                run += values[value].encode()
            affixes = n[2:] if kind == "attribute-affix" else []
            if any(a >= 0 for a in affixes):
                for a in affixes:
                    run += b"\x04"
                    if a >= 0 and book.affixes is not None and a < len(book.affixes):
                        run += book.affixes[a]
        elif kind == "case":
            cls = n[0]
            which = {1: "all", 2: "first", 4: "hyphens", 7: "mask"}.get(cls)
            if which:
                state["pending"].add(which)
            if cls == 7:
                state["mask"] = n[1]
        elif kind == "noblank":
            state["after"] = False
        elif kind == "stop":
            result = 1
            break
        elif kind == "end" and end == NONE:
            break
    if run:
        emit(run + b"\x03")
    return result, out


# The option sets of the expected texts; the C++ test sets the same up by name.
# "end": the end offset is the next section's start, or past the end of the
# text for the last section.
OPTION_SETS = {
    "default": {},
    "plain": {"hide_markers": True, "hide_attrs": True},
    "rtl-lang": {"rtl": True, "lang_tags": True},
    "notes-hidden-end": {"notes": False, "end": "next"},
    "end": {"end": "next"},
    "hidden-row1": {"hidden": [1]},
    "hidden-all": {"hidden": [-1]},
}


def general_book():
    """A book of format 1.35 that is not a Bible, with every part the reader opens."""
    words = ["a", "and", "beginning", "created", "earth", "god", "heaven", "in", "stra\u00dfe",
             "the", "\u00e9lan", "\u03c9\u03bc\u03ad\u03b3\u03b1", "\u0142\u00f3d\u017a",
             "x-ray", "jean-luc-\u00e9mile", "mcdonald", "<tag>", "ab&c", "caf&eacute;"]
    book = ReaderBook("general", (1, 35), False, words, [9, 7, 3, -1, 5], [",", ".", ";", "!",
                      "&", "<>", "a\u200bb", " ", "\u2014"], [0, 1, 3, 7],
                      rows="gloss=1,,,,,,english,,&morph=2&lemma=3,,,,,,greek",
                      attr_lists={0: ["light", "dark"], 1: ["N-NSM", "V-AAI-3S"]},
                      affixes=["pre-", "-suf"])
    book.sections = [
        # Words and punctuation: capitals, blanks, frequent words, numbers.
        ["case 2 0", "frequent 0", "frequent 1", "word 5", "punct-rank 0 1", "word 6",
         "case 1 0", "word 7", "punct 3 2", "noblank", "word 8", "punct-rank 2 3", "frequent 2",
         "end"],
        # Every capitalisation code, pending ones that punctuation leaves.
        ["case 4 0", "word 14", "case 7 2684354560", "word 15", "case 7 4294967295", "word 13",
         "case 1 0", "word 8", "raw E3", "raw E5", "raw E6", "word 0", "raw E9", "word 11",
         "raw EA", "punct-rank 1 1", "word 12", "raw EC", "word 14", "raw EF 40 00 00 00",
         "word 10", "case 1 0", "case 2 0", "word 9", "case 7 1", "case 4 0", "word 13",
         "case 2 0", "spelled C3A9636C6174", "end"],
        # Notes, no-index spans and languages.
        ["word 9", "note-right", "word 0", "spelled 78", "note-end", "word 1", "note",
         "punct 4 3", "word 2", "note-end", "noindex-start", "word 3", "noindex-end",
         "language 13", "word 4", "language 1033", "word 5", "end"],
        # Strong's numbers and runs of attribute values.
        ["word 6", "hebrew 430 3", "greek 2316 1", "hebrew 1 4", "hebrew 16383 0",
         "attribute 0 1", "attribute-affix 1 0 0 1", "attribute-affix 0 0 -1 1",
         "attribute 2 0", "attribute 3 0", "attribute 200 1", "word 7", "attribute 1 1",
         "attribute-affix 1 9 7 -1", "word 8", "attribute 3 0", "attribute 1 0", "greek 8191 4",
         "attribute-affix 0 1 1 0", "end"],
        # Markup in words and punctuation, leads that mean nothing, an end code inside the section.
        ["spelled 613C6226633E", "word 16", "word 17", "word 18", "punct 4 0", "punct 5 1", "punct 6 3",
         "raw C0", "raw C5", "raw C6", "raw C9", "raw CA", "raw D1", "raw DF", "end",
         "word 3", "punct 8 0", "word 4", "end"],
        # Numbers past the lists, then an undefined code.
        ["word 9999", "frequent 40", "frequent 3", "punct 99 1", "punct-rank 9 0", "word 1",
         "raw F8", "word 2", "end"],
        # Blanks before punctuation at the start and after a blank; the text
        # ends without an end code.
        ["punct-rank 0 2", "word 0", "punct-rank 3 3", "punct-rank 2 2", "word 1",
         "raw F3", "word 2", "punct 7 0", "punct-rank 0 2"],
    ]
    return book


def bible_book():
    """A Bible of format 1.27 with stems and phonetic keys the reader leaves out,
    a verse sync, and attribute tokens that its format cannot show."""
    book = ReaderBook("bible", (1, 27), True, ["beginning", "god", "in", "the"], [3], [",", "."],
                      [0, 1], rows="gloss=1")
    book.sections = [
        ["case 2 0", "word 2", "frequent 0", "word 0", "hebrew 7225 0", "attribute 0 0",
         "word 1", "punct-rank 1 1", "end"],
        ["word 3", "greek 2316 0", "raw F9"],
    ]
    return book


def reader_books():
    """The books as containers, and the expected texts "BOOK SECTION SET RESULT HEX"."""
    files, lines = {}, ["# Made by make_golden.py: BOOK SECTION OPTIONS RESULT TEXT (hex, - for",
                        "# none); sections count from 1, OPTIONS name a set of the script."]
    for book in (general_book(), bible_book()):
        book.lay_out()
        major, minor = book.version
        flags = 0x05 if book.bible else 0
        info, _ = gen_info(versions=(1, 50, major, minor), ids=(7, 42, 1, 2),
                           strings=[("Name", "Reader " + book.name), ("Abbreviation", "RDR"),
                                    ("WordAttributes", book.rows)] if book.rows else
                           [("Name", "Reader " + book.name), ("Abbreviation", "RDR")],
                           flags=flags, language=0 if book.language == 1033 else book.language,
                           heb=(0, 0), grk=(0, 0), pages=0, table_versions=(0,) * 7)
        records = [(0, 4)] + [(2 * i, o) for i, o in enumerate(book.offsets)]
        streams = [
            (tag("INFO"), None, info),
            (tag("PUNC"), None, reader_list(book.punct, book.punct_numbers)),
            (tag("SECT"), None, sections(records)),
            (tag("PAGE"), None, page_index([0, 4])),
            (tag("TEXT"), None, book.text),
            (tag("TOFC"), None, toc([("", 1)] + [("Section %d" % (i + 1), 1)
                                               for i in range(len(book.offsets))])),
            (tag("SYNC"), None, verse_sync([(0, 0)] + [(0x010101 + i, 1 + 3 * i)
                                                       for i in range(len(book.offsets))])),
            (tag("WRDS"), None, reader_list(book.words, book.word_numbers, 3)),
            (tag("STEM"), None, reader_list(["begin", "creat"])),
            (tag("STMC"), None, reader_rows([[1], [1, 2]])),
            (tag("PHON"), None, reader_list(["BKN", "KRT"])),
            (tag("PHNC"), None, reader_rows([[1, 2, 3], [2]])),
        ]
        if book.name == "general":
            streams += [
                (tag("VIDX"), None, reader_list(["012B0310012B0310"])),
                (tag("VCON"), None, reader_rows([[2]])),
                (tag("WSYN"), None, reader_list(["love", "word"])),
                (tag("WSCN"), None, reader_rows([[1], [3]])),
                (tag("VSYN"), None, reader_list(["012B0300012B03FE", "012B0400012B04FE",
                                               "012B0500012B05FE"])),
                (tag("VSCN"), None, reader_rows([[1], [2], [3]])),
                (tag("DATE"), None, date_sync((1, 1, 2024), [1, 3])),
                (tag("NODE"), None, node_stream([], [text(book.offsets[0], "The")],
                                                len(book.text))),
                (256, "IMAGES", container([(256, "a.png", b"\x89PNG")])),
                (257, "BIBLEREF", container([(256, "BookNames.csv", b"*** Book Names\n")])),
                (258, "glossWL", reader_list(["light", "dark"])),
                (259, "glossCONC", reader_rows([[4], [4]])),
                (260, "morphWL", reader_list(["N-NSM", "V-AAI-3S"])),
                (261, "morphCONC", reader_rows([[4], [4]])),
                (262, "lemmaWL", reader_list(["phos"])),
                (tag("PXSX"), None, reader_list(["pre-", "-suf"])),
            ]
        files["reader-%s.cvm" % book.name] = container(streams)
        for n, offset in enumerate(book.offsets):
            following = book.offsets[n + 1] if n + 1 < len(book.offsets) else len(book.text) + 100
            for set_name, opts in OPTION_SETS.items():
                opts = dict(opts)
                if opts.get("end") == "next":
                    opts["end"] = following
                result, out = decode(book, offset, opts)
                lines.append("%s %d %s %d %s" % (book.name, n + 1, set_name, result,
                                                 out.hex().upper() if out else "-"))
    files["reader-expected.txt"] = ("\n".join(lines) + "\n").encode()
    return files


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {}

    # A container created and destroyed with no streams.
    files["empty.cvm"] = container([])
    # One stream named "A" holding 3 bytes: 37 bytes in all.
    files["one-stream.cvm"] = container([(256, "A", b"xyz")])

    # The packed index of 5, 300, 7, 70000 behind a 32-byte header that holds
    # the group starts and then the group counts (the test substorage "PIDX").
    data, starts, counts = packed([5, 300, 7, 70000], 32, 32)
    files["packed-index.cvm"] = container([(tag("PIDX"), None, u32(*starts) + u32(*counts) + data)])

    # A book whose "IMAGES" stream is a nested container of two files.
    images = container([(256, "a.png", b"\x89PNG"), (257, "b.png", b"")])
    files["nested.cvm"] = container([(tag("TEXT"), None, b"txt"), (256, "IMAGES", images)])

    files["substorages.cvm"] = container([
        (tag("PAGE"), None, page_index([0, 17, 300])),
        (tag("TEXT"), None, text_stream()),
        (tag("SYNC"), None, verse_sync()),
        (tag("SECT"), None, sections([(0, 4), (0, 4), (2, 130), (2, 210)])),
        (tag("TOFC"), None, toc([("", 1), ("Chapter 1", 2), ("Chapter 2", 2), ("Appendix", 1)])),
        (tag("DATE"), None, date_sync((1, 1, 2024), [1, 3, 8])),
    ])

    stream, read = token_tables()
    files["tokens.txt"] = stream.encode()
    # The same tokens as a book's text, a seed for the container fuzz target.
    tokens = b"".join(bytes.fromhex(line.split(" = ")[1]) for line in stream.splitlines()
                      if not line.startswith("#"))
    files["tokens.cvm"] = container([(tag("TEXT"), None, u32(4 + len(tokens)) + tokens)])
    files["tokens-read.txt"] = read.encode()

    # The general information in the newer layout (1.35: flags at 50) and the
    # older one (1.20: flags at 49); the KeyString values are printed.
    files["info-1.35.cvm"], key135 = info_book(35)
    files["info-1.20.cvm"], key120 = info_book(20)
    print("KeyString 1.35 %s, 1.20 %s" % (key135, key120))

    # Stored HTML nodes: the storage's worked examples in one small tree.
    files["node-example.cvm"] = container([(tag("NODE"), None, node_example())])

    # Word lists and concordances: front coding with every kind of record, a
    # list stored whole, a named list; coded and raw rows, a named concordance
    # of raw rows with 3-byte values and 4-byte counts.
    files["lists.cvm"] = container([
        (tag("WRDS"), None, word_list(LIST_WORDS, 4, [8, None, 0], 2)),
        (tag("PUNC"), None, word_list(PUNC_WORDS, 1, [], 2)),
        (256, "colourWL", word_list(NAMED_WORDS, 2, [2], 4)),
        (tag("CONC"), None, concordance(CONC_ROWS, 1, 2, 2)),
        (257, "colourCONC", concordance(NAMED_ROWS, 0, 3, 4)),
    ])

    # Books for the reader and the texts each section decodes to.
    files.update(reader_books())

    for name, content in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
