#!/usr/bin/env python3
"""Writes the composition of this folder: its "graph".

    make_graph.py [FOLDER]

A square that springs between two places on every tap, beside one that moves there with a classic
animation. An interaction patch on the background reports the taps, which input.jsonl beside this file
scripts, and a Counter counts them. README.md beside this file shows the values and how to run it.
"""

import os
import sys


def vec(values):
    return "[" + ", ".join(repr(float(v)) for v in values) + "]"


def port(out, pid, tag, typ, value=None, connections=(), subtype=None):
    out.append(f"            - port:\n                id: {pid}\n                tag: {tag}\n"
               f"                typeInfo:\n                  type: {typ}\n")
    if subtype is not None:
        out.append(f"                  subtype: {subtype}\n")
    if value is not None:
        out.append(f"                value:\n                  type: {typ}\n                  value: {value}\n")
    if connections:
        out.append("                outgoing_connections:\n")
        for from_patch, from_port, to_patch, to_port in connections:
            out.append(f"                  - fromPatch: {from_patch}\n                    fromPort: {from_port}\n"
                       f"                    toPatch: {to_patch}\n                    toPort: {to_port}\n")


def patch(out, pid, name, prototype, builtin, inports, outports=()):
    """Ports are (tag, type, value[, connections[, subtype]]); a port's id is the patch id times 100
    plus its position (inputs from 1, outputs from 51)."""
    out.append(f"      - patch:\n          id: {pid}\n          name: \"{name}\"\n"
               f"          prototype: {prototype}\n          builtin: {builtin}\n")
    for key, ports, first in (("inports", inports, 1), ("outports", outports, 51)):
        if ports:
            out.append(f"          {key}:\n")
            for at, (tag, typ, value, *rest) in enumerate(ports):
                port(out, pid * 100 + first + at, tag, typ, value, *rest)


def to(patch_id, position):
    """The id of input `position` (from 0) of patch `patch_id`."""
    return patch_id * 100 + 1 + position


def out_of(patch_id, position=0):
    return patch_id * 100 + 51 + position


ENABLE = [(1, "boolean", "true")]


def rectangle(out, pid, name, colour):
    """An 80 x 80 square; its Position (a vec3, input 1) is left for a connection."""
    patch(out, pid, name, "builtin.layer.rectangle", 7000,
          ENABLE + [(2, "vec3", None), (14, "vec2", vec((0.5, 0.5))), (3, "vec2", vec((80, 80))),
                    (6, "vec4", vec(colour)), (7, "float", 1), (13, "float", 1), (4, "vec3", vec((0, 0, 0))),
                    (5, "vec3", vec((0.5, 0.5, 0)))])


def generate():
    out = []
    TOUCH, TAPS, TARGET, SPRING, CLASSIC, SPRING_POINT, CLASSIC_POINT = 21, 22, 23, 24, 25, 26, 27
    BACKGROUND, SPRUNG, CLASSIC_SQUARE = 10, 11, 12

    patch(out, BACKGROUND, "Background", "builtin.layer.fill", 7004,
          ENABLE + [(7, "float", 1), (6, "vec4", vec((0.12, 0.13, 0.16, 1)))])
    rectangle(out, SPRUNG, "Sprung", (0.95, 0.45, 0.3, 1))
    rectangle(out, CLASSIC_SQUARE, "Classic", (0.3, 0.6, 0.95, 1))

    # The touches on the background (its layer given by id); its Tap output pulses once per tap.
    patch(out, TOUCH, "#TEST_down", "builtin.layer.interaction", 7500,
          [(100, "unstructured", f"!<!id> {BACKGROUND}", (), 1), (1, "boolean", "true")],
          [(1001, "boolean", None), (1003, "boolean", None, [(TOUCH, out_of(TOUCH, 1), TAPS, to(TAPS, 0))], 1),
           (1010, "vec2", None, (), 1), (1005, "float", None)])
    # Every tap flips the count between 0 and 1.
    patch(out, TAPS, "#TEST_taps", "builtin.counter", 4007,
          [(11, "boolean", None, (), 1), (12, "boolean", "false", (), 1), (13, "boolean", "false", (), 1),
           (14, "int", 0), (15, "int", 2)],
          [(100, "int", None, [(TAPS, out_of(TAPS), TARGET, to(TARGET, 0))])])
    # Where the squares go: x = -100 for count 0, 100 for count 1.
    patch(out, TARGET, "#TEST_target", "builtin.transition", 1007,
          [(1, "float", None, (), 6), (2, "float", -100), (3, "float", 100)],
          [(100, "float", None, [(TARGET, out_of(TARGET), SPRING, to(SPRING, 0)),
                                 (TARGET, out_of(TARGET), CLASSIC, to(CLASSIC, 0))])])
    patch(out, SPRING, "#TEST_spring", "builtin.bouncy", 4004,
          [(1, "float", None), (10, "float", 5), (11, "float", 10)],
          [(100, "float", None, [(SPRING, out_of(SPRING), SPRING_POINT, to(SPRING_POINT, 0))], 6)])
    patch(out, CLASSIC, "#TEST_classic", "builtin.classicAnimation", 4014,
          [(1, "float", None), (2, "float", 0.5, (), 7), (3, "int", 6, (), 2)],
          [(10, "float", None, [(CLASSIC, out_of(CLASSIC), CLASSIC_POINT, to(CLASSIC_POINT, 0))], 6)])
    for point, y, layer in ((SPRING_POINT, -80, SPRUNG), (CLASSIC_POINT, 80, CLASSIC_SQUARE)):
        patch(out, point, "Position", "builtin.point3D", 8001,
              [(1, "float", None, (), 1), (2, "float", y, (), 1), (3, "float", 0, (), 1)],
              [(4, "vec3", None, [(point, out_of(point), layer, to(layer, 1))], 1)])

    def hierarchy(indent):
        pad = " " * indent
        return (f"{pad}patch_id: 0\n{pad}sublayers:\n" +
                "".join(f"{pad}  - patch_id: {layer}\n" for layer in (BACKGROUND, SPRUNG, CLASSIC_SQUARE)))

    head = ("# Written by make_graph.py: a square on a spring and one on a classic animation, moved by taps.\n"
            "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n"
            "    name: \"Spring\"\n    builtin: 0\n    subpatches:\n")
    return head + "".join(out) + "    layer_hierarchy:\n" + hierarchy(6) + "layer_hierarchy:\n" + hierarchy(2)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write(generate())


if __name__ == "__main__":
    main()
