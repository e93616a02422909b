#!/usr/bin/env python3
"""A second, independent model of the build's tokenizer (no references, no
file), written from its rules: reads running texts separated by NUL bytes
and writes every token of each, one a line, then "END" after each text:

    kind <TAB> class <TAB> mask <TAB> blank flags <TAB> text

Kinds: 1 word, 2 punctuation, 3 ls_attr text, 4 unrecognised byte. A word's
text is lower-cased; class and mask are -1 and 0 for other kinds, blank flags
-1 for other kinds than punctuation. In the text every byte below 0x20, 0x7F
and the backslash are written as \\xNN.

    tokenizer_model.py LANGUAGE_ID < texts > tokens

Character classes, case forms and entity names come from the engine's
published tables (HTML 4.01's entities are Python's html.entities), the
canonical decompositions and combining classes from Python's unicodedata.
"""
import html.entities
import sys
import unicodedata

# ---- character classes --------------------------------------------------------------

def latin1_punct(c):
    return (0x21 <= c <= 0x2F or 0x3A <= c <= 0x40 or 0x5B <= c <= 0x60 or 0x7B <= c <= 0x7E
            or (0xA0 <= c <= 0xBF and c != 0xAD) or c in (0xD7, 0xF7))


def is_punct(u):
    if u < 0x100:
        return latin1_punct(u)
    return (u in (0x0374, 0x0375, 0x037A, 0x037E, 0x0384, 0x0385, 0x0387, 0x03D7, 0x03F0, 0x03F1,
                  0x03F2, 0x05BE, 0x05C0, 0x05C3, 0x05F3, 0x05F4)
            or 0x2000 <= u <= 0x20CF or (0x2100 <= u <= 0x27FF and u != 0x25CC))


def is_control(u):
    return u <= 8 or 10 <= u <= 31 or 127 <= u <= 159 or u == 173


GREEK_ACCENTED_UPPER = {0x386: 0x3AC, 0x388: 0x3AD, 0x389: 0x3AE, 0x38A: 0x3AF, 0x38C: 0x3CC,
                        0x38E: 0x3CD, 0x38F: 0x3CE}
GREEK_ACCENTED_LOWER = {v: k for k, v in GREEK_ACCENTED_UPPER.items()}


def pair(u, even_upper):
    """(upper, lower) of a member of a case pair."""
    upper_member = (u % 2 == 0) == even_upper
    return (u, u + 1) if upper_member else (u - 1, u)


def forms(u):
    """(upper, lower) case forms, (0, 0) for digits and punctuation, None when
    the unit is not classified."""
    if 0x41 <= u <= 0x5A or (0xC0 <= u <= 0xDE and u != 0xD7):
        return (u, u + 0x20)
    if 0x61 <= u <= 0x7A or (0xE0 <= u <= 0xFE and u != 0xF7):
        return (u - 0x20, u)
    if u == 0xDF:
        return (0x53, u)
    if u == 0xFF:
        return (0x178, u)
    if 0x30 <= u <= 0x39 or is_punct(u):
        return (0, 0)
    if 0x100 <= u <= 0x137:
        return pair(u, True)
    if u in (0x138, 0x149, 0x17F):
        return (u, u)
    if 0x139 <= u <= 0x148:
        return pair(u, False)
    if 0x14A <= u <= 0x177:
        return pair(u, True)
    if u == 0x178:
        return (u, 0xFF)
    if 0x179 <= u <= 0x17E:
        return pair(u, False)
    if u == 0x192:
        return (0x191, u)
    if 0x1FA <= u <= 0x1FF:
        return pair(u, True)
    if (0x2B0 <= u <= 0x2EE or 0x5D0 <= u <= 0x5EA or 0x5F0 <= u <= 0x5F2 or u in (0x3F3, 0x25CC)
            or u == 0x390 or u == 0x3B0 or 0x3D0 <= u <= 0x3D6):
        return (u, u)
    if u in GREEK_ACCENTED_UPPER:
        return (u, GREEK_ACCENTED_UPPER[u])
    if u in GREEK_ACCENTED_LOWER:
        return (GREEK_ACCENTED_LOWER[u], u)
    if 0x391 <= u <= 0x3AB and u != 0x3A2:
        return (u, u + 0x20)
    if 0x3B1 <= u <= 0x3CB:
        return (0x3A3 if u == 0x3C2 else u - 0x20, u)
    if 0x3DA <= u <= 0x3EF:
        return pair(u, True)
    return None


def lower(u):
    f = forms(u)
    return f[1] if f and f[1] else u


def upper(u):
    f = forms(u)
    return f[0] if f and f[0] else u


