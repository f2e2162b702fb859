#!/usr/bin/env python3
"""Writes the composition of this folder, its "graph".

    make_graph.py [FOLDER]

The Data File patch reads resources/groceries.json; Structure Key takes its "title" and its "items"
array, Loop Over Array turns the array into a loop, and a text layer draws one line per item, each a
row lower than the one before. README.md beside this file lists the values and layers a run gives.
"""

import os
import sys

DATA_FILE_ID = 7  # the resource id of groceries.json
ROW = 44          # points from one item to the next
FIRST_ROW = -150  # the first item's Y; the screen's middle is 0 and Y grows downwards
TITLE_Y = -210
COLUMN_WIDTH = 240


def vec(values):
    return "[" + ", ".join(repr(float(v)) for v in values) + "]"


def text_value(words):
    return f"\"{words}\""


def patch(out, pid, name, prototype, builtin, inports, outports=()):
    """Ports are (tag, type, stored value or None, connections); a tag of None leaves the port untagged.
    Port ids are pid * 100 + the port's position, out-ports from 50."""
    out.append(f"      - patch:\n          id: {pid}\n          name: \"{name}\"\n"
               f"          prototype: {prototype}\n          builtin: {builtin}\n")
    for key, ports, first in (("inports", inports, 0), ("outports", outports, 50)):
        if not ports:
            continue
        out.append(f"          {key}:\n")
        for at, (tag, typ, value, *connections) in enumerate(ports):
            out.append(f"            - port:\n                id: {pid * 100 + first + at}\n")
            if tag is not None:
                out.append(f"                tag: {tag}\n")
            out.append(f"                typeInfo:\n                  type: {typ}\n")
            if value is not None:
                out.append(f"                value:\n                  type: {typ}\n                  value: {value}\n")
            if connections and connections[0]:
                out.append("                outgoing_connections:\n")
                for to_patch, to_port in connections[0]:
                    out.append(f"                  - fromPatch: {pid}\n                    fromPort: {pid * 100 + first + at}\n"
                               f"                    toPatch: {to_patch}\n                    toPort: {to_patch * 100 + to_port}\n")


def math(out, pid, name, prototype, builtin, typ, operand, targets):
    """A two-input operator whose first input is connected and whose second holds `operand`."""
    patch(out, pid, name, prototype, builtin, [(None, typ, None), (None, typ, operand)],
          [(1, typ, None, targets)])


def structure_key(out, pid, name, key, targets):
    patch(out, pid, name, "builtin.structure.dictionary.key", 9003,
          [(1, "unstructured", None), (2, "string", text_value(key))], [(10, "unstructured", None, targets)])


def text(out, pid, name, font_size, colour, position, height):
    """A text layer whose Text (in-port 1) and Position (in-port 5) may be connected; left-aligned in a
    frame COLUMN_WIDTH wide."""
    patch(out, pid, name, "builtin.layer.text", 7002,
          [(1, "boolean", "true"), (12, "string", text_value("")), (16, "string", "System-Bold"),
           (17, "float", font_size), (11, "vec4", vec(colour)), (2, "vec3", vec(position)),
           (14, "vec2", vec((0.5, 0.5))), (3, "vec2", vec((COLUMN_WIDTH, height))), (7, "float", 1),
           (13, "float", 1), (4, "vec3", vec((0, 0, 0))), (5, "vec3", vec((0.5, 0.5, 0)))])


def generate():
    out = []
    # Ids: the data file 10, its members 11 and 12, the loop 13, arithmetic 14 and 15, the position 16,
    # the layers from 20, the observed loops from 30. Input n of patch p is port p * 100 + n.
    patch(out, 10, "#TEST_groceries", "builtin.dataFile", 9009,
          [(10, "unstructured", f"!<!id> {DATA_FILE_ID}")], [(100, "unstructured", None, [(11, 0), (12, 0)])])
    structure_key(out, 11, "#TEST_title", "title", [(21, 1)])
    structure_key(out, 12, "Items", "items", [(13, 0)])
    patch(out, 13, "Loop Over Array", "builtin.loop.fromArray", 10004, [(1, "unstructured", None)],
          [(101, "int", None, [(14, 0), (31, 0)]), (100, "unstructured", None, [(20, 1), (30, 0)])])
    # One row per item: Y = index * 44 - 150.
    math(out, 14, "Row offset", "builtin.math.mul", 1002, "int", ROW, [(15, 0)])
    math(out, 15, "Y", "builtin.math.add", 1000, "int", FIRST_ROW, [(16, 1)])
    patch(out, 16, "Position", "builtin.point3D", 8001,
          [(1, "float", 0), (2, "float", None), (3, "float", 0)],
          [(4, "vec3", None, [(20, 5), (32, 0)])])
    text(out, 20, "Item", 24, (1, 1, 1, 1), (0, 0, 0), 36)
    text(out, 21, "Title", 34, (1, 0.8, 0.3, 1), (0, TITLE_Y, 0), 44)
    patch(out, 22, "Background", "builtin.layer.fill", 7004,
          [(1, "boolean", "true"), (7, "float", 1), (6, "vec4", vec((0.12, 0.13, 0.16, 1)))])

    # What a run reports: the items loop gathered, its length, the positions gathered.
    patch(out, 30, "#TEST_items", "builtin.loop.toArray", 10007, [(100, "unstructured", None)],
          [(1000, "unstructured", None)])
    patch(out, 31, "#TEST_item_count", "builtin.loop.count", 10009, [(100, "int", None)], [(1000, "int", None)])
    patch(out, 32, "#TEST_positions", "builtin.loop.toArray", 10007, [(100, "vec3", None)],
          [(1000, "unstructured", None)])

    def hierarchy(indent):
        pad = " " * indent
        return (f"{pad}patch_id: 0\n{pad}sublayers:\n{pad}  - patch_id: 22\n{pad}  - patch_id: 21\n"
                f"{pad}  - patch_id: 20\n")

    head = ("# Written by make_graph.py: a data file's items shown as a list of text layers.\n"
            "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n"
            "    name: \"Data list\"\n    builtin: 0\n    subpatches:\n")
    resources = f"resources:\n  - name: groceries.json\n    id: {DATA_FILE_ID}\n    type: unstructured\n    size: 72\n"
    return head + "".join(out) + "    layer_hierarchy:\n" + hierarchy(6) + "layer_hierarchy:\n" + hierarchy(2) + resources


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write(generate())


if __name__ == "__main__":
    main()
