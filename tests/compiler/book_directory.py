#!/usr/bin/env python3
"""Prints the file directory of a book the way the build log shows it, read
with nothing but the container's layout: a chain of 16-byte little-endian
headers {id, data start, data size, next header} from offset 0, a named
stream's name (with its NUL) between its header and its data."""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    lines = ["Book File Directory", "-- ID --+- Start -+- Size -+-- Name --"]
    offset = 0
    while True:
        ident, start, size, following = struct.unpack_from("<4I", data, offset)
        if ident != 0 and start > offset + 16:
            name = data[offset + 16:start].split(b"\0")[0]
        else:
            name = struct.pack("<I", ident).split(b"\0")[0]
        lines.append("%08X %08X  %08X %s" % (ident, start, size, name.decode("latin-1")))
        if following == 0:
            break
        offset = following
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
