#!/usr/bin/env python3
"""Draws the sample movies' pictures and writes their sounds, for `vev make`.

usage: generate.py OUTDIR

Everything is computed from code (no randomness), so every build makes the same files:
  OUTDIR/assets/*.bmp   actor frames, backdrops and preview pictures (1, 4, 8 and 24 bits)
  OUTDIR/assets/*.wav   a short background tune and three effect waves (8-bit mono PCM)
  OUTDIR/assets/*.mid   a short background tune (standard MIDI file, format 0)
"""
import math
import os
import struct
import sys


# ---------------------------------------------------------------- BMP writing
def bmp(path, width, height, pixel, bits=24, palette=None):
    """pixel(x, y) gives (r, g, b) at 24 bits or a palette index otherwise; y = 0 is the top."""
    if bits == 24:
        stride = (3 * width + 3) // 4 * 4
        table = b""
    else:
        stride = (width * bits + 31) // 32 * 4
        table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    rows = []
    for row in range(height):
        y = height - 1 - row  # bottom-up
        out = bytearray()
        if bits == 24:
            for x in range(width):
                r, g, b = pixel(x, y)
                out += bytes((b, g, r))
        else:
            acc, n = 0, 0
            for x in range(width):
                acc = (acc << bits) | pixel(x, y)
                n += bits
                if n == 8:
                    out.append(acc)
                    acc, n = 0, 0
            if n:
                out.append(acc << (8 - n))
        out += bytes(stride - len(out))
        rows.append(bytes(out))
    pixels = b"".join(rows)
    colours = len(palette) if palette else 0
    off = 54 + len(table)
    header = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       colours if colours < 256 else 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + table + pixels)


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


# ---------------------------------------------------------------- the cast
def bird_frame(k):
    """A bird on a magenta key (keyed out with tolerance), wings at four heights."""
    lift = [-12, -5, 4, -5][k]

    def px(x, y):
        # the wing: a band from the shoulder that rises and falls with the frame
        if 12 <= x <= 30:
            t = 1 - abs(x - 21) / 9.0
            centre = 16 + lift * t
            if abs(y - centre) <= 2.5:
                return (120, 170, 240)
        if inside_ellipse(x, y, 22, 18, 15, 8):
            return (40, 70, 160)
        if inside_ellipse(x, y, 37, 13, 6, 5):
            return (255, 255, 255) if inside_ellipse(x, y, 39, 12, 1.5, 1.5) else (40, 70, 160)
        if 42 <= x <= 47 and 12 <= y <= 15:
            return (250, 170, 20)
        if 2 <= x <= 8 and abs(y - 18) <= (8 - x) * 0.7 + 1:
            return (30, 50, 120)
        # a key that varies a little, so that only the tolerance removes it all
        return (250 + (x % 3), (y % 4), 250 + (y % 5))

    return px


