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

    for name, content in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
