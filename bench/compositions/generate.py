#!/usr/bin/env python3
"""Writes large compositions for timing whole frames with `kelvo-run --timing`.

    generate.py KIND N FOLDER

KIND is one of
  chain   N additions, each reading the one before
  placed  the same chain with every addition placed in the graph, in rows of 40 (the other kinds leave
          positions out, so their nodes lie piled at the graph's origin)
  steady  the same chain with nothing driving it: after the first frame no patch needs evaluating
  shuffled  the chain with its additions listed in a fixed random order: evaluation order and document
          order differ, as they do in documents edited over time
  wide    N independent additions
  loop    one addition over a loop of N slices (a Loop patch with Count N feeds it)
  layers  N colour fill layers
  rectangles  N rectangle layers of 30 x 30 points, siblings at the top level, every 40 points in rows of
          100 from (16, 16) (anchored at their top-left corner), nothing animating them; their nodes placed
          in rows of 40
Every kind but steady and rectangles is driven by a Repeating Animation whose output changes every frame, so no patch
can skip its evaluation. The last addition (the only one of loop) is a test port named "last", so
`kelvo-run --values` shows what the graph computed. The result is the folder FOLDER holding the
document "graph".
"""

import os
import random
import sys

BUILTIN_ADD = 1000
BUILTIN_REPEATING_MOTION = 4015
BUILTIN_LOOP = 10000
BUILTIN_FILL_LAYER = 7004
BUILTIN_LAYER = 7000


# Ports are numbered apart from patches, since a document's identifiers must all differ: the ports of patch
# P are PORT_BASE + P * 10 + k.
PORT_BASE = 1_000_000_000


def port_id(patch_id, k):
    return PORT_BASE + patch_id * 10 + k


def port(out, indent, pid, typ, tag=None, value=None, connections=()):
    pad = " " * indent
    out.append(f"{pad}- port:\n")
    out.append(f"{pad}    id: {pid}\n")
    if tag is not None:
        out.append(f"{pad}    tag: {tag}\n")
    out.append(f"{pad}    typeInfo:\n{pad}      type: {typ}\n")
    if value is not None:
        out.append(f"{pad}    value:\n{pad}      type: {typ}\n{pad}      value: {value}\n")
    if connections:
        out.append(f"{pad}    outgoing_connections:\n")
        for from_patch, from_port, to_patch, to_port in connections:
            out.append(f"{pad}      - fromPatch: {from_patch}\n{pad}        fromPort: {from_port}\n"
                       f"{pad}        toPatch: {to_patch}\n{pad}        toPort: {to_port}\n")


def patch(out, pid, name, prototype, builtin, inports, outports, position=None):
    """inports and outports: lists of keyword dictionaries for port(); position: grid cells (x, y) or None."""
    out.append(f"      - patch:\n          id: {pid}\n          name: \"{name}\"\n"
               f"          prototype: {prototype}\n          builtin: {builtin}\n")
    if position is not None:
        out.append(f"          editorData:\n            position: [{position[0]}, {position[1]}]\n")
    for key, ports in (("inports", inports), ("outports", outports)):
        if ports:
            out.append(f"          {key}:\n")
            for p in ports:
                port(out, 12, **p)


def source(out, pid, targets):
    """A Repeating Animation (ports port_id(pid, k)) whose Progress (port k = 9) feeds every (patch, port) target."""
    patch(out, pid, "Source", "builtin.repeatingMotion", BUILTIN_REPEATING_MOTION,
          [dict(pid=port_id(pid, 1), typ="boolean", tag=1, value="true"),
           dict(pid=port_id(pid, 2), typ="float", tag=2, value=1),
           dict(pid=port_id(pid, 3), typ="int", tag=3, value=0),
           dict(pid=port_id(pid, 4), typ="boolean", tag=4, value="false"),
           dict(pid=port_id(pid, 5), typ="boolean", tag=5, value="true")],
          [dict(pid=port_id(pid, 9), typ="float", tag=10,
                connections=[(pid, port_id(pid, 9), p, q) for p, q in targets])])


def add(out, pid, connections, first_value=None, name=None, position=None):
    """An addition with inputs k = 1 and 2 (the second holds 1) and output k = 9."""
    patch(out, pid, name or f"Add {pid}", "builtin.math.add", BUILTIN_ADD,
          [dict(pid=port_id(pid, 1), typ="float", value=first_value), dict(pid=port_id(pid, 2), typ="float", value=1)],
          [dict(pid=port_id(pid, 9), typ="float", tag=1,
                connections=[(pid, port_id(pid, 9), p, q) for p, q in connections])],
          position)


def vec(values):
    return "[" + ", ".join(repr(float(v)) for v in values) + "]"


