#!/usr/bin/env python3
"""Draws examples/alignment.svg: one slanted roof face, textured as a map compiler textures it.

    examples/alignment_picture.py path/to/map220 > examples/alignment.svg

The roof of a wedge brush is written in the standard layout, converted to Valve 220 by map220
without and with --keep-alignment, and each of the three face lines is projected by the
compilers' rules (the standard layout's base axes of the nearest world axis, turned by the
rotation and divided by the scales; Valve 220's own axes divided by the scales). Each panel shows
the face seen square on, with the lines where s and t are whole multiples of 32 texels: red for
s, blue for t, thicker through 0.
"""
import math
import os
import subprocess
import sys
import tempfile

ROOF = "( 0 0 64 ) ( 0 128 64 ) ( 256 0 160 ) kingpin/roof 16 8 30 0.5 0.5 0 0 0"
WEDGE = [
    "( 0 0 0 ) ( 256 0 0 ) ( 0 128 0 ) kingpin/roof 0 0 0 1 1 0 0 0",
    "( 0 0 0 ) ( 0 128 0 ) ( 0 0 64 ) kingpin/roof 0 0 0 1 1 0 0 0",
    "( 256 0 0 ) ( 256 0 160 ) ( 256 128 0 ) kingpin/roof 0 0 0 1 1 0 0 0",
    "( 0 0 0 ) ( 0 0 64 ) ( 256 0 0 ) kingpin/roof 0 0 0 1 1 0 0 0",
    "( 0 128 0 ) ( 256 128 0 ) ( 0 128 64 ) kingpin/roof 0 0 0 1 1 0 0 0",
    ROOF,
]
CORNERS = [(0, 0, 64), (0, 128, 64), (256, 128, 160), (256, 0, 160)]  # the roof's vertices
ROWS = [((0, 0, 1), (1, 0, 0), (0, -1, 0)), ((0, 0, -1), (1, 0, 0), (0, -1, 0)),
        ((1, 0, 0), (0, 1, 0), (0, 0, -1)), ((-1, 0, 0), (0, 1, 0), (0, 0, -1)),
        ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, -1))]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(dot(a, a))
    return [x / length for x in a]


def projection(line):
    """(S, xoff, T, yoff) of a face line by the compilers' rules."""
    words = line.replace("(", " ").replace(")", " ").replace("[", " [ ").replace("]", " ").split()
    points = [list(map(float, words[i:i + 3])) for i in (0, 3, 6)]
    rest = words[10:]
    if rest[0] == "[":
        u, xoff = list(map(float, rest[1:4])), float(rest[4])
        v, yoff = list(map(float, rest[6:9])), float(rest[9])
        xscale, yscale = (float(x) or 1.0 for x in rest[11:13])
        return [x / xscale for x in u], xoff, [x / yscale for x in v], yoff
    xoff, yoff, rotation, xscale, yscale = map(float, rest[:5])
    n = unit(cross(sub(points[0], points[1]), sub(points[2], points[1])))
    best, best_dot = ROWS[0], 0.0
    for row in ROWS:
        if dot(n, row[0]) > best_dot:
            best, best_dot = row, dot(n, row[0])
    c, s = math.cos(math.radians(rotation)), math.sin(math.radians(rotation))
    axes = []
    for axis in best[1:]:
        i = [k for k in range(3) if best[1][k]][0]
        j = [k for k in range(3) if best[2][k]][0]
        turned = list(axis)
        turned[i], turned[j] = c * axis[i] - s * axis[j], s * axis[i] + c * axis[j]
        axes.append(turned)
    return ([x / (xscale or 1.0) for x in axes[0]], xoff,
            [x / (yscale or 1.0) for x in axes[1]], yoff)


def roof_line(map_text):
    return next(line for line in map_text.splitlines() if line.startswith(ROOF[:32]))


def panel(title, line, left):
    s_axis, xoff, t_axis, yoff = projection(line)
    origin = CORNERS[0]
    e1 = unit(sub(CORNERS[1], CORNERS[0]))
    e2 = unit(sub(CORNERS[3], CORNERS[0]))
    scale, pad = 0.8, 25

    def to_svg(a, b):
        return left + pad + b * scale, pad + 30 + a * scale

    polygon = " ".join("%.1f,%.1f" % to_svg(dot(sub(p, origin), e1), dot(sub(p, origin), e2))
                       for p in CORNERS)
    clip = "clip%d" % left
    out = ['<text x="%d" y="24" font-family="sans-serif" font-size="14">%s</text>'
           % (left + pad, title),
           '<clipPath id="%s"><polygon points="%s"/></clipPath>' % (clip, polygon),
           '<polygon points="%s" fill="#f4efe6"/>' % polygon,
           '<g clip-path="url(#%s)">' % clip]
    for axis, offset, colour in ((s_axis, xoff, "#c0392b"), (t_axis, yoff, "#2e6fb7")):
        base = dot(axis, origin) + offset
        da, db = dot(axis, e1), dot(axis, e2)
        norm = math.hypot(da, db)
        for k in range(-40, 41):
            level = 32 * k
            # The points (a, b) with base + a da + b db = level: a line across the face.
            a0 = (level - base) * da / norm ** 2
            b0 = (level - base) * db / norm ** 2
            ends = [to_svg(a0 - db * 400 / norm, b0 + da * 400 / norm),
                    to_svg(a0 + db * 400 / norm, b0 - da * 400 / norm)]
            width = 2.2 if k == 0 else 0.8
            out.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="%s" '
                       'stroke-width="%.1f"/>' % (*ends[0], *ends[1], colour, width))
    out.append("</g>")
    out.append('<polygon points="%s" fill="none" stroke="#333" stroke-width="1.5"/>' % polygon)
    return out


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "roof.map")
        with open(source, "w") as f:
            f.write('{\n"classname" "worldspawn"\n{\n' + "\n".join(WEDGE) + "\n}\n}\n")
        lines = [ROOF]
        for options in ([], ["--keep-alignment"]):
            target = os.path.join(folder, "out.map")
            subprocess.run([tool, *options, source, target], check=True, stdout=subprocess.DEVNULL)
            with open(target) as f:
                lines.append(roof_line(f.read()))
    titles = ["Standard (the original)", "Valve 220, plain conversion",
              "Valve 220, --keep-alignment"]
    width = 270
    body = []
    for i, (title, line) in enumerate(zip(titles, lines)):
        body += panel(title, line, i * width)
    print('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="200" '
          'viewBox="0 0 %d 200">' % (3 * width, 3 * width))
    print('<rect width="100%" height="100%" fill="white"/>')
    print("\n".join(body))
    print('<text x="25" y="190" font-family="sans-serif" font-size="11">The roof of a wedge, '
          'rotation 30, scale 0.5, seen square on: red lines s = 32 k texels, blue t = 32 k.'
          '</text>')
    print("</svg>")


if __name__ == "__main__":
    main()
