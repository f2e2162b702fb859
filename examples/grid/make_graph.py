#!/usr/bin/env python3
"""Writes the composition of this folder, its "graph".

    make_graph.py [FOLDER]

A Loop of 12 indices lays out 12 rectangles as a grid of 4 columns and 3 rows; a Loop Filter keeps the
cells on the diagonal (column equal to row), where a second rectangle patch draws a marker. README.md
beside this file lists the values and layers a run gives.
"""

import os
import sys

COLUMNS = 4
CELL = 80  # points from one cell to the next
CELL_SIZE = 70


def vec(values):
    return "[" + ", ".join(repr(float(v)) for v in values) + "]"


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


def rectangle(out, pid, name, colour, size):
    patch(out, pid, name, "builtin.layer.rectangle", 7000,
          [(1, "boolean", "true"), (2, "vec3", vec((0, 0, 0))), (14, "vec2", vec((0.5, 0.5))),
           (3, "vec2", vec(size)), (6, "vec4", vec(colour)), (7, "float", 1), (13, "float", 1),
           (4, "vec3", vec((0, 0, 0))), (5, "vec3", vec((0.5, 0.5, 0)))])


def generate():
    out = []
    # Ids: the Loop 10, arithmetic and comparison 11 to 16 and 19, the position 17, the filter 18, the
    # layers 20 and 21, the observed patches from 30. Input n of patch p is port p * 100 + n.
    patch(out, 10, "Loop", "builtin.loop", 10000, [(1, "int", 12)],
          [(100, "int", None, [(11, 0), (12, 0), (30, 0)])])
    math(out, 11, "Column", "builtin.math.mod", 1004, "int", COLUMNS, [(13, 0), (16, 0)])
    math(out, 12, "Row", "builtin.math.div", 1003, "int", COLUMNS, [(14, 0), (16, 1)])
    # Centred on the screen: x = column * 80 - 120, y = row * 80 - 80.
    math(out, 13, "Column offset", "builtin.math.mul", 1002, "int", CELL, [(15, 0)])
    math(out, 14, "Row offset", "builtin.math.mul", 1002, "int", CELL, [(19, 0)])
    math(out, 15, "X", "builtin.math.add", 1000, "int", -CELL * (COLUMNS - 1) // 2, [(17, 0)])
    math(out, 19, "Y", "builtin.math.add", 1000, "int", -CELL, [(17, 1)])
    patch(out, 16, "On the diagonal", "builtin.compare.eq", 3000, [(None, "int", None), (None, "int", None)],
          [(1, "boolean", None, [(18, 1)])])
    patch(out, 17, "Position", "builtin.point3D", 8001,
          [(1, "float", None), (2, "float", None), (3, "float", 0)],
          [(4, "vec3", None, [(20, 1), (18, 0), (31, 0)])])
    patch(out, 18, "Diagonal cells", "builtin.loop.select", 10005, [(100, "vec3", None), (200, "int", None)],
          [(1000, "vec3", None, [(21, 1), (32, 0), (33, 0)])])
    rectangle(out, 20, "Cells", (0.25, 0.45, 0.85, 1), (CELL_SIZE, CELL_SIZE))
    rectangle(out, 21, "Markers", (1, 1, 1, 1), (24, 24))

    # What a run reports: the cells counted, the positions gathered, the markers counted and gathered.
    patch(out, 30, "#TEST_cells", "builtin.loop.count", 10009, [(100, "int", None)], [(1000, "int", None)])
    patch(out, 31, "#TEST_positions", "builtin.loop.toArray", 10007, [(100, "vec3", None)],
          [(1000, "unstructured", None)])
    patch(out, 32, "#TEST_markers", "builtin.loop.count", 10009, [(100, "int", None)], [(1000, "int", None)])
    patch(out, 33, "#TEST_marker_positions", "builtin.loop.toArray", 10007, [(100, "vec3", None)],
          [(1000, "unstructured", None)])

    def hierarchy(indent):
        pad = " " * indent
        return f"{pad}patch_id: 0\n{pad}sublayers:\n{pad}  - patch_id: 20\n{pad}  - patch_id: 21\n"

    head = ("# Written by make_graph.py: a grid of 12 rectangles from a Loop, with a Loop Filter.\n"
            "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n"
            "    name: \"Grid\"\n    builtin: 0\n    subpatches:\n")
    return head + "".join(out) + "    layer_hierarchy:\n" + hierarchy(6) + "layer_hierarchy:\n" + hierarchy(2)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write(generate())


if __name__ == "__main__":
    main()