def is_upper(u):
    f = forms(u)
    return f is not None and u == f[0]


def combining(u):
    return unicodedata.combining(chr(u)) if u < 0xD800 or u > 0xDFFF else 0


def is_alpha(u):
    f = forms(u)
    return (f is not None and (u == f[0] or u == f[1])) or combining(u) != 0


# ---- text ---------------------------------------------------------------------------

def decode_at(b, i, end):
    """One lenient UTF-8 sequence of b[i:end]: (code point, bytes)."""
    lead = b[i]
    if lead < 0xC0 or lead >= 0xF8:
        return lead, 1
    n = 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
    if i + n > end or any(b[i + k] & 0xC0 != 0x80 for k in range(1, n)):
        return lead, 1
    v = lead & (0x1F if n == 2 else 0x0F if n == 3 else 0x07)
    for k in range(1, n):
        v = v << 6 | (b[i + k] & 0x3F)
    return v, n


def units_of(b):
    """The UTF-16 units of lenient UTF-8 bytes."""
    out = []
    i = 0
    while i < len(b):
        v, n = decode_at(b, i, len(b))
        i += n
        if 0x10000 <= v <= 0x10FFFF:
            v -= 0x10000
            out += [0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)]
        else:
            out.append(0xFFFD if v > 0x10FFFF else v)
    return out


def utf8_of(units):
    out = bytearray()
    i = 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u < 0xDC00 and i + 1 < len(units) and 0xDC00 <= units[i + 1] < 0xE000:
            out += chr(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)).encode()
            i += 2
            continue
        out += chr(u).encode("utf-8", "surrogatepass")
        i += 1
    return bytes(out)


ENTITIES = dict(html.entities.name2codepoint)
ENTITIES["apos"] = 39


def entity_value(name):
    """The code point of a whole reference name, 0 when unknown."""
    if not name or any(c > 0x7F for c in name):
        return 0
    s = name.decode("ascii")
    if s[0] == "#":
        hexadecimal = len(s) > 1 and s[1] in "xX"
        digits = s[2:] if hexadecimal else s[1:]
        allowed = "0123456789abcdefABCDEF" if hexadecimal else "0123456789"
        if not digits or any(c not in allowed for c in digits):
            return 0
        v = int(digits, 16 if hexadecimal else 10)
        return v if 0 < v <= 0x10FFFF else 0
    return ENTITIES.get(s, 0)


def char_at(b, i, end):
    """(character, bytes) at b[i]: a known entity reference with its ';' at
    most 32 bytes after the '&', else one lenient UTF-8 sequence; (0, 0) at
    the end."""
    if i >= end:
        return 0, 0
    if b[i] == 0x26:
        s = b.find(b";", i + 1, min(end, i + 33))
        if s > i + 1:
            v = entity_value(b[i + 1:s])
            if v:
                return v, s - i + 1
    return decode_at(b, i, end)


def first_unit(c):
    """The first UTF-16 unit of a character, which classifies it."""
    return 0xD800 + ((c - 0x10000) >> 10) if 0x10000 <= c <= 0x10FFFF else (0xFFFD if c > 0x10FFFF else c)


# ---- capitalisation -----------------------------------------------------------------

def caps_class(units):
    if not units:
        return 0, 0
    lo = [lower(u) for u in units]
    if units == lo:
        return 0, 0
    first = [upper(lo[0])] + lo[1:]
    if units == first:
        return 2, 0
    if units == [upper(u) for u in units]:
        return 1, 0
    hyph = [upper(lo[i]) if i == 0 or lo[i - 1] == 0x2D else lo[i] for i in range(len(lo))]
    if units == hyph:
        return 4, 0
    mask = 0
    for i, u in enumerate(units):
        if is_upper(u):
            if i >= 32:
                return 7, -1
            mask |= 1 << (31 - i)
    return 7, mask - (1 << 32) if mask >= 1 << 31 else mask


# ---- decomposition ------------------------------------------------------------------

def decompose_unit(u):
    if u < 256 or 0xD800 <= u <= 0xDFFF:
        return [u]
    d = unicodedata.decomposition(chr(u))
    if not d or d.startswith("<"):
        return [u]
    parts = [int(x, 16) for x in d.split()]
    if any(p > 0xFFFF for p in parts):
        return [u]
    return decompose_unit(parts[0]) + parts[1:]


def decompose_and_reorder(units):
    out = []
    for u in units:
        out += decompose_unit(u)
    i = 0
    while i < len(out):
        if combining(out[i]) == 0:
            i += 1
            continue
        j = i
        while j < len(out) and combining(out[j]) != 0:
            j += 1
        out[i:j] = sorted(out[i:j], key=combining)
        i = j
    return out


