#!/usr/bin/env python3
"""Prints the stored HTML trees of a book's NODE stream, decoded here from the
byte layout alone, independently of the C++ reader, in the form the C++ test
prints the trees LoadTopLevelNode gives (BkHTMLNodeStg_test.cpp, PrintTree):

    head                       (when the head is stored)
    top N                      (for each top-level node)
    <two blanks per level>TAG ATTR ATTR ...

An attribute is NAME=VALUE: a known name as n<id>, a name from the string
table as <text>; a known value as v<id>, a text or a number as <text> (the
number in decimal); the untagged_text form as n3=<text number> (it reads back
as $textat); an ls_sync value stored as a number with a verse byte and a name
number as verse:<name number>.<chapter>.<verse>. In texts a backslash and a
line feed are written as \\\\ and \\n.

Usage: node_decode.py BOOK.cvm"""
import struct
import sys


def streams(data):
    """The container's streams by id: the header chain from offset 16."""
    out = {}
    at = struct.unpack_from("<I", data, 12)[0]
    while at:
        sid, start, size, nxt = struct.unpack_from("<4I", data, at)
        out[sid] = data[start:start + size]
        at = nxt
    return out


def quoted(text):
    return "<" + text.replace("\\", "\\\\").replace("\n", "\\n") + ">"


class Reader:
    def __init__(self, stream):
        self.s = stream
        (self.count, self.table_at) = struct.unpack_from("<II", stream, 0)
        self.starts = struct.unpack_from("<4I", stream, 8)
        self.counts = struct.unpack_from("<4I", stream, 24)
        self.head = stream[41]
        self.tw = stream[42] or 3
        self.sw = stream[43] or 3

    def big(self, at, width):
        return int.from_bytes(self.s[at:at + width], "big"), at + width

    def string(self, offset):
        at = self.table_at + offset
        end = self.s.index(b"\0", at)
        return self.s[at:end].decode("utf-8", "surrogateescape")

    def top_offset(self, i):
        for w in range(4):
            if i < self.counts[w]:
                at = self.starts[w] + i * (w + 1)
                return int.from_bytes(self.s[at:at + w + 1], "little")
            i -= self.counts[w]
        raise ValueError("no such top-level node")

    def node(self, at):
        """(tag, attributes, child list offset or None, next offset)."""
        kind = self.s[at]
        at += 1
        tag, attrs, children = kind & 0x7F, [], None
        if not kind & 0x80:
            return tag, attrs, children, at
        more = True
        if not self.s[at] & 0x40:
            field, at = self.big(at, 4)
            children, more = field & 0x3FFFFFFF, bool(field & 0x80000000)
        while more:
            word = struct.unpack_from(">H", self.s, at)[0]
            assert word & 0x4000
            more = bool(word & 0x8000)
            name = (word >> 7) & 0x7F
            if name == 112:
                number, at = self.big(at + 1, self.tw)
                attrs.append(("n3", quoted(str(number))))
                continue
            at += 2
            value = word & 0x7F
            if name == 0:
                offset, at = self.big(at, self.sw)
                name_text = quoted(self.string(offset))
            else:
                name_text = "n%d" % name
            if value == 0:
                offset, at = self.big(at, self.sw)
                value_text = quoted(self.string(offset))
            elif value == 127:
                raw, at = self.big(at, 3)
                number = raw - (1 << 24) if raw & 0x800000 else raw
                if tag == 54 and name == 115 and raw & 0xFF and raw >> 16:
                    value_text = "verse:%d.%d.%d" % (raw >> 16, (raw >> 8) & 0xFF, raw & 0xFF)
                else:
                    value_text = quoted(str(number))
            else:
                value_text = "v%d" % value
            attrs.append((name_text, value_text))
        return tag, attrs, children, at

    def sibling_list(self, at):
        """[(tag, attributes, child list offset)] of the list at at."""
        count = self.s[at]
        at += 1
        if count == 255:
            count = struct.unpack_from("<H", self.s, at)[0]
            at += 2
        nodes = []
        for _ in range(count):
            tag, attrs, children, at = self.node(at)
            nodes.append((tag, attrs, children))
        return nodes

    def print_tree(self, tag, attrs, children, depth, out):
        out.append("  " * depth + " ".join([str(tag)] + ["%s=%s" % a for a in attrs]))
        if children is not None:
            for child in self.sibling_list(children):
                self.print_tree(*child, depth + 1, out)


def main():
    data = open(sys.argv[1], "rb").read()
    reader = Reader(streams(data)[struct.unpack("<I", b"NODE")[0]])
    out = []
    if reader.head:
        out.append("head")
        for node in reader.sibling_list(56):
            reader.print_tree(*node, 0, out)
    for i in range(reader.count):
        out.append("top %d" % i)
        tag, attrs, children, _ = reader.node(reader.top_offset(i))
        reader.print_tree(tag, attrs, children, 0, out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    main()
