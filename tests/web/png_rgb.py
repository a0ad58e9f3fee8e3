#!/usr/bin/env python3
"""Writes the pixels of each PNG as raw top-down RGB bytes (FILE.png -> FILE.rgb), so that a
browser's canvas can be compared with a native frame byte for byte."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'e2e'))
from pixels import read_png  # noqa: E402


def to_rgb(path):
    width, height, colour, palette, rows = read_png(path)
    if colour == 2:
        return rows
    if colour == 3:
        return b''.join(palette[3 * i:3 * i + 3] for i in rows)
    if colour == 6:
        return b''.join(rows[i:i + 3] for i in range(0, len(rows), 4))
    raise SystemExit(f'{path}: colour type {colour} is not read here')


if __name__ == '__main__':
    for p in sys.argv[1:]:
        with open(os.path.splitext(p)[0] + '.rgb', 'wb') as f:
            f.write(to_rgb(p))
