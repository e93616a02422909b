#!/usr/bin/env python3
"""Writes the golden book-container files of tests/bookformat from the file
format's worked examples, with an encoder of its own (struct), independent of
the C++ code. Run from anywhere: python3 make_golden.py [OUTPUT_DIR]."""
import os
import struct
import sys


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


def verse_sync():
    """Key width 3, data width 2: a zero record, then Genesis 1:1-3 with data 10, 20, 30."""
    records = [(0, 0), (0x010101, 10), (0x010102, 20), (0x010103, 30)]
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

    for name, content in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
