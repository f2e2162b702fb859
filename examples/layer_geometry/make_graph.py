#!/usr/bin/env python3
"""Writes the composition of this folder: its "graph" and "resources/photo.png".

    make_graph.py [FOLDER]

Layers placed by anchor, position, size, pivot, rotation and opacity, a group, a circle that masks a
photo and a stripe, and text. README.md beside this file shows what a renderer draws of it.
"""

import math
import os
import struct
import sys
import zlib

PHOTO_ID = 5
PHOTO_SIZE = (160, 120)


# ---- values and ports

def vec(values):
    return "[" + ", ".join(repr(float(v)) for v in values) + "]"


def port(out, pid, tag, typ, value=None, connections=()):
    out.append(f"            - port:\n                id: {pid}\n                tag: {tag}\n"
               f"                typeInfo:\n                  type: {typ}\n")
    if value is not None:
        out.append(f"                value:\n                  type: {typ}\n")
        if typ == "path":
            out.append("                  value:\n")
            for instruction, points in value:
                out.append(f"                    - instruction: {instruction}\n")
                if points:
                    out.append("                      points:\n")
                    for x, y in points:
                        out.append(f"                        - type: vec2\n                          value: {vec((x, y))}\n")
        else:
            out.append(f"                  value: {value}\n")
    if connections:
        out.append("                outgoing_connections:\n")
        for from_patch, from_port, to_patch, to_port in connections:
            out.append(f"                  - fromPatch: {from_patch}\n                    fromPort: {from_port}\n"
                       f"                    toPatch: {to_patch}\n                    toPort: {to_port}\n")


def patch(out, pid, name, prototype, builtin, inports, outports=()):
    out.append(f"      - patch:\n          id: {pid}\n          name: \"{name}\"\n"
               f"          prototype: {prototype}\n          builtin: {builtin}\n")
    for key, ports in (("inports", inports), ("outports", outports)):
        if ports:
            out.append(f"          {key}:\n")
            for tag, typ, value, *rest in ports:
                port(out, pid * 100 + tag, tag, typ, value, *rest)


def geometry(position=(0, 0), anchor=(0.5, 0.5), size=(100, 100), opacity=1, scale=1, rotation=(0, 0, 0),
             pivot=(0.5, 0.5, 0)):
    return [(2, "vec3", vec((*position, 0))), (14, "vec2", vec(anchor)), (3, "vec2", vec(size)),
            (7, "float", opacity), (13, "float", scale), (4, "vec3", vec(rotation)), (5, "vec3", vec(pivot))]


def shadow(opacity=0, radius=1, offset=(0, 0), colour=(0, 0, 0, 1)):
    return [(160, "vec4", vec(colour)), (161, "float", opacity), (163, "float", radius), (162, "vec2", vec(offset))]


ENABLE = [(1, "boolean", "true")]


def rectangle(out, pid, name, colour, **place):
    shade = place.pop("shadow", {})
    patch(out, pid, name, "builtin.layer.rectangle", 7000,
          ENABLE + geometry(**place)[:3] + [(6, "vec4", vec(colour))] + geometry(**place)[3:] + shadow(**shade))


def group(out, pid, name, **place):
    patch(out, pid, name, "builtin.layer.layer", 7000, ENABLE + geometry(**place) + shadow())


def image(out, pid, name, resource, fill_style, **place):
    patch(out, pid, name, "builtin.layer.image", 7000,
          ENABLE + geometry(**place) + [(9, "image", resource), (26, "int", fill_style)] + shadow())


def colour_fill(out, pid, name, colour):
    patch(out, pid, name, "builtin.layer.fill", 7004, ENABLE + [(7, "float", 1), (6, "vec4", vec(colour))])


def shape(out, pid, name, path, colour, position=(0, 0)):
    patch(out, pid, name, "builtin.layer.shape", 7001,
          ENABLE + [(11, "vec4", vec(colour)), (10, "path", path), (2, "vec3", vec((*position, 0))),
                    (7, "float", 1), (13, "float", 1)] + shadow() +
          [(18, "vec4", vec((0, 0, 0, 1))), (20, "float", 0), (21, "float", 0), (22, "float", 1), (27, "int", 0)])


def text(out, pid, name, words, font_size, colour, **place):
    patch(out, pid, name, "builtin.layer.text", 7002,
          ENABLE + [(12, "string", f"\"{words}\""), (16, "string", "System-Bold"), (17, "float", font_size),
                    (11, "vec4", vec(colour))] + geometry(**place) +
          [(180, "float", -10000), (181, "float", 0), (182, "float", 0)] + shadow())


def circle_path(radius):
    """A circle about (0, 0) from four cubic quarter arcs."""
    k = 0.552284749 * radius
    return [("moveTo", [(radius, 0)]),
            ("curveTo", [(radius, k), (k, radius), (0, radius)]),
            ("curveTo", [(-k, radius), (-radius, k), (-radius, 0)]),
            ("curveTo", [(-radius, -k), (-k, -radius), (0, -radius)]),
            ("curveTo", [(k, -radius), (radius, -k), (radius, 0)]),
            ("close", [])]