# ---- the tokenizer ------------------------------------------------------------------

def word_end(b, start, end, language):
    english = language == 1033
    i = start
    first = prev = 0
    prev_start = start
    apostrophe = False
    split = -1
    while i < end:
        c, n = char_at(b, i, end)
        u = first_unit(c)
        char_start = i
        if u == 0x20:
            nc, m = char_at(b, i + n, end)
            ends = not (m and nc == 0x301)
            if not ends:
                char_start, c, u, n = i + n, nc, nc, n + m
        elif u == 0x27:
            nc, m = char_at(b, i + n, end)
            ends = not (english and i > start and not apostrophe and m and is_alpha(first_unit(nc)))
            apostrophe = apostrophe or not ends
        elif u == 0x2C:
            ends = True
            if i > start and 0x30 <= first <= 0x39 and 0x30 <= prev <= 0x39:
                j, ok = i + n, True
                for _ in range(3):
                    d, m = char_at(b, j, end)
                    if not m or not 0x30 <= d <= 0x39:
                        ok = False
                        break
                    j += m
                ends = not ok
        elif u == 0x2D:
            ends = True
            nc, m = char_at(b, i + n, end)
            if english and i > start and is_alpha(first_unit(prev)) and m and is_alpha(first_unit(nc)):
                part = units_of(b[start:i - 1])
                cls = caps_class(part)[0]
                if cls != 7 or len(part) < 32:
                    ends = False
                    split = i
                else:
                    return split if split >= 0 and len(part) > 32 else i
        else:
            ends = u == 0x09 or is_punct(u) or is_control(u)
        if ends:
            break
        if i == start:
            first = c
        prev, prev_start = c, char_start
        i += n
    if i > start and split >= 0:
        whole = units_of(b[start:i])
        if caps_class(whole)[0] == 7 and len(whole) > 32:
            return split
    return i


def punct_end(b, i, end):
    while i < end:
        c, n = decode_at(b, i, end)
        if c > 0xFFFF or not is_punct(c):
            break
        i += n
    return i


CASED = {10, 535, 551, 1033}


def tokens(b, language):
    out = []
    i, end = 0, len(b)
    # Punctuation with no blank after it, then only ls_attr texts: the blank
    # that comes next is a blank token, whatever follows it.
    bare_punct = False
    while True:
        pending = False
        while i < end and b[i] in (0x20, 0x09):
            i += 1
            pending = True
        if i >= end:
            if pending:
                out.append((2, -1, 0, 0, b" "))
            return out
        if pending and bare_punct:
            out.append((2, -1, 0, 0, b" "))
            bare_punct = False
            continue
        kept, bare_punct = bare_punct, False
        e = word_end(b, i, end, language)
        if e > i:
            word = decompose_and_reorder(units_of(b[i:e]))
            i = e
            if language in CASED or language & 0xFC00 == 0x8000:
                cls, mask = caps_class(word)
                out.append((1, cls, mask if cls == 7 else 0, -1, utf8_of([lower(u) for u in word])))
            else:
                out.append((1, 0, 0, -1, utf8_of(word)))
            continue
        if b[i] == 1:
            close = b.find(b"\x01", i + 1)
            if close >= 0:
                out.append((3, -1, 0, -1, b[i + 1:close]))
                i = close + 1
                bare_punct = kept
            else:
                out.append((4, -1, 0, -1, b[i + 1:]))
                i = end
            continue
        e = punct_end(b, i, end)
        if e > i:
            run = b[i:e]
            i = e
            follows = i < end and b[i] in (0x20, 0x09)
            if follows:
                i += 1
            out.append((2, -1, 0, (1 if follows else 0) | (2 if pending else 0), run))
            bare_punct = not follows
            continue
        out.append((4, -1, 0, -1, b[i:i + 1]))
        i += 1


def escape(t):
    return b"".join(b"\\x%02X" % c if c < 0x20 or c in (0x5C, 0x7F) else bytes([c]) for c in t)


def main():
    language = int(sys.argv[1])
    data = sys.stdin.buffer.read()
    out = sys.stdout.buffer
    texts = data.split(b"\x00")
    if texts and texts[-1] == b"":
        texts.pop()
    for text in texts:
        for kind, cls, mask, blanks, t in tokens(text, language):
            out.write(b"%d\t%d\t%d\t%d\t" % (kind, cls, mask, blanks) + escape(t) + b"\n")
        out.write(b"END\n")


if __name__ == "__main__":
    main()
