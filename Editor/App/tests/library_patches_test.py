#!/usr/bin/env python3
"""Scripted touches through kelvo-run against the program's own library patches.

    library_patches_test.py KELVO_RUN PATCH_FOLDER

For each case the library patch document from PATCH_FOLDER (the "Lattix" folder the build makes) is put,
as the user's graph would hold it, into a small composition with a 200 x 100 rectangle (layer 10, in the
middle of a 375 x 667 screen, or wider when the case says so); the patch is named "#TEST_out" so that
kelvo-run reports its first output, and a splitter "#TEST_second" reports its second output. Long press
and double tap are fed by an Interaction patch on the rectangle, as the editor inserts them. The touches
are scripted with --input; the values of the frames named by each case are checked. The driven cases
bind the scroll's output to the layer's Position, as the editor's Scroll X and Scroll Y do, and check
where kelvo-run draws the layer (--layers) frame by frame.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

LAYER = 10
HEAD = "_version: 112\n_compatibilityVersion: 111\n"


def touch(x, y):
    return {"touches": [{"location": [x, y], "force": 1, "id": 1, "layerId": LAYER, "layerLocation": [0, 0]}]}


def drag(start_frame, points):
    """A touch at each point in successive frames from start_frame, lifted in the frame after."""
    script = [(start_frame + index, touch(x, y)) for index, (x, y) in enumerate(points)]
    return script + [(start_frame + len(points), {})]


def press(start_frame, frames):
    return [(start_frame, touch(0, 0)), (start_frame + frames, {})]


def root_block(graph):
    """The document's root patch as a subpatch of another patch: its lines, indented for that."""
    lines = graph.split("\n")
    start = lines.index("root:") + 1
    out = []
    for line in lines[start:]:
        if not line.strip():
            continue
        out.append("      - patch:" if line == "  patch:" else "      " + line)
    return out


def root_ports(block, section):
    """{tag: (first line of the port, last line)} of the root's inputs or outputs in `block`."""
    ports = {}
    inside = False
    current = None
    for number, line in enumerate(block):
        if re.fullmatch(r" {10}(inports|outports|subpatches):", line):
            inside = line.strip() == section + ":"
            current = None
            continue
        if not inside:
            continue
        if line == " " * 12 + "- port:":
            current = [number, number, None]
        elif current is not None:
            current[1] = number
            found = re.fullmatch(r" {16}tag: (\d+)", line)
            if found:
                current[2] = int(found.group(1))
                ports[current[2]] = current
    return {tag: (first, last) for tag, (first, last, _) in ports.items()}


def port_id(block, first):
    return int(re.search(r"id: (\d+)", block[first + 1]).group(1))


