"""Renders the program's SVG icon at the sizes Windows asks for and packs them into one
.ico: 32-bit images with an alpha channel, the 256-pixel one PNG-compressed as Windows
expects, the smaller ones as bitmaps, which every reader of .ico files understands.
Usage: make_icon.py RSVG-CONVERT ICON.svg OUT.ico"""

import struct
import subprocess
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
PNG_FROM = 256  # sizes from here on are kept as PNG


def render(rsvg, svg, size):
    return subprocess.run([rsvg, "--width", str(size), "--height", str(size), "--format", "png", svg],
                          check=True, stdout=subprocess.PIPE).stdout


def chunks(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        yield kind, png[at + 8:at + 8 + length]
        at += 12 + length


def rgba_rows(png):
    """The rows of an 8-bit RGBA, non-interlaced PNG, top first: what rsvg-convert writes."""
    header, data = None, b""
    for kind, body in chunks(png):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            data += body
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}: only RGBA 8 is read")
    raw = zlib.decompress(data)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
            elif kind != 0:
                raise ValueError(f"PNG filter {kind}")
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def bitmap(png):
    """A 32-bit BGRA DIB as an .ico holds it: bottom row first, twice the height, and an
    AND mask after the colours (all zero: the alpha channel decides)."""
    width, height, rows = rgba_rows(png)
    pixels = bytearray()
    for row in reversed(rows):
        for x in range(0, len(row), 4):
            r, g, b, a = row[x:x + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytes(mask_stride * height)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + mask


def icon(images):
    """images: (size, bytes) pairs; the ICONDIR, its entries, then each image."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    rsvg, svg, out = sys.argv[1:4]
    images = []
    for size in SIZES:
        png = render(rsvg, svg, size)
        images.append((size, png if size >= PNG_FROM else bitmap(png)))
    with open(out, "wb") as file:
        file.write(icon(images))


if __name__ == "__main__":
    main()
