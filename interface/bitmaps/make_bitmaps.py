#!/usr/bin/env python3
"""Draws the 26 diagram images of the HTML annotation and encodes them as GIF.

Usage: make_bitmaps.py [--check]. Writes interface/bitmaps/*.gif and
interface/bitmaps.cpp (the same bytes, compiled into the engine, which writes
them beside an annotated page). With --check it writes nothing, names every
file that differs from what it would write, and exits 1 when there is any.

Each man is a union of simple shapes given by signed distance (negative
inside) in a unit cell, y downwards; a band just inside the edge is the
outline, and thin detail strokes inside the body show the man's features.
Pixels are sampled 4 x 4 and the samples' colours averaged, which gives the
edges their smoothing; only the standard library is used.
"""
import math
import pathlib
import sys

CELL = 40  # pixels per side
SAMPLES = 4  # per pixel and axis
OUTLINE = 0.035  # outline band, in cells

LIGHT_SQUARE = (236, 222, 192)
DARK_SQUARE = (166, 124, 88)
# fill, outline, detail strokes
WHITE_MAN = ((252, 252, 248), (0, 0, 0), (0, 0, 0))
BLACK_MAN = ((36, 36, 40), (0, 0, 0), (224, 224, 224))

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent / "bitmaps.cpp"


# ---- Signed distances.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Scaled distance: close enough near the edge for shapes this round.
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry)


def box(cx, cy, hx, hy, r=0.0):
    """A rectangle of half sizes hx, hy with corners rounded by r."""

    def distance(x, y):
        qx = abs(x - cx) - hx + r
        qy = abs(y - cy) - hy + r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return distance


def polygon(points):
    edges = list(zip(points, points[1:] + points[:1]))

    def distance(x, y):
        nearest = float("inf")
        inside = False
        for (ax, ay), (bx, by) in edges:
            ex, ey = bx - ax, by - ay
            t = ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)
            t = min(max(t, 0.0), 1.0)
            nearest = min(nearest, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-12):
                inside = not inside
        return -nearest if inside else nearest

    return distance


def stroke(ax, ay, bx, by, width):
    ex, ey = bx - ax, by - ay
    length = ex * ex + ey * ey

    def distance(x, y):
        t = min(max(((x - ax) * ex + (y - ay) * ey) / length, 0.0), 1.0)
        return math.hypot(x - ax - t * ex, y - ay - t * ey) - width / 2

    return distance


def union(*shapes):
    return lambda x, y: min(shape(x, y) for shape in shapes)


def cut(shape, *holes):
    return lambda x, y: max(shape(x, y), -min(hole(x, y) for hole in holes))


# ---- The men. Every one stands on the same foot.

def foot(half_width=0.28):
    return box(0.5, 0.83, half_width, 0.05, 0.025)


def pawn():
    body = polygon([(0.43, 0.46), (0.57, 0.46), (0.67, 0.80), (0.33, 0.80)])
    shape = union(circle(0.5, 0.30, 0.12), box(0.5, 0.46, 0.13, 0.03, 0.02), body, foot(0.26))
    return shape, None


def rook():
    top = cut(box(0.5, 0.29, 0.23, 0.11, 0.01),
              box(0.40, 0.20, 0.035, 0.06), box(0.60, 0.20, 0.035, 0.06))
    body = polygon([(0.34, 0.39), (0.66, 0.39), (0.69, 0.79), (0.31, 0.79)])
    shape = union(top, body, foot(0.29))
    details = union(stroke(0.33, 0.40, 0.67, 0.40, 0.025), stroke(0.32, 0.72, 0.68, 0.72, 0.025))
    return shape, details


def knight():
    head = polygon([
        (0.74, 0.80), (0.73, 0.56), (0.70, 0.38), (0.62, 0.23), (0.55, 0.17), (0.51, 0.09),
        (0.46, 0.18), (0.38, 0.22), (0.29, 0.35), (0.20, 0.49), (0.22, 0.58), (0.29, 0.61),
        (0.38, 0.56), (0.47, 0.50), (0.40, 0.66), (0.31, 0.80),
    ])
    shape = union(head, foot(0.29))
    details = union(circle(0.41, 0.32, 0.03), circle(0.25, 0.52, 0.018),
                    stroke(0.60, 0.27, 0.66, 0.42, 0.02), stroke(0.66, 0.42, 0.67, 0.60, 0.02))
    return shape, details