def composition(graph, inputs, width, feed_down, height=100, position=(0, 0)):
    block = root_block(graph)
    patch_id = int(re.search(r"id: (\d+)", block[1]).group(1))
    block[2] = re.sub(r'name: ".*"', 'name: "#TEST_out"', block[2])
    ins = root_ports(block, "inports")
    outs = root_ports(block, "outports")
    # The values the case gives, in place of the document's: the last line of a root input is its value.
    for tag, text in inputs.items():
        first, last = ins[tag]
        block[last] = re.sub(r"value: .*", "value: " + text, block[last])
    out_ids = [port_id(block, first) for first, _ in sorted(outs.values())]
    parts = [HEAD, "root:\n  patch:\n    id: 1\n    name: Test\n    builtin: 0\n    subpatches:\n"]
    parts.append(f"      - patch:\n          id: {LAYER}\n          name: Box\n"
                 "          prototype: builtin.layer.rectangle\n          builtin: 7000\n          inports:\n")
    layer_inputs = [(1, "boolean", "true"), (2, "vec3", f"[{float(position[0])}, {float(position[1])}, 0.0]"),
                    (14, "vec2", "[0.5, 0.5]"), (3, "vec2", f"[{float(width)}, {float(height)}]"),
                    (6, "vec4", "[0.5, 0.5, 0.5, 1.0]"), (7, "float", "1.0"), (13, "float", "1.0"), (4, "vec3", "[0.0, 0.0, 0.0]"), (5, "vec3", "[0.5, 0.5, 0.0]")]
    for index, (tag, typ, value) in enumerate(layer_inputs):
        parts.append(f"            - port:\n                id: {LAYER * 100 + index + 1}\n                tag: {tag}\n"
                     f"                typeInfo:\n                  type: {typ}\n"
                     f"                value:\n                  type: {typ}\n                  value: {value}\n")
    if feed_down:
        first_input = port_id(block, min(first for first, _ in ins.values()))
        parts.append(f"""      - patch:
          id: 20
          name: Interaction
          prototype: builtin.layer.interaction
          builtin: 7500
          inports:
            - port:
                id: 2001
                tag: 100
                typeInfo:
                  type: unstructured
                  subtype: 1
                value:
                  type: unstructured
                  value: !<!id> {LAYER}
            - port:
                id: 2002
                tag: 1
                typeInfo:
                  type: boolean
                value:
                  type: boolean
                  value: true
          outports:
            - port:
                id: 2051
                tag: 1001
                typeInfo:
                  type: boolean
                outgoing_connections:
                  - fromPatch: 20
                    fromPort: 2051
                    toPatch: {patch_id}
                    toPort: {first_input}
""")
    parts.append("\n".join(block) + "\n")
    if len(out_ids) > 1:
        # The connection from the patch's second output, listed under that port.
        second_first = sorted(outs.values())[1][0]
        second_type = re.search(r"type: (\w+)", block[second_first + 5] + block[second_first + 4]).group(1)
        text = "\n".join(block)
        parts[-1] = text.replace(
            block[second_first + 1] + "\n",
            block[second_first + 1] + "\n" + " " * 16 + "outgoing_connections:\n" +
            " " * 18 + f"- fromPatch: {patch_id}\n" + " " * 20 + f"fromPort: {out_ids[1]}\n" +
            " " * 20 + "toPatch: 30\n" + " " * 20 + "toPort: 3001\n", 1) + "\n"
        parts.append(f"""      - patch:
          id: 30
          name: "#TEST_second"
          prototype: builtin.splitter
          builtin: 4001
          inports:
            - port:
                id: 3001
                tag: 1
                typeInfo:
                  type: {second_type}
          outports:
            - port:
                id: 3051
                tag: 2
                typeInfo:
                  type: {second_type}
""")
    parts.append(f"    layer_hierarchy:\n      patch_id: 0\n      sublayers:\n        - patch_id: {LAYER}\n"
                 f"layer_hierarchy:\n  patch_id: 0\n  sublayers:\n    - patch_id: {LAYER}\n")
    return "".join(parts)


def layer_reference(tag):
    return {tag: f"!<!id> {LAYER}"}


def near(expected, tolerance=0.01):
    def check(value):
        values = value if isinstance(value, list) else [value]
        wanted = expected if isinstance(expected, (list, tuple)) else [expected]
        return len(values) == len(wanted) and all(abs(v - w) <= tolerance for v, w in zip(values, wanted))
    check.text = f"{expected} ± {tolerance}"
    return check


def below(limit):
    def check(value):
        return value < limit
    check.text = f"< {limit}"
    return check


def between(low, high):
    def check(value):
        return low < value < high
    check.text = f"between {low} and {high}"
    return check


