#!/usr/bin/env python3
"""Tells Japanese text in the program's menu bar from the boxes drawn when no font has the glyphs.

    menu-text.py crop FRAMEBUFFER X Y WIDTH HEIGHT OUT
        Waits until the screen region is drawn and still (at most 10 s), then writes it to OUT.rgb
        (raw pixels after a "WIDTH HEIGHT" line) and OUT.png (to look at). FRAMEBUFFER is the
        screen file of `Xvfb -fbdir`, in XWD format.
    menu-text.py compare SHOWN.rgb BOXES.rgb
        Exit 0 when the two regions differ in at least MIN_DIFFERENT pixels, else 1. BOXES is the
        same window started again after the Japanese fonts were removed.

Needs only the Python standard library.
"""
import struct
import sys
import time
import zlib

# The menu titles alone cover well over a thousand pixels of ink; a row of boxes against the
# same boxes differs in none.
MIN_DIFFERENT = 300


def read_screen(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if bits_per_pixel != 32:
        sys.exit(f"unexpected {bits_per_pixel} bits per pixel in {path}")
    offset = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"
    return data, offset, width, height, bytes_per_line, order, masks


def region(path, x, y, w, h):
    data, offset, width, height, stride, order, masks = read_screen(path)
    x, y = max(0, x), max(0, y)
    w, h = min(w, width - x), min(h, height - y)
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    out = bytearray()
    for row in range(y, y + h):
        start = offset + row * stride + 4 * x
        for (pixel,) in struct.iter_unpack(order + "I", data[start:start + 4 * w]):
            out += bytes((pixel & m) >> s for m, s in zip(masks, shifts))
    return w, h, bytes(out)


def write_png(path, w, h, rgb):
    rows = b"".join(b"\0" + rgb[r * 3 * w:(r + 1) * 3 * w] for r in range(h))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows)))
        f.write(chunk(b"IEND", b""))


def crop(screen, x, y, w, h, out):
    previous = None
    deadline = time.monotonic() + 10
    while True:
        w2, h2, rgb = region(screen, int(x), int(y), int(w), int(h))
        drawn = len(set(rgb[i:i + 3] for i in range(0, len(rgb), 3))) > 2
        if drawn and rgb == previous or time.monotonic() > deadline:
            break
        previous = rgb
        time.sleep(0.3)
    with open(out + ".rgb", "wb") as f:
        f.write(f"{w2} {h2}\n".encode() + rgb)
    write_png(out + ".png", w2, h2, rgb)
    if not drawn:
        sys.exit(f"the region {w}x{h}+{x}+{y} was never drawn")


def load(path):
    with open(path, "rb") as f:
        size, rgb = f.read().split(b"\n", 1)
    w, h = map(int, size.split())
    return w, h, rgb


def compare(shown, boxes):
    w1, h1, a = load(shown)
    w2, h2, b = load(boxes)
    w, h = min(w1, w2), min(h1, h2)
    different = w1 * h1 + w2 * h2 - 2 * w * h
    for r in range(h):
        for c in range(w):
            if a[(r * w1 + c) * 3:(r * w1 + c) * 3 + 3] != b[(r * w2 + c) * 3:(r * w2 + c) * 3 + 3]:
                different += 1
    print(f"{different} pixels differ from the boxes drawn without a Japanese font")
    sys.exit(0 if different >= MIN_DIFFERENT else 1)


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "crop":
        crop(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(*sys.argv[2:])
    else:
        sys.exit(__doc__)