def rectangle(out, pid, name, position, node_position):
    """A grey 30 x 30 rectangle layer anchored at its top-left corner, at `position` on the screen and
    `node_position` in the graph; its 13 ports are PORT_BASE + pid * 13 + k (k from 0 to 12)."""
    ports = [(1, "boolean", "true"), (2, "vec3", vec((*position, 0))), (14, "vec2", vec((0, 0))),
             (3, "vec2", vec((30, 30))), (6, "vec4", vec((0.5, 0.5, 0.5, 1))), (7, "float", 1),
             (13, "float", 1), (4, "vec3", vec((0, 0, 0))), (5, "vec3", vec((0.5, 0.5, 0))),
             (160, "vec4", vec((0, 0, 0, 1))), (161, "float", 0), (163, "float", 1), (162, "vec2", vec((0, 0)))]
    patch(out, pid, name, "builtin.layer.rectangle", BUILTIN_LAYER,
          [dict(pid=PORT_BASE + pid * 13 + k, typ=typ, tag=tag, value=value)
           for k, (tag, typ, value) in enumerate(ports)], [], node_position)


def generate(kind, n):
    out = []
    layers = []
    first = 100  # ids of generated patches start here; the source is patch 2
    last = "#TEST_last"
    if kind in ("chain", "placed", "steady", "shuffled"):
        if kind != "steady":
            source(out, 2, [(first, port_id(first, 1))])
        additions = []
        for i in range(n):
            pid = first + i
            addition = []
            add(addition, pid, [(pid + 1, port_id((pid + 1), 1))] if i + 1 < n else [],
                first_value=0.5 if kind == "steady" and i == 0 else None, name=last if i + 1 == n else None,
                position=(30 * (i % 40), 8 * (i // 40)) if kind == "placed" else None)
            additions.append(addition)
        if kind == "shuffled":
            random.Random(1).shuffle(additions)
        for addition in additions:
            out.extend(addition)
    elif kind == "wide":
        source(out, 2, [(first + i, port_id((first + i), 1)) for i in range(n)])
        for i in range(n):
            add(out, first + i, [], name=last if i + 1 == n else None)
    elif kind == "loop":
        source(out, 2, [(first + 1, port_id((first + 1), 2))])
        patch(out, first, "Loop", "builtin.loop", BUILTIN_LOOP,
              [dict(pid=port_id(first, 1), typ="int", tag=1, value=n)],
              [dict(pid=port_id(first, 9), typ="int", tag=100, connections=[(first, port_id(first, 9), first + 1, port_id((first + 1), 1))])])
        patch(out, first + 1, last, "builtin.math.add", BUILTIN_ADD,
              [dict(pid=port_id((first + 1), 1), typ="float"), dict(pid=port_id((first + 1), 2), typ="float")],
              [dict(pid=port_id((first + 1), 9), typ="float", tag=1)])
    elif kind == "layers":
        source(out, 2, [(first + i, port_id((first + i), 7)) for i in range(n)])
        for i in range(n):
            pid = first + i
            patch(out, pid, f"Fill {i}", "builtin.layer.fill", BUILTIN_FILL_LAYER,
                  [dict(pid=port_id(pid, 1), typ="boolean", tag=1, value="true"),
                   dict(pid=port_id(pid, 7), typ="float", tag=7),
                   dict(pid=port_id(pid, 6), typ="vec4", tag=6, value="[0.5, 0.5, 0.5, 1]")],
                  [])
            layers.append(pid)
    elif kind == "rectangles":
        for i in range(n):
            pid = first + i
            rectangle(out, pid, f"Rectangle {i}", (16 + 40 * (i % 100), 16 + 40 * (i // 100)),
                      (30 * (i % 40), 8 * (i // 40)))
            layers.append(pid)
    else:
        raise SystemExit(
            f"unknown kind {kind}; use chain, placed, steady, shuffled, wide, loop, layers or rectangles")

    head = ["_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n",
            f"    name: \"{kind} {n}\"\n    builtin: 0\n    subpatches:\n"]
    hierarchy = "  patch_id: 0\n"
    if layers:
        hierarchy += "  sublayers:\n" + "".join(f"    - patch_id: {pid}\n" for pid in layers)
    root_hierarchy = "    layer_hierarchy:\n" + "".join("    " + line + "\n" for line in hierarchy.splitlines())
    return "".join(head + out) + root_hierarchy + "layer_hierarchy:\n" + hierarchy


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    kind, count, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    if not count.isdigit() or int(count) < 1:
        raise SystemExit("N must be a whole number of 1 or more")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write(generate(kind, int(count)))


if __name__ == "__main__":
    main()
