#!/usr/bin/env python3
"""Writes the bundled sample iconfiles, palfile and PNG into samples/.

Iconfiles are raw 8-bit palette indices, row-major, no header; index 0 is
left transparent (ZOV's default mask value). The palfile is 256 DAC entries
of red, green and blue, 6 bits each (0-63). Both palettes keep index 7
light grey, as the VGA's default palette does: ZOVSHOW writes its two text
lines in colour 7.

    BALL.ICN   32 x 32   a shaded ball                    zov BALL.ICN
    SHIP.ICN   48 x 24   a small ship, wider than high     zov -W48 SHIP.ICN
    PANEL.ICN 160 x 100  a large opaque sprite            zov -W160 PANEL.ICN
    RING.ICN   64 x 64   a ring for the planar mode        zov -P4 RING.ICN
    ZOV.PAL    768 bytes the palette all four are drawn with
    HERO.png   24 x 32   a hero as a pixel editor saves it: an indexed PNG of
                         4 bits per pixel, 16 colours, index 0 transparent
                         png2icn HERO.png, then zov HERO.ICN -W24

Run from anywhere: python3 scripts/make-samples.py [OUTPUT_DIR]
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")

# Palette ramps, 64 entries each (index 0 stays black: transparent).
GREY, FIRE, BLUE, GREEN = 0, 64, 128, 192
TEXT_COLOUR = 7            # ZOVSHOW's text lines
LIGHT_GREY_6BIT = 42       # the VGA default palette's colour 7 (AAh in 8 bits)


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
    entries[TEXT_COLOUR] = (LIGHT_GREY_6BIT,) * 3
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


HERO_ART = [
    "........................",
    ".........111111.........",
    "........14444441........",
    ".......1444444441.......",
    ".......1442222441.......",
    ".......1422222241.......",
    ".......1221221221.......",
    ".......1222222221.......",
    "........12233221........",
    ".........122221.........",
    "......111133331111......",
    ".....15556555565551.....",
    "....1555565555655551....",
    "....15565555555565511...",
    "...1551655555555615191..",
    "...12216555555556122171.",
    "...12216555555556122171.",
    "...11116aaaaaaaa6111171.",
    ".......1aaacaaaa1...171.",
    ".......155555555.1..171.",
    ".......1555665551...171.",
    ".......15561165551..171.",
    ".......15561165551..171.",
    ".......1556116551..1c1c1",
    ".......1556116551...1c1.",
    ".......1886118861...1c1.",
    ".......1886118861...1d1.",
    ".......1886118861...111.",
    "......1bbb1.1bbb1.......",
    "......1bbbb11bbbb1......",
    ".....1bbbbb11bbbbb1.....",
    ".....11111111111111.....",
]

# 8-bit colours, as a pixel editor keeps them; index 0 is the transparent one.
HERO_PALETTE = [
    (255, 0, 255),    # 0 transparent (alpha 0)
    (20, 12, 28),     # 1 outline
    (238, 195, 154),  # 2 skin
    (217, 160, 102),  # 3 skin shadow
    (143, 86, 59),    # 4 hair
    (48, 96, 130),    # 5 tunic
    (34, 32, 52),     # 6 tunic shade
    (170, 170, 170),  # 7 blade: light grey, the VGA default's colour 7
    (89, 86, 82),     # 8 trousers
    (255, 255, 255),  # 9 blade tip
    (102, 57, 49),    # a belt
    (69, 40, 60),     # b boots
    (251, 242, 54),   # c gold
    (172, 50, 50),    # d pommel
    (106, 190, 48),   # e
    (95, 205, 228),   # f
]


def hero():
    """The hero as 4-bit indices; '.' is index 0."""
    assert all(len(row) == 24 for row in HERO_ART) and len(HERO_ART) == 32
    return [[0 if c == "." else int(c, 16) for c in row] for row in HERO_ART]


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def stored_zlib(data):
    """zlib stream of stored (uncompressed) blocks: the same bytes with any zlib."""
    out = bytearray(b"\x78\x01")
    for start in range(0, max(len(data), 1), 65535):
        block = data[start:start + 65535]
        final = 1 if start + 65535 >= len(data) else 0
        out += bytes([final]) + struct.pack("<HH", len(block), len(block) ^ 0xFFFF) + block
    return bytes(out + struct.pack(">I", zlib.adler32(data) & 0xFFFFFFFF))


def indexed_png(rows, palette, bit_depth, transparent):
    width, height = len(rows[0]), len(rows)
    per_byte = 8 // bit_depth
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for x in range(0, width, per_byte):
            byte = 0
            for i in range(per_byte):
                value = row[x + i] if x + i < width else 0
                byte |= value << (8 - bit_depth * (i + 1))
            raw.append(byte)
    header = struct.pack(">IIBBBBB", width, height, bit_depth, 3, 0, 0, 0)
    plte = bytes(v for rgb in palette for v in rgb)
    trns = bytes([255] * transparent + [0])
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"PLTE", plte) +
            png_chunk(b"tRNS", trns) + png_chunk(b"IDAT", stored_zlib(bytes(raw))) + png_chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else SAMPLES
    os.makedirs(out, exist_ok=True)
    files = {
        "BALL.ICN": ball(),
        "SHIP.ICN": ship(),
        "PANEL.ICN": panel(),
        "RING.ICN": ring(),
        "ZOV.PAL": palette(),
        "HERO.png": indexed_png(hero(), HERO_PALETTE, 4, 0),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(data))
        print(f"{name:10} {len(data):6} bytes")


if __name__ == "__main__":
    main()
