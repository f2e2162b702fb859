#!/usr/bin/env python3
"""Writes the composition of this folder: its "graph".

    make_graph.py [FOLDER]

A list of eight rows scrolled by a finger: Mouse reports the touch, Point Unpack takes its y, and a
Momentum Scrolling Engine turns the drag into the list's position, coasting on after the finger lifts
and settling on the list's end. README.md beside this file shows the values and how to run it with the
fling scripted in input.jsonl. The port and patch writers are the spring example's.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing left behind in the spring folder
sys.path.insert(0, os.path.join(HERE, "..", "spring"))
from make_graph import ENABLE, out_of, patch, to, vec  # noqa: E402

ROWS = 8
ROW_PITCH = 80
# The list's lowest position: it scrolls up by five rows at most.
START_BOUNDARY = -5 * ROW_PITCH


def layer_ports(position, size, colour=None):
    """The inputs of a rectangle or a layer group; a position of None is left for a connection."""
    ports = ENABLE + [(2, "vec3", None if position is None else vec(position)), (14, "vec2", vec((0.5, 0.5))),
                      (3, "vec2", vec(size))]
    if colour is not None:
        ports.append((6, "vec4", vec(colour)))
    return ports + [(7, "float", 1), (13, "float", 1), (4, "vec3", vec((0, 0, 0))),
                    (5, "vec3", vec((0.5, 0.5, 0)))]


def generate():
    out = []
    BACKGROUND, LIST, FIRST_ROW = 10, 11, 12
    MOUSE, FINGER, SCROLL, PLACE = 30, 31, 32, 33

    patch(out, BACKGROUND, "Background", "builtin.layer.fill", 7004,
          ENABLE + [(7, "float", 1), (6, "vec4", vec((0.95, 0.95, 0.97, 1)))])
    patch(out, LIST, "List", "builtin.layer.layer", 7000,
          layer_ports(None, (300, ROWS * ROW_PITCH)))
    for row in range(ROWS):
        shade = 0.75 if row % 2 == 0 else 0.85
        y = (row - (ROWS - 1) / 2) * ROW_PITCH
        patch(out, FIRST_ROW + row, f"Row {row + 1}", "builtin.layer.rectangle", 7000,
              layer_ports((0, y, 0), (280, ROW_PITCH - 10), (shade, shade, 1, 1)))

    # The finger: Down samples the scroller, the touch's y is what it follows.
    patch(out, MOUSE, "#TEST_down", "builtin.mouse", 5001, [],
          [(100, "boolean", None, [(MOUSE, out_of(MOUSE, 0), SCROLL, to(SCROLL, 0))]),
           (200, "vec2", None, [(MOUSE, out_of(MOUSE, 1), FINGER, to(FINGER, 0))])])
    patch(out, FINGER, "Finger", "builtin.getPoint", 8003, [(100, "vec2", None, (), 1)],
          [(201, "float", None, (), 1),
           (202, "float", None, [(FINGER, out_of(FINGER, 1), SCROLL, to(SCROLL, 1))], 1)])
    # The inputs in the record's order (the frictions before the boundaries). Rubber Band Friction 20
    # damps the band critically, and Stick To Boundaries keeps it on once it has caught the list.
    patch(out, SCROLL, "#TEST_scroll", "builtin.momentumScrolling", 4010,
          [(1, "boolean", None), (2, "float", None), (5, "float", 4.0), (6, "float", 20.0),
           (3, "float", float(START_BOUNDARY)), (4, "float", 0.0), (7, "float", 100.0), (8, "boolean", "true")],
          [(100, "float", None, [(SCROLL, out_of(SCROLL), PLACE, to(PLACE, 1))])])
    patch(out, PLACE, "#TEST_list_position", "builtin.point3D", 8001,
          [(1, "float", 0, (), 1), (2, "float", None, (), 1), (3, "float", 0, (), 1)],
          [(4, "vec3", None, [(PLACE, out_of(PLACE), LIST, to(LIST, 1))], 1)])

    def hierarchy(indent):
        pad = " " * indent
        rows = "".join(f"{pad}      - patch_id: {FIRST_ROW + row}\n" for row in range(ROWS))
        return (f"{pad}patch_id: 0\n{pad}sublayers:\n{pad}  - patch_id: {BACKGROUND}\n"
                f"{pad}  - patch_id: {LIST}\n{pad}    sublayers:\n" + rows)

    head = ("# Written by make_graph.py: a list of eight rows scrolled with momentum by a finger.\n"
            "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n"
            "    name: \"Scroll list\"\n    builtin: 0\n    subpatches:\n")
    return head + "".join(out) + "    layer_hierarchy:\n" + hierarchy(6) + "layer_hierarchy:\n" + hierarchy(2)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write(generate())


if __name__ == "__main__":
    main()