# Each case: name, document, the root inputs it sets (tag: value text), the rectangle's width, whether an
# Interaction patch feeds the first input, the input script, frames to run, checks of single frames
# (frame, "out" or "second", check) and of whole runs ("out" or "second", frames where it must be true).
SCROLL_BOTH = {**layer_reference(10), 15: "1", 16: "1"}
SCROLL_X = {**layer_reference(10), 15: "1", 16: "0"}
SWIPE_X = {**layer_reference(100), 10: "1", 11: "0.0", 12: "100.0"}
SWIPE_Y = {**layer_reference(100), 10: "2", 11: "-50.0", 12: "50.0"}
FLING_LEFT = [(0, 0), (-20, 5), (-50, 10), (-90, 15), (-140, 20)]
CASES = [
    ("scroll follows the finger on both axes, coasts on and springs back onto its bounds",
     "lattix.scroll", SCROLL_BOTH, 1000, False, drag(2, FLING_LEFT), 150,
     [(0, "out", near(0)), (6, "out", near(-140)), (6, "second", near(20)),
      # Released at -140 going left: it coasts beyond, up to the centred wide layer's bound, where its right
      # edge is at the screen's: (1 - 0.5) * (375 - 1000).
      (20, "out", below(-200)), (149, "out", near(-312.5, 0.5)),
      # The layer is no taller than the screen: y springs back to where it stood.
      (149, "second", near(0, 0.5))], []),
    ("scroll x leaves y alone and follows a second drag from where the first left it",
     "lattix.scroll", SCROLL_X, 1000, False,
     drag(2, FLING_LEFT) + drag(160, [(0, 0), (30, 40), (60, 80)]), 170,
     [(6, "out", near(-140)), (6, "second", near(0)), (158, "out", near(-312.5, 0.5)),
      (162, "out", near(-252.5, 0.5)), (162, "second", near(0))], []),
    ("scroll of a wide layer pulled right rests with its left edge at the screen's",
     "lattix.scroll", SCROLL_X, 1000, False, drag(2, [(0, 0), (150, 0), (400, 0)]), 150,
     [(4, "out", near(400)), (149, "out", near(312.5, 0.5))], []),
    ("scroll starts from Start X and Start Y and a layer no larger than the screen springs back there",
     "lattix.scroll", {**SCROLL_BOTH, 11: "60.0", 12: "-20.0"}, 200, False,
     drag(2, [(0, 0), (40, 30), (80, 60)]), 120,
     [(0, "out", near(60)), (0, "second", near(-20)), (1, "out", near(60)), (4, "out", near(140)),
      (4, "second", near(40)), (119, "out", near(60, 0.5)), (119, "second", near(-20, 0.5))], []),
    ("swipe x past the midpoint springs on to position 2",
     "lattix.kineticSwitch", SWIPE_X, 200, False, drag(2, [(0, 0), (30, 0), (70, 3)]), 90,
     [(4, "out", near(70)), (4, "second", near(0.7)), (20, "out", between(80, 120)),
      (89, "out", near(100, 0.5)), (89, "second", near(1, 0.005))], []),
    ("swipe x short of the midpoint springs back to position 1",
     "lattix.kineticSwitch", SWIPE_X, 200, False, drag(2, [(0, 0), (20, 0), (40, 0)]), 90,
     [(4, "out", near(40)), (89, "out", near(0, 0.5)), (89, "second", near(0, 0.005))], []),
    ("swipe y follows y only, from position 1, and switches back on a second swipe",
     "lattix.kineticSwitch", SWIPE_Y, 200, False,
     drag(2, [(0, 0), (40, 30), (-40, 60)]) + drag(100, [(0, 0), (0, -80)]), 200,
     [(1, "out", near(-50)), (4, "out", near(10)), (98, "out", near(50, 0.5)),
      (101, "out", near(-30, 0.5)), (199, "out", near(-50, 0.5)), (199, "second", near(0, 0.005))], []),
    ("long press fires once, half a second into a hold",
     "lattix.longPress", {}, 200, True, press(2, 45), 60, [], [("out", [32])]),
    ("long press does not fire for a shorter press",
     "lattix.longPress", {}, 200, True, press(2, 25) + press(30, 20), 60, [], [("out", [])]),
    ("double tap fires as a second short tap ends, pressed within the interval of the first one's release",
     "lattix.doubleTap", {}, 200, True, press(2, 4) + press(16, 4) + press(60, 4) + press(90, 3), 100, [],
     [("out", [20])]),
    ("double tap does not fire for presses further apart than the interval",
     "lattix.doubleTap", {}, 200, True, press(2, 4) + press(26, 4) + press(60, 3), 80, [], [("out", [])]),
    ("double tap: the third tap of a triple tap starts over, and a fourth completes a second double tap",
     "lattix.doubleTap", {}, 200, True, press(2, 4) + press(12, 4) + press(22, 4) + press(32, 4), 60, [],
     [("out", [16, 36])]),
    ("double tap: a hold is no tap, neither before a quick tap nor after one",
     # 0.93 s held, then a tap a tenth of a second later; later a tap and, soon after it, a 0.5 s hold.
     "lattix.doubleTap", {}, 200, True, press(2, 56) + press(64, 4) + press(120, 4) + press(130, 30), 180, [],
     [("out", [])]),
    ("double tap: the two quick taps after a hold are a double tap",
     "lattix.doubleTap", {}, 200, True, press(2, 56) + press(64, 4) + press(74, 4), 100, [], [("out", [78])]),
    ("drag moves the position with the finger and keeps it; a second drag goes on from there",
     "lattix.drag", layer_reference(100), 200, False,
     drag(2, [(0, 0), (25, -10), (50, -30)]) + drag(10, [(50, -30), (80, -30)]), 20,
     [(4, "out", near([50, -30, 0])), (4, "second", lambda v: v is True), (8, "out", near([50, -30, 0])),
      (8, "second", lambda v: v is False), (11, "out", near([80, -30, 0])), (19, "out", near([80, -30, 0]))],
     []),
]