def fish_frame(k):
    """A fish on a green key; the tail swings."""
    swing = [-4, 0, 4][k]

    def px(x, y):
        if inside_ellipse(x, y, 36, 16, 20, 10):
            stripe = (x // 6) % 2
            return (240, 120 + 60 * stripe, 30)
        if 4 <= x <= 16 and abs(y - 16 - swing * (16 - x) / 12.0) <= (16 - x) * 0.8:
            return (230, 90, 20)
        if inside_ellipse(x, y, 48, 13, 2, 2):
            return (0, 0, 0)
        return ((x * 3) % 12, 250 - (y % 6), (x + y) % 10)

    return px


STAR_PALETTE = [(255, 255, 255)] + [(255, 200 + i * 6, 40 + i * 20) for i in range(8)] + [(0, 0, 0)] * 247


def star_pixel(x, y):
    """An eight-point star in an 8-bit picture; index 0 (white) is the background."""
    dx, dy = x - 15.5, y - 15.5
    r = math.hypot(dx, dy)
    a = math.atan2(dy, dx)
    edge = 9 + 6 * abs(math.cos(4 * a))
    if r <= edge:
        return 1 + min(7, int(r))
    return 0


BALL_PALETTE = [(255, 255, 255), (200, 30, 30), (240, 90, 90), (120, 10, 10)] + [(0, 0, 0)] * 12


def ball_pixel(x, y):
    """A 4-bit ball: white outside, shaded red inside."""
    if not inside_ellipse(x, y, 11.5, 11.5, 11, 11):
        return 0
    if inside_ellipse(x, y, 8, 8, 3, 3):
        return 2
    if x + y > 28:
        return 3
    return 1


def spark_frame(k):
    def px(x, y):
        d = abs(x - 7.5) + abs(y - 7.5)
        if d <= (3 + 3 * k):
            return (255, 250, 120 + 60 * k) if d > 2 else (255, 255, 250)
        return (255, 255, 255)

    return px


MONO = [(255, 255, 255), (30, 30, 90)]


def leaf_pixel(x, y):
    """A 1-bit leaf: dark where the leaf is, white around it."""
    return 1 if inside_ellipse(x, y, 10, 6, 9, 5) and not (abs(y - 6) < 1 and x > 2) else 0


# ---------------------------------------------------------------- pictures
def backdrop_sky(x, y):
    return (40 + y // 3, 90 + y // 3, 160 + y // 4) if y < 180 else (30 + (x // 8) % 2 * 10, 120, 40)


def backdrop_sea(x, y):
    wave = int(8 * math.sin(x / 10.0 + y / 7.0))
    return (10, 60 + y // 4 + wave, 120 + y // 3)


def preview_pixel(x, y):
    return (200 - y, 80 + x // 2, 120) if (x // 19 + y // 14) % 2 else (250, 230, 140)


# ---------------------------------------------------------------- sound
def wav(path, seconds, tone):
    rate = 11025
    n = int(rate * seconds)
    data = bytes(int(128 + 100 * tone(i / rate)) & 0xFF for i in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def melody(notes, step):
    def tone(t):
        i = int(t / step)
        f = notes[i % len(notes)]
        fade = 1.0 - (t % step) / step
        return 0.6 * fade * math.sin(2 * math.pi * f * t)

    return tone


def midi(path, notes, ticks=240):
    def vlq(v):
        out = [v & 0x7F]
        v >>= 7
        while v:
            out.insert(0, 0x80 | (v & 0x7F))
            v >>= 7
        return bytes(out)

    track = bytearray()
    track += b"\x00\xff\x51\x03" + (500000).to_bytes(3, "big")  # 120 beats a minute
    track += b"\x00\xc0\x0b"  # vibraphone
    for note in notes:
        track += vlq(0) + bytes((0x90, note, 100))
        track += vlq(ticks) + bytes((0x80, note, 0))
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.join(sys.argv[1], "assets")
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    for k in range(4):
        bmp(p("bird%d.bmp" % (k + 1)), 48, 32, bird_frame(k))
    for k in range(3):
        bmp(p("fish%d.bmp" % (k + 1)), 64, 32, fish_frame(k))
    for k in range(2):
        bmp(p("spark%d.bmp" % (k + 1)), 16, 16, spark_frame(k))
    bmp(p("star.bmp"), 32, 32, star_pixel, bits=8, palette=STAR_PALETTE)
    bmp(p("ball.bmp"), 24, 24, ball_pixel, bits=4, palette=BALL_PALETTE)
    bmp(p("leaf.bmp"), 20, 12, leaf_pixel, bits=1, palette=MONO)
    bmp(p("sky.bmp"), 320, 240, backdrop_sky)
    bmp(p("sea.bmp"), 160, 120, backdrop_sea)
    bmp(p("preview.bmp"), 152, 112, preview_pixel)
    wav(p("theme.wav"), 2.0, melody([262, 330, 392, 523], 0.25))
    wav(p("pop.wav"), 0.08, lambda t: math.sin(2 * math.pi * 880 * t) * (1 - t / 0.08))
    wav(p("chirp.wav"), 0.12, lambda t: math.sin(2 * math.pi * (1200 + 4000 * t) * t))
    wav(p("bell.wav"), 0.3, lambda t: math.sin(2 * math.pi * 660 * t) * math.exp(-t * 12))
    midi(p("theme.mid"), [60, 64, 67, 72, 67, 64, 60, 55])
    return 0


if __name__ == "__main__":
    sys.exit(main())
