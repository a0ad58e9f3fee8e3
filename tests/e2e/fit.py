#!/usr/bin/env python3
"""fit.py MODE.png SHOWN.png: checks that SHOWN (a frame of a display of no mode size) is MODE
(the same frame at the mode the display fits) scaled into the middle with the aspect kept,
nearest pixel, and black everywhere else. Prints what differs; exits 1 then."""
import sys

from pixels import read_png


def rgb_rows(path):
    width, height, colour, palette, rows = read_png(path)
    if colour != 2:
        raise SystemExit(f'{path}: an RGB PNG was expected')
    return width, height, rows


def viewport(vw, vh, rw, rh):
    w, h = rw, vh * rw // vw
    if h > rh:
        h, w = rh, vw * rh // vh
    return (rw - w) // 2, (rh - h) // 2, max(w, 1), max(h, 1)


def main():
    vw, vh, mode = rgb_rows(sys.argv[1])
    rw, rh, shown = rgb_rows(sys.argv[2])
    x0, y0, w, h = viewport(vw, vh, rw, rh)
    xmap = [x * vw // w for x in range(w)]
    bad_picture = bad_bars = 0
    for y in range(rh):
        row = shown[y * rw * 3:(y + 1) * rw * 3]
        inside = y0 <= y < y0 + h
        if inside:
            src = mode[((y - y0) * vh // h) * vw * 3:][:vw * 3]
            want = bytearray(row[:x0 * 3]) + b''.join(src[3 * c:3 * c + 3] for c in xmap) + row[(x0 + w) * 3:]
            if bytes(want) != bytes(row):
                bad_picture += 1
        bars = row if not inside else row[:x0 * 3] + row[(x0 + w) * 3:]
        if any(bars):
            bad_bars += 1
    print(f'{rw}x{rh} shows {vw}x{vh} at ({x0}, {y0}) size {w}x{h}: '
          f'{bad_picture} picture rows and {bad_bars} bar rows differ')
    sys.exit(1 if bad_picture or bad_bars else 0)


if __name__ == '__main__':
    main()