def driven_composition(graph, axis, size, position):
    """The scroll patch driving one component of the layer's Position through a Point 3D patch, as the
    editor's Scroll X or Scroll Y binds it: a layer of `size` standing at `position` (x, y) with the
    default centred anchor, the scroll started from that position."""
    component = {"x": 0, "y": 1}[axis]
    inputs = {**layer_reference(10), 15: "1" if axis == "x" else "0", 16: "1" if axis == "y" else "0",
              11: repr(float(position[0])), 12: repr(float(position[1]))}
    text = composition(graph, inputs, size[0], False, size[1], position)
    lines = text.split("\n")
    # The scroll's output of the axis: listed under that port, its connection into the Point 3D.
    tag = 111 if axis == "x" else 112
    at = lines.index(" " * 16 + f"tag: {tag}")
    id_line = next(i for i in range(at, 0, -1) if re.fullmatch(r" {16}id: \d+", lines[i]))
    port = int(lines[id_line].split()[-1])
    patch = int(lines[next(i for i, line in enumerate(lines) if 'name: "#TEST_out"' in line) - 1].split()[-1])
    entry = [" " * 18 + f"- fromPatch: {patch}", " " * 20 + f"fromPort: {port}", " " * 20 + "toPatch: 40",
             " " * 20 + f"toPort: {4001 + component}"]
    # The port may list a connection already (to "#TEST_second"): this one joins the list.
    header = " " * 16 + "outgoing_connections:"
    if header in lines[id_line:at]:
        listed = lines.index(header, id_line) + 1
        lines[listed:listed] = entry
    else:
        lines[at:at] = [header] + entry
    text = "\n".join(lines)
    values = [float(position[0]), float(position[1]), 0.0]
    point = ["      - patch:", "          id: 40", "          name: Position", "          prototype: builtin.point3D",
             "          builtin: 8001", "          inports:"]
    for index in range(3):
        point += [" " * 12 + "- port:", " " * 16 + f"id: {4001 + index}", " " * 16 + f"tag: {index + 1}",
                  " " * 16 + "typeInfo:", " " * 18 + "type: float", " " * 16 + "value:", " " * 18 + "type: float",
                  " " * 18 + f"value: {values[index]}"]
    point += ["          outports:", " " * 12 + "- port:", " " * 16 + "id: 4051", " " * 16 + "tag: 4",
              " " * 16 + "typeInfo:", " " * 18 + "type: vec3", " " * 16 + "outgoing_connections:",
              " " * 18 + "- fromPatch: 40", " " * 20 + "fromPort: 4051", " " * 20 + f"toPatch: {LAYER}",
              " " * 20 + f"toPort: {LAYER * 100 + 2}"]
    marker = "    layer_hierarchy:"
    return text.replace(marker, "\n".join(point) + "\n" + marker, 1)


def drawn_edges(record, screen=(375.0, 667.0)):
    """The layer's edges on the screen (left, top, right, bottom), placed by its anchor, position and size."""
    layer = record["layer"]
    (w, h), (ax, ay), (px, py) = layer["size"], layer["anchor"], layer["position"][:2]
    left = px + ax * (screen[0] - w)
    top = py + ay * (screen[1] - h)
    return {"left": left, "top": top, "right": left + w, "bottom": top + h}


