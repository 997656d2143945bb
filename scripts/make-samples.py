#!/usr/bin/env python3
"""Writes the bundled sample iconfiles and palfile into samples/.

Iconfiles are raw 8-bit palette indices, row-major, no header; index 0 is
left transparent (ZOV's default mask value). The palfile is 256 DAC entries
of red, green and blue, 6 bits each (0-63).

    BALL.ICN   32 x 32   a shaded ball                    zov BALL.ICN
    SHIP.ICN   48 x 24   a small ship, wider than high     zov -W48 SHIP.ICN
    PANEL.ICN 160 x 100  a large opaque sprite            zov -W160 PANEL.ICN
    RING.ICN   64 x 64   a ring for the planar mode        zov -P4 RING.ICN
    ZOV.PAL    768 bytes the palette all four are drawn with

Run from anywhere: python3 scripts/make-samples.py [OUTPUT_DIR]
"""
import math
import os
import sys

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")

# Palette ramps, 64 entries each (index 0 stays black: transparent).
GREY, FIRE, BLUE, GREEN = 0, 64, 128, 192


def palette():
    entries = []
    for i in range(64):  # grey
        entries.append((i, i, i))
    for i in range(64):  # fire: dark red to yellow
        entries.append((min(63, 16 + i), min(63, max(0, 2 * i - 40)), 0))
    for i in range(64):  # blue
        entries.append((i // 4, i // 2, min(63, 12 + i)))
    for i in range(64):  # green
        entries.append((i // 5, min(63, 10 + i), i // 4))
    data = bytes(v for rgb in entries for v in rgb)
    assert len(data) == 768 and max(data) <= 63
    return data


def shade(base, level):
    """A palette index on a ramp; level 0.0-1.0, never index 0."""
    return base + max(1, min(63, int(level * 63)))


def ball(size=32):
    pixels = bytearray(size * size)
    r = size / 2 - 0.5
    for y in range(size):
        for x in range(size):
            dx, dy = (x - r) / r, (y - r) / r
            d2 = dx * dx + dy * dy
            if d2 <= 1.0:
                z = math.sqrt(1.0 - d2)
                light = max(0.0, (-0.4 * dx - 0.5 * dy + 0.75 * z)) * 0.85 + 0.15
                pixels[y * size + x] = shade(BLUE, light)
    return pixels


def ship(width=48, height=24):
    pixels = bytearray(width * height)
    mid = height / 2 - 0.5
    for y in range(height):
        for x in range(width):
            t = abs(y - mid) / mid  # 0 on the axis, 1 at the edges
            hull = x >= 10 and t <= (1.0 - (x - 10) / 38.0) * 0.55 + 0.12
            wing = 14 <= x <= 26 and t <= 0.95 - (x - 14) / 20.0
            flame = x < 10 and t <= 0.25 * (x / 10.0) + 0.05
            if hull:
                cockpit = 30 <= x <= 36 and t < 0.2
                pixels[y * width + x] = shade(BLUE, 0.9) if cockpit else shade(GREY, 0.85 - 0.5 * t)
            elif wing:
                pixels[y * width + x] = shade(GREY, 0.45 - 0.2 * t)
            elif flame:
                pixels[y * width + x] = shade(FIRE, x / 10.0)
    return pixels


def panel(width=160, height=100):
    # Every pixel opaque: a tiled fire-and-grey pattern with a frame.
    pixels = bytearray(width * height)
    for y in range(height):
        for x in range(width):
            if x < 3 or y < 3 or x >= width - 3 or y >= height - 3:
                pixels[y * width + x] = shade(GREY, 0.9)
            else:
                wave = math.sin(x / 9.0) + math.cos(y / 7.0) + math.sin((x + y) / 13.0)
                pixels[y * width + x] = shade(FIRE, (wave + 3.0) / 6.0)
    assert 0 not in pixels
    return pixels


def ring(size=64):
    pixels = bytearray(size * size)
    c = size / 2 - 0.5
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c) / c
            if 0.55 <= d <= 1.0:
                angle = math.atan2(y - c, x - c)
                band = 1.0 - abs(d - 0.775) / 0.225
                pixels[y * size + x] = shade(GREEN, 0.3 + 0.5 * band + 0.2 * math.sin(3 * angle))
    return pixels


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else SAMPLES
    os.makedirs(out, exist_ok=True)
    files = {
        "BALL.ICN": ball(),
        "SHIP.ICN": ship(),
        "PANEL.ICN": panel(),
        "RING.ICN": ring(),
        "ZOV.PAL": palette(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(data))
        print(f"{name:10} {len(data):6} bytes")


if __name__ == "__main__":
    main()
