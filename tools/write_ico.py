#!/usr/bin/env python3
"""Write a Windows .ico holding one 32 x 32 image in 256 colours and one in 16.

ImageMagick picks an .ico entry's depth from the colours an image happens to use, so a
256-colour image with few colours would come out in 4 or 1 bits. This writes the two entries
with the depths they are meant to have: 8 bits with a 256-colour palette, and 4 bits with the
classic 16-colour palette, each with its transparency mask.

Usage: write_ico.py OUT.ico IMAGE-256.png IMAGE-16.png   (needs ImageMagick's convert)
"""

import struct
import subprocess
import sys

SIZE = 32
CLASSIC16 = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]


def pixels(path):
    """The image's rows, top first, as (r, g, b, a) tuples."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"],
                         check=True, capture_output=True).stdout
    if len(raw) != SIZE * SIZE * 4:
        sys.exit(f"{path}: not a {SIZE} x {SIZE} image")
    flat = [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
    return [flat[row * SIZE:(row + 1) * SIZE] for row in range(SIZE)]


def palette_of(rows, size):
    """The image's own opaque colours, padded with black to the palette's size."""
    colours = []
    for row in rows:
        for r, g, b, a in row:
            if a >= 128 and (r, g, b) not in colours:
                colours.append((r, g, b))
    if len(colours) > size:
        sys.exit(f"{len(colours)} colours do not fit a palette of {size}")
    return colours + [(0, 0, 0)] * (size - len(colours))


def pack_bits(values, bits):
    """One row of values of so many bits each, padded to whole 32-bit words."""
    per_byte = 8 // bits
    out = bytearray()
    for start in range(0, len(values), per_byte):
        byte = 0
        for value in values[start:start + per_byte]:
            byte = (byte << bits) | value
        out.append(byte)
    return bytes(out) + b"\0" * (-len(out) % 4)


def dib(rows, palette, bits):
    """A BITMAPINFOHEADER image as an .ico stores it: palette, colour rows, mask rows."""
    index = {colour: i for i, colour in reversed(list(enumerate(palette)))}
    colour_rows, mask_rows = b"", b""
    for row in reversed(rows):  # bottom-up
        opaque = [a >= 128 for *_, a in row]
        colour_rows += pack_bits([index[(r, g, b)] if o else 0
                                  for (r, g, b, _), o in zip(row, opaque)], bits)
        mask_rows += pack_bits([0 if o else 1 for o in opaque], 1)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bits, 0,
                         len(colour_rows) + len(mask_rows), 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + colour_rows + mask_rows


def classic16_for(rows):
    """Every opaque colour must already be one of the classic sixteen."""
    for row in rows:
        for r, g, b, a in row:
            if a >= 128 and (r, g, b) not in CLASSIC16:
                sys.exit(f"colour {(r, g, b)} is not in the classic 16-colour palette")
    return CLASSIC16


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    out, image256, image16 = sys.argv[1:]
    rows256, rows16 = pixels(image256), pixels(image16)
    images = [(dib(rows256, palette_of(rows256, 256), 8), 0, 8),
              (dib(rows16, classic16_for(rows16), 4), 16, 4)]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for data, colour_count, bits in images:
        directory += struct.pack("<BBBBHHII", SIZE, SIZE, colour_count, 0, 1, bits,
                                 len(data), offset)
        offset += len(data)
    with open(out, "wb") as ico:
        ico.write(directory + b"".join(data for data, *_ in images))


if __name__ == "__main__":
    main()
