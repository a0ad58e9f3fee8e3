#!/usr/bin/env python3
"""Draws the built-in 152 x 112, 16-colour picture (a film frame over a night stage)."""
import struct, sys, math

W, H = 152, 112
# 16 colours, as (r, g, b)
PAL = [(0,0,0),(128,0,0),(0,128,0),(128,128,0),(0,0,128),(128,0,128),(0,128,128),(192,192,192),
       (128,128,128),(255,0,0),(0,255,0),(255,255,0),(0,0,255),(255,0,255),(0,255,255),(255,255,255)]
px = [[4]*W for _ in range(H)]  # rows top-down, navy background
for y in range(H):
    for x in range(W):
        # vertical gradient bands
        px[y][x] = 4 if y < 70 else 12 if y < 78 else 6
# film strip borders with sprocket holes
for y in list(range(0, 10)) + list(range(H-10, H)):
    for x in range(W):
        px[y][x] = 0
        if (x % 12) in (3,4,5,6) and (y % 10) in (3,4,5,6):
            px[y][x] = 7
# a star field
import random
r = random.Random(102)
for _ in range(60):
    x, y = r.randrange(W), r.randrange(12, 68)
    px[y][x] = 15 if r.random() < 0.5 else 11
# a yellow sun-like actor and a magenta one
def disc(cx, cy, rad, c):
    for y in range(H):
        for x in range(W):
            if (x-cx)**2 + (y-cy)**2 <= rad*rad:
                px[y][x] = c
disc(45, 50, 14, 11); disc(45, 50, 8, 9)
disc(108, 62, 10, 13); disc(104, 59, 3, 15)
# ground stripes
for y in range(80, H-10):
    for x in range(W):
        if (x + y) % 16 < 3: px[y][x] = 2
stride = ((W * 4 + 31) // 32) * 4
rows = b''
for y in range(H-1, -1, -1):
    row = bytearray(stride)
    for x in range(0, W, 2):
        row[x//2] = (px[y][x] << 4) | px[y][x+1]
    rows += bytes(row)
table = b''.join(struct.pack('BBBB', b, g, r_, 0) for (r_, g, b) in PAL)
off = 14 + 40 + len(table)
hdr = struct.pack('<2sIHHI', b'BM', off + len(rows), 0, 0, off)
info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 4, 0, len(rows), 0, 0, 16, 0)
open(sys.argv[1], 'wb').write(hdr + info + table + rows)