# Each driven case: name, axis, the layer's size and position, the input script, frames to run and checks
# of the layer's drawn edges in single frames (frame, edge, check).
LAYER_CASES = [
    ("a tall list with the centred anchor stays where it stands and scrolls its whole length",
     "y", (200, 1000), (0, 0),
     # Pulled down past its top, then flung up past its bottom.
     drag(2, [(0, 0), (0, 100), (0, 250)]) + drag(120, [(0, 0), (0, -300), (0, -700), (0, -1100)]), 260,
     [(0, "top", near(-166.5)), (1, "top", near(-166.5)), (3, "top", near(-66.5)),
      # Let go 83.5 below the screen's top: it springs back to rest with its top edge at the screen's top.
      (118, "top", near(0, 0.5)),
      # Flung up: it comes to rest with its bottom edge at the screen's bottom.
      (259, "bottom", near(667, 0.5))]),
    ("a tall list left alone does not move",
     "y", (200, 1000), (0, 40), [], 30, [(0, "top", near(-126.5)), (29, "top", near(-126.5))]),
    ("a button scrolled along x starts where it stands and springs back there",
     "x", (200, 100), (60, 0), drag(2, [(0, 0), (40, 0), (80, 0)]), 120,
     [(0, "left", near(147.5)), (4, "left", near(227.5)), (119, "left", near(147.5, 0.5))]),
]


def run_layer_case(kelvo_run, folder, case, scratch):
    name, axis, size, position, script, frames, checks = case
    with zipfile.ZipFile(os.path.join(folder, "lattix.scroll.lattix")) as archive:
        graph = archive.read("graph").decode()
    document = os.path.join(scratch, re.sub(r"\W+", "_", name))
    os.makedirs(document)
    with open(os.path.join(document, "graph"), "w", encoding="utf-8") as out:
        out.write(driven_composition(graph, axis, size, position))
    script_path = os.path.join(document, "input.jsonl")
    with open(script_path, "w", encoding="utf-8") as out:
        for frame, given in script:
            out.write(json.dumps({"frame": frame, "input": given}) + "\n")
    result = subprocess.run([kelvo_run, "-n", str(frames), "--input", script_path, "--layers", "-", document],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        return [f"kelvo-run exited with {result.returncode}: {result.stderr.strip()}"]
    edges = {}
    for line in result.stdout.splitlines():
        record = json.loads(line)
        layers = [node for node in record["hierarchy"].get("sublayers") or [] if node["layer"]["id"] == LAYER]
        if layers:
            edges[record["frame"]] = drawn_edges(layers[0])
    failures = []
    for frame, edge, check in checks:
        value = edges.get(frame, {}).get(edge)
        if value is None or not check(value):
            failures.append(f"frame {frame}: the {edge} edge is at {value}, expected {check.text}")
    return failures


def run_case(kelvo_run, folder, case, scratch):
    name, key, inputs, width, feed_down, script, frames, checks, pulses = case
    with zipfile.ZipFile(os.path.join(folder, key + ".lattix")) as archive:
        graph = archive.read("graph").decode()
    document = os.path.join(scratch, re.sub(r"\W+", "_", name))
    os.makedirs(document)
    with open(os.path.join(document, "graph"), "w", encoding="utf-8") as out:
        out.write(composition(graph, inputs, width, feed_down))
    script_path = os.path.join(document, "input.jsonl")
    with open(script_path, "w", encoding="utf-8") as out:
        for frame, given in script:
            out.write(json.dumps({"frame": frame, "input": given}) + "\n")
    result = subprocess.run([kelvo_run, "-n", str(frames), "--input", script_path, "--values", "-", document],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        return [f"kelvo-run exited with {result.returncode}: {result.stderr.strip()}"]
    values = {}
    for line in result.stdout.splitlines():
        record = json.loads(line)
        values[record["frame"]] = {port: entry["value"] for port, entry in record["values"].items()}
    failures = []
    for frame, port, check in checks:
        value = values.get(frame, {}).get(port)
        if value is None or not check(value):
            failures.append(f"frame {frame}: {port} is {value}, expected {getattr(check, 'text', 'otherwise')}")
    for port, expected in pulses:
        fired = [frame for frame in sorted(values) if values[frame].get(port) is True]
        if fired != expected:
            failures.append(f"{port} true in frames {fired}, expected {expected}")
    return failures


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: library_patches_test.py KELVO_RUN PATCH_FOLDER")
    kelvo_run, folder = sys.argv[1], sys.argv[2]
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for case, run in [(case, run_case) for case in CASES] + [(case, run_layer_case) for case in LAYER_CASES]:
            failures = run(kelvo_run, folder, case, scratch)
            print(("FAIL " if failures else "ok   ") + case[0])
            for failure in failures:
                print("     " + failure)
            failed += bool(failures)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
