#!/usr/bin/env python3
"""Draws the program icon (a navy rounded square with a gold V) and writes it as icon.png."""
import math
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for smooth edges
NAVY = (0x14, 0x3D, 0x59)
GOLD = (0xF4, 0xB4, 0x1A)


def in_rounded_square(x, y):
    margin, radius = 8, 56
    lo, hi = margin + radius, SIZE - margin - radius
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return dx * dx + dy * dy <= radius * radius


def near_segment(x, y, ax, ay, bx, by, half_width):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(x - ax - t * vx, y - ay - t * vy) <= half_width


def in_mark(x, y):
    return (near_segment(x, y, 70, 72, 128, 188, 17) or
            near_segment(x, y, 186, 72, 128, 188, 17))


def pixel(px, py):
    square = mark = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if in_rounded_square(x, y):
                square += 1
                mark += in_mark(x, y)
    if square == 0:
        return (0, 0, 0, 0)
    share = mark / square
    colour = tuple(round(n + (g - n) * share) for n, g in zip(NAVY, GOLD))
    return colour + (round(255 * square / SAMPLES ** 2),)


def png(width, height, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(sys.argv[1] if len(sys.argv) > 1 else "icon.png", "wb") as out:
        out.write(png(SIZE, SIZE, rows))