def bishop():
    mitre = union(ellipse(0.5, 0.44, 0.155, 0.17),
                  polygon([(0.37, 0.39), (0.63, 0.39), (0.5, 0.20)]))
    body = polygon([(0.44, 0.60), (0.56, 0.60), (0.64, 0.80), (0.36, 0.80)])
    shape = union(circle(0.5, 0.17, 0.045), mitre, box(0.5, 0.62, 0.15, 0.035, 0.02), body,
                  foot(0.27))
    details = union(stroke(0.44, 0.49, 0.58, 0.35, 0.03), stroke(0.37, 0.62, 0.63, 0.62, 0.02))
    return shape, details


def queen():
    tips = [(0.19, 0.31), (0.345, 0.24), (0.5, 0.20), (0.655, 0.24), (0.81, 0.31)]
    valleys = [(0.31, 0.55), (0.43, 0.51), (0.57, 0.51), (0.69, 0.55)]
    outline = [(0.32, 0.79)]
    for index, tip in enumerate(tips):
        outline.append(tip)
        if index < len(valleys):
            outline.append(valleys[index])
    outline.append((0.68, 0.79))
    balls = [circle(x, y, 0.045) for x, y in tips]
    shape = union(polygon(outline), *balls, foot(0.29))
    details = stroke(0.31, 0.70, 0.69, 0.70, 0.025)
    return shape, details


def king():
    crown = union(circle(0.37, 0.48, 0.13), circle(0.63, 0.48, 0.13),
                  polygon([(0.28, 0.52), (0.72, 0.52), (0.68, 0.79), (0.32, 0.79)]),
                  box(0.5, 0.39, 0.06, 0.07, 0.02))
    cross = union(box(0.5, 0.21, 0.03, 0.10), box(0.5, 0.19, 0.085, 0.03))
    shape = union(crown, cross, foot(0.29))
    details = union(stroke(0.32, 0.70, 0.68, 0.70, 0.025), stroke(0.5, 0.37, 0.5, 0.62, 0.02))
    return shape, details


MEN = {"p": pawn, "n": knight, "b": bishop, "r": rook, "q": queen, "k": king}


# ---- Drawing.

BACKGROUND, BAND, FILL, DETAIL = range(4)


def sample_classes(shape, details):
    """For each pixel, how many of its samples fall in each class."""
    pixels = []
    step = 1.0 / (CELL * SAMPLES)
    for row in range(CELL):
        for column in range(CELL):
            counts = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                y = (row * SAMPLES + sy + 0.5) * step
                for sx in range(SAMPLES):
                    x = (column * SAMPLES + sx + 0.5) * step
                    if shape is None:
                        counts[BACKGROUND] += 1
                        continue
                    distance = shape(x, y)
                    if distance > 0:
                        counts[BACKGROUND] += 1
                    elif distance > -OUTLINE:
                        counts[BAND] += 1
                    elif details and details(x, y) <= 0:
                        counts[DETAIL] += 1
                    else:
                        counts[FILL] += 1
            pixels.append(tuple(counts))
    return pixels


