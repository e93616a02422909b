#!/usr/bin/env python3
"""Writes the small image fixtures of tests/html/PlatformImageInfo_test.cpp into
tests/data/images/: PNG (grey and RGB), GIF87a and GIF89a, BMP with the core, 40-byte and
124-byte headers in both row orders, and JPEG (baseline, progressive,
arithmetic-coded, and one whose EXIF block carries a thumbnail of another size
ahead of the main frame). Python's standard library writes every format but
JPEG, which comes from cjpeg (Debian's libjpeg-turbo-progs). Every image has its
own odd size so a reader that finds the wrong header is caught; the tests take
the expected sizes from Debian's `file`.

Usage: scripts/make-image-fixtures.py [OUTPUT DIR]
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "images")


def pixel(x, y):
    return ((x * 7) ^ (y * 13)) & 0xFF


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def png(width, height, colour=0):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    # 8 bits a sample, grey (colour type 0) or RGB (2).
    samples = 3 if colour == 2 else 1
    rows = b"".join(b"\0" + bytes(pixel(x + s, y) for x in range(width) for s in range(samples))
                    for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def gif(version, width, height):
    # Four grey levels; LZW with 2-bit minimum code size, a clear code after
    # every two pixels so every code stays three bits wide.
    palette = b"".join(bytes([v, v, v]) for v in (0, 85, 170, 255))
    codes = []
    pixels = [pixel(x, y) >> 6 for y in range(height) for x in range(width)]
    for i in range(0, len(pixels), 2):
        codes.append(4)
        codes.extend(pixels[i:i + 2])
    codes.append(5)
    bits, nbits, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 3
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255])
                      for i in range(0, len(data), 255)) + b"\0"
    screen = struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks
    extension = b""
    if version == b"89a":
        extension = b"!\xf9\x04\x00\x00\x00\x00\x00"  # graphic control block
    return b"GIF" + version + screen + palette + extension + image + b";"


def bmp(header_size, width, height, top_down):
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        row = bytes(v for x in range(width) for v in (pixel(x, y), 0x40, 0x80))
        rows.append(row + b"\0" * (row_bytes - len(row)))
    if not top_down:
        rows.reverse()
    pixels = b"".join(rows)
    h = -height if top_down else height
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, 24)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, h, 1, 24, 0, len(pixels),
                           2835, 2835, 0, 0)
        info += b"\0" * (header_size - len(info))
        if header_size >= 124:
            # sRGB colour space, perceptual intent, no profile.
            info = info[:56] + b"BGRs" + info[60:108] + struct.pack("<I", 4) + info[112:]
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels


def ppm(width, height):
    return (b"P6\n%d %d\n255\n" % (width, height) +
            bytes(v for y in range(height) for x in range(width)
                  for v in (pixel(x, y), (x * 3) & 0xFF, (y * 5) & 0xFF)))


def cjpeg(width, height, *options):
    with tempfile.NamedTemporaryFile(suffix=".ppm") as source:
        source.write(ppm(width, height))
        source.flush()
        return subprocess.run(["cjpeg", "-quality", "50", *options, source.name],
                              check=True, capture_output=True).stdout


def exif_with_thumbnail(main, thumbnail):
    # A little-endian TIFF block: IFD0 with no entries, IFD1 pointing at the
    # thumbnail, which follows the directory.
    ifd1 = 8 + 6
    entries = [(0x0201, 4, 1, 0), (0x0202, 4, 1, len(thumbnail))]
    data_at = ifd1 + 2 + 12 * len(entries) + 4
    entries[0] = (0x0201, 4, 1, data_at)
    tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<HI", 0, ifd1)
    tiff += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        tiff += struct.pack("<HHII", tag, kind, count, value)
    tiff += struct.pack("<I", 0) + thumbnail
    body = b"Exif\0\0" + tiff
    app1 = b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body
    # The thumbnail block goes right after the start of image, before JFIF's.
    return main[:2] + app1 + main[2:]


def main():
    os.makedirs(OUT, exist_ok=True)
    write("grey.png", png(37, 21))
    write("rgb.png", png(41, 3, colour=2))
    write("old.gif", gif(b"87a", 29, 11))
    write("new.gif", gif(b"89a", 300, 2))
    write("core.bmp", bmp(12, 13, 7, False))
    write("info.bmp", bmp(40, 17, 9, False))
    write("info-topdown.bmp", bmp(40, 19, 5, True))
    write("v5.bmp", bmp(124, 23, 6, False))
    write("v5-topdown.bmp", bmp(124, 5, 31, True))
    write("baseline.jpg", cjpeg(45, 27, "-baseline"))
    write("progressive.jpg", cjpeg(27, 45, "-progressive"))
    write("arithmetic.jpg", cjpeg(33, 17, "-arithmetic"))
    write("exif-thumbnail.jpg", exif_with_thumbnail(cjpeg(64, 48), cjpeg(8, 6)))


if __name__ == "__main__":
    main()