# ---- the photo: a sunset of horizontal bands with a sun

def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def photo_pixel(x, y):
    w, h = PHOTO_SIZE
    if math.hypot(x - w * 0.5, y - h * 0.55) < 22:
        return (255, 236, 150)
    t = y / (h - 1)
    band = (int(y) // 12) % 2 * 10
    return (int(250 - 120 * t) - band, int(120 + 60 * (1 - t)) - band, int(90 + 140 * t) - band)


def generate():
    out = []
    layers = []

    colour_fill(out, 10, "Background", (0.12, 0.13, 0.16, 1))
    layers.append(10)
    rectangle(out, 11, "Centred", (0.9, 0.3, 0.3, 1), size=(120, 120))
    layers.append(11)
    rectangle(out, 12, "Top left", (0.3, 0.8, 0.4, 1), anchor=(0, 0), position=(16, 16), size=(100, 60))
    layers.append(12)
    rectangle(out, 13, "Bottom right", (0.3, 0.5, 1, 1), anchor=(1, 1), position=(-16, -16), size=(100, 60))
    layers.append(13)
    # Turned 30 degrees about its own top-left corner; its opacity follows the animation below.
    rectangle(out, 14, "Turned", (1, 0.85, 0.2, 1), anchor=(1, 0), position=(-40, 40), size=(120, 24),
              pivot=(0, 0, 0), rotation=(0, 0, 30))
    layers.append(14)

    # A card: a group turned about its middle, holding a rectangle with a shadow and a label.
    group(out, 15, "Card", anchor=(0, 1), position=(24, -90), size=(150, 90), rotation=(0, 0, -10))
    rectangle(out, 16, "Card face", (0.95, 0.95, 0.97, 1), size=(150, 90),
              shadow=dict(opacity=0.5, radius=6, offset=(0, 6)))
    text(out, 17, "Card label", "Card", 24, (0.15, 0.15, 0.2, 1), anchor=(0, 0), position=(14, 10), size=(120, 30))
    layers.append((15, [16, 17]))

    # A circle that masks a photo and a stripe across it.
    shape(out, 18, "Circle mask", circle_path(60), (1, 1, 1, 1), position=(0, -190))
    image(out, 19, "Photo", PHOTO_ID, 0, position=(0, -190), size=(200, 150))
    rectangle(out, 20, "Stripe", (0.2, 0.2, 0.9, 0.8), position=(0, -190), size=(220, 16), rotation=(0, 0, -20))
    layers.append(("mask", 18, [19, 20]))

    text(out, 21, "Title", "Lattix Loft", 30, (1, 1, 1, 1), position=(0, 110), size=(180, 40))
    layers.append(21)

    # A repeating animation makes the turned rectangle fade in and out.
    patch(out, 30, "Fade", "builtin.repeatingMotion", 4015,
          [(1, "boolean", "true"), (2, "float", 2), (3, "int", 0), (4, "boolean", "false"), (5, "boolean", "true")],
          [(10, "float", None, [(30, 3010, 14, 1407)])])

    def hierarchy(indent):
        pad = " " * indent
        lines = [f"{pad}patch_id: 0\n", f"{pad}sublayers:\n"]
        for layer in layers:
            if isinstance(layer, int):
                lines.append(f"{pad}  - patch_id: {layer}\n")
            elif layer[0] == "mask":
                lines.append(f"{pad}  - patch_id: {layer[1]}\n{pad}    maskedLayers:\n")
                lines += [f"{pad}      - patch_id: {masked}\n" for masked in layer[2]]
            else:
                lines.append(f"{pad}  - patch_id: {layer[0]}\n{pad}    sublayers:\n")
                lines += [f"{pad}      - patch_id: {child}\n" for child in layer[1]]
        return "".join(lines)

    head = ("# Written by make_graph.py: layer geometry, a group, a mask, text and an animation.\n"
            "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n"
            "    name: \"Layer geometry\"\n    builtin: 0\n    subpatches:\n")
    resources = (f"resources:\n  - name: photo.png\n    id: {PHOTO_ID}\n    type: image\n    format: png\n"
                 f"    size:\n      - {PHOTO_SIZE[0]}\n      - {PHOTO_SIZE[1]}\n    scale: 1\n")
    return (head + "".join(out) + "    layer_hierarchy:\n" + hierarchy(6) + "layer_hierarchy:\n" + hierarchy(2) +
            resources)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(folder, "resources"), exist_ok=True)
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write(generate())
    with open(os.path.join(folder, "resources", "photo.png"), "wb") as photo:
        photo.write(png(*PHOTO_SIZE, photo_pixel))


if __name__ == "__main__":
    main()