def paint(classes, square, man_colours):
    fill, band, detail = man_colours if man_colours else ((0, 0, 0),) * 3
    colours = [square, band, fill, detail]
    total = SAMPLES * SAMPLES
    image = []
    for counts in classes:
        image.append(tuple(
            (sum(count * colour[channel] for count, colour in zip(counts, colours)) + total // 2)
            // total for channel in range(3)))
    return image


# ---- GIF.

def lzw(indices, minimum):
    """The LZW code stream of a GIF image, packed into bytes least significant bit first."""
    clear, end = 1 << minimum, (1 << minimum) + 1
    out = bytearray()
    bits = 0
    pending = 0

    def emit(code, width):
        nonlocal bits, pending
        pending |= code << bits
        bits += width
        while bits >= 8:
            out.append(pending & 0xFF)
            pending >>= 8
            bits -= 8

    width = minimum + 1
    table = {}
    following = end + 1
    emit(clear, width)
    prefix = indices[0]
    for index in indices[1:]:
        key = (prefix, index)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix, width)
        if following < 4096:
            table[key] = following
            following += 1
            # The reader widens its codes one entry later than the writer adds them.
            if following > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {}
            following = end + 1
            width = minimum + 1
        prefix = index
    emit(prefix, width)
    emit(end, width)
    if bits:
        out.append(pending & 0xFF)
    return bytes(out)


def encode_gif(image):
    palette = []
    places = {}
    indices = []
    for colour in image:
        if colour not in places:
            places[colour] = len(palette)
            palette.append(colour)
        indices.append(places[colour])
    if len(palette) > 256:
        raise ValueError("more than 256 colours in one image")
    table_bits = max(1, (len(palette) - 1).bit_length())
    palette += [(0, 0, 0)] * ((1 << table_bits) - len(palette))
    minimum = max(2, table_bits)
    data = bytearray(b"GIF89a")
    data += CELL.to_bytes(2, "little") + CELL.to_bytes(2, "little")
    data += bytes([0x80 | 0x70 | (table_bits - 1), 0, 0])
    for colour in palette:
        data += bytes(colour)
    data += b"\x2c" + bytes(4) + CELL.to_bytes(2, "little") + CELL.to_bytes(2, "little") + b"\x00"
    data.append(minimum)
    stream = lzw(indices, minimum)
    for start in range(0, len(stream), 255):
        block = stream[start:start + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3b"
    return bytes(data)


def decode_gif(data):
    """Reads back what encode_gif writes (one image, a global table): its colours."""
    table_bits = (data[10] & 7) + 1
    palette = [tuple(data[13 + 3 * i:16 + 3 * i]) for i in range(1 << table_bits)]
    at = 13 + 3 * (1 << table_bits) + 10
    minimum = data[at]
    at += 1
    stream = bytearray()
    while data[at]:
        stream += data[at + 1:at + 1 + data[at]]
        at += 1 + data[at]
    clear, end = 1 << minimum, (1 << minimum) + 1
    position = 0

    def read(width):
        nonlocal position
        code = 0
        for bit in range(width):
            byte = stream[(position + bit) >> 3]
            code |= ((byte >> ((position + bit) & 7)) & 1) << bit
        position += width
        return code

    indices = []
    width = minimum + 1
    entries = [[i] for i in range(clear)] + [None, None]
    previous = None
    while True:
        code = read(width)
        if code == clear:
            entries = entries[:end + 1]
            width = minimum + 1
            previous = None
            continue
        if code == end:
            break
        if previous is None:
            entry = entries[code]
        elif code < len(entries):
            entry = entries[code]
            entries.append(previous + entry[:1])
        else:
            entry = previous + previous[:1]
            entries.append(entry)
        indices += entry
        previous = entry
        if len(entries) == (1 << width) and width < 12:
            width += 1
    return [palette[i] for i in indices]


# ---- The files.

def images():
    """Name and GIF bytes of each image, in the order of the compiled table."""
    made = []
    shapes = {code: draw() for code, draw in MEN.items()}
    classes = {code: sample_classes(*shape) for code, shape in shapes.items()}
    empty = sample_classes(None, None)
    for shade, square in (("w", LIGHT_SQUARE), ("b", DARK_SQUARE)):
        made.append((shade + "sq.gif", paint(empty, square, None)))
        for side, colours in (("w", WHITE_MAN), ("b", BLACK_MAN)):
            for code in MEN:
                made.append((shade + side + code + ".gif", paint(classes[code], square, colours)))
    result = []
    for name, image in made:
        data = encode_gif(image)
        if decode_gif(data) != image:
            raise ValueError(name + " does not read back as drawn")
        result.append((name, data))
    return result


def array_name(name):
    return "k" + name[:-4].capitalize()


def source_text(made):
    lines = [
        "// The diagram images of the HTML annotation, written beside the page.",
        "// Made by interface/bitmaps/make_bitmaps.py with interface/bitmaps/*.gif:",
        "// change the drawing there and run it, never this file.",
        '#include "interface/bitmaps.h"',
        "",
        "// clang-format off",
    ]
    for name, data in made:
        lines.append("static const unsigned char %s[%d] = {" % (array_name(name), len(data)))
        for start in range(0, len(data), 16):
            lines.append("  " + ", ".join("0x%02x" % b for b in data[start:start + 16]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("const AnnotateBitmap annotate_bitmaps[ANNOTATE_BITMAP_COUNT] = {")
    for name, _ in made:
        lines.append('    {"%s", %s, sizeof(%s)},' % (name, array_name(name), array_name(name)))
    lines.append("};")
    lines.append("// clang-format on")
    return ("\n".join(lines) + "\n").encode()


def main(arguments):
    check = arguments == ["--check"]
    if arguments and not check:
        print("usage: make_bitmaps.py [--check]", file=sys.stderr)
        return 2
    made = images()
    wanted = [(HERE / name, data) for name, data in made] + [(SOURCE, source_text(made))]
    stale = [path for path, data in wanted if not path.exists() or path.read_bytes() != data]
    if check:
        for path in stale:
            print("%s differs from what make_bitmaps.py draws" % path.relative_to(HERE.parent.parent))
        return 1 if stale else 0
    for path, data in wanted:
        if path in stale:
            path.write_bytes(data)
    print("%d images, %d files written" % (len(made), len(stale)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
