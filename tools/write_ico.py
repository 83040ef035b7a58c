#!/usr/bin/env python3
"""Write a Windows .ico: the 32 x 32 image in 256 colours and in 16, and other sizes in true colour.

ImageMagick picks an .ico entry's depth from the colours an image happens to use, so a
256-colour image with few colours would come out in 4 or 1 bits. This writes the two 32 x 32
entries with the depths they are meant to have: 8 bits with a 256-colour palette, and 4 bits
with the classic 16-colour palette, each with its transparency mask. Each further image becomes
a 32-bit entry with its alpha channel, stored as the PNG itself: Windows Vista and later read a
PNG entry of any size, and it takes a tenth of the room of the same image as a bitmap.

Usage: write_ico.py OUT.ico IMAGE-256.png IMAGE-16.png [IMAGE.png ...]
(needs ImageMagick's convert)
"""

import struct
import subprocess
import sys

SIZE = 32  # the 256- and 16-colour images
LARGEST = 256
CLASSIC16 = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]


def image_size(path):
    """The square image's side in pixels."""
    width, height = subprocess.run(["identify", "-format", "%w %h", path],
                                   check=True, capture_output=True, text=True).stdout.split()
    if width != height or not 1 <= int(width) <= LARGEST:
        sys.exit(f"{path}: not a square image of at most {LARGEST} pixels")
    return int(width)


def pixels(path, size=SIZE):
    """The image's rows, top first, as (r, g, b, a) tuples."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"],
                         check=True, capture_output=True).stdout
    if len(raw) != size * size * 4:
        sys.exit(f"{path}: not a {size} x {size} image")
    flat = [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
    return [flat[row * size:(row + 1) * size] for row in range(size)]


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
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(colour_rows) + len(mask_rows), 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + colour_rows + mask_rows


def png_entry(path):
    """The PNG's own bytes, which must be 8-bit RGBA, as Windows reads PNG icons."""
    with open(path, "rb") as png:
        data = png.read()
    signature, chunk, depth_and_type = data[:8], data[12:16], data[24:26]
    rgba8 = signature == b"\x89PNG\r\n\x1a\n" and chunk == b"IHDR" and depth_and_type == b"\x08\x06"
    if not rgba8:
        sys.exit(f"{path}: not an 8-bit RGBA PNG")
    return data


def classic16_for(rows):
    """Every opaque colour must already be one of the classic sixteen."""
    for row in rows:
        for r, g, b, a in row:
            if a >= 128 and (r, g, b) not in CLASSIC16:
                sys.exit(f"colour {(r, g, b)} is not in the classic 16-colour palette")
    return CLASSIC16


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, image256, image16, *true_colour = sys.argv[1:]
    rows256, rows16 = pixels(image256), pixels(image16)
    images = [(dib(rows256, palette_of(rows256, 256), 8), SIZE, 0, 8),
              (dib(rows16, classic16_for(rows16), 4), SIZE, 16, 4)]
    for path in true_colour:
        images.append((png_entry(path), image_size(path), 0, 32))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for data, size, colour_count, bits in images:
        # The directory's byte for width and height holds 256 as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bits,
                                 len(data), offset)
        offset += len(data)
    with open(out, "wb") as ico:
        ico.write(directory + b"".join(data for data, *_ in images))


if __name__ == "__main__":
    main()
