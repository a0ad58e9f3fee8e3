#!/usr/bin/env python3
"""Prints the SHA-256 of the pixels of PNG files (width, height, colour type, palette and the
unfiltered rows), so that a change in compression alone never changes the hash."""
import hashlib
import struct
import sys
import zlib


def unfilter(data, width, height, bpp, stride):
    out = bytearray()
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = data[pos]
        row = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += row
        prev = row
    return bytes(out)


def read_png(path):
    """Width, height, colour type, palette and the unfiltered rows of an 8-bit PNG."""
    with open(path, 'rb') as f:
        blob = f.read()
    if blob[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG')
    pos, idat, palette, header = 8, b'', b'', None
    while pos < len(blob):
        length, kind = struct.unpack('>I4s', blob[pos:pos + 8])
        body = blob[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat += body
    width, height, bits, colour, _, _, interlace = header
    if bits != 8 or interlace:
        raise SystemExit(f'{path}: only 8-bit, non-interlaced PNGs are read')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    rows = unfilter(zlib.decompress(idat), width, height, channels, width * channels)
    return width, height, colour, palette, rows


def pixel_hash(path):
    width, height, colour, palette, rows = read_png(path)
    h = hashlib.sha256()
    h.update(struct.pack('>IIB', width, height, colour))
    h.update(palette)
    h.update(rows)
    return h.hexdigest()


if __name__ == '__main__':
    for p in sys.argv[1:]:
        print(pixel_hash(p), p)
