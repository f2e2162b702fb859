#!/usr/bin/env python3
"""Writes the program's own library patches, the "Lattix" patch folder.

    make_library_patches.py FOLDER

Each patch is a library patch document like those the user saves into the patch library: a ".lattix"
archive whose "graph" holds one group patch, its library information and its published ports (tagged,
so that the editor's interaction edits find them), built from builtin patches. The build runs this into
share/lattix-loft/Patches/Lattix; the documents are not kept in the repository.

- lattix.scroll: momentum scrolling of a layer along x and/or y, from where it stands, within its frame.
- lattix.kineticSwitch: a layer swiped between two resting positions, springing onto the nearer one.
- lattix.longPress: a pulse once a press has lasted long enough.
- lattix.doubleTap: a pulse when a second short tap soon follows a first.
- lattix.drag: a layer's position dragged by touch.

The finger is read from the Mouse patch (where the touch is on the screen) while the Interaction patch
on the layer says whether the touch began there: the layer moves under the finger, so the touch's place
on the layer says nothing about the drag.
"""

import os
import sys
import zipfile

HEAD = "_version: 112\n_compatibilityVersion: 111\n"

# Port types as the graph spells them, and the layer-reference subtype.
LAYER_SUBTYPE = 1
PULSE_SUBTYPE = 1


def scalar(typ, value):
    if typ == "boolean":
        return "true" if value else "false"
    if typ == "float":
        return repr(float(value))
    if typ == "int":
        return str(int(value))
    if typ == "unstructured":
        return f"!<!id> {int(value)}"
    if typ in ("vec2", "vec3"):
        return "[" + ", ".join(repr(float(v)) for v in value) + "]"
    raise ValueError(typ)


class Port:
    def __init__(self, pid, tag, typ, name="", value=None, default=None, subtype=None, hidden=False,
                 hidden_value=False):
        self.pid, self.tag, self.typ, self.name = pid, tag, typ, name
        self.value, self.default, self.subtype = value, default, subtype
        self.hidden, self.hidden_value = hidden, hidden_value
        self.connections = []  # (from patch, from port, to patch, to port)

    def write(self, out, pad):
        out.append(f"{pad}- port:\n")
        pad += "    "
        out.append(f"{pad}id: {self.pid}\n")
        if self.name:
            out.append(f'{pad}name: "{self.name}"\n')
        if self.tag:
            out.append(f"{pad}tag: {self.tag}\n")
        out.append(f"{pad}typeInfo:\n{pad}  type: {self.typ}\n")
        if self.subtype is not None:
            out.append(f"{pad}  subtype: {self.subtype}\n")
        if self.connections:
            out.append(f"{pad}outgoing_connections:\n")
            for from_patch, from_port, to_patch, to_port in self.connections:
                out.append(f"{pad}  - fromPatch: {from_patch}\n{pad}    fromPort: {from_port}\n"
                           f"{pad}    toPatch: {to_patch}\n{pad}    toPort: {to_port}\n")
        if self.default is not None:
            out.append(f"{pad}defaultValue:\n{pad}  type: {self.typ}\n{pad}  value: {scalar(self.typ, self.default)}\n")
        if self.value is not None:
            out.append(f"{pad}value:\n{pad}  type: {self.typ}\n{pad}  value: {scalar(self.typ, self.value)}\n")
        if self.hidden or self.hidden_value:
            out.append(f"{pad}editorData:\n")
            if self.hidden:
                out.append(f"{pad}  hidden: !<!int> 1\n")
            if self.hidden_value:
                out.append(f"{pad}  hiddenValue: !<!int> 1\n")


class Patch:
    def __init__(self, pid, name, prototype, builtin, position=(0, 0)):
        self.pid, self.name, self.prototype, self.builtin = pid, name, prototype, builtin
        self.position = position
        self.inputs, self.outputs = [], []
        self.subpatches = []
        self.library_info = None

    def _port(self, ports, first, tag, typ, name, value, default, subtype, hidden, hidden_value):
        port = Port(self.pid * 100 + first + len(ports), tag, typ, name, value, default, subtype, hidden,
                    hidden_value)
        ports.append(port)
        return port

    def input(self, tag, typ, name="", value=None, default=None, subtype=None, hidden=False):
        return self._port(self.inputs, 1, tag, typ, name, value, default, subtype, hidden, False)

    def output(self, tag, typ, name="", default=None, subtype=None, hidden=False, hidden_value=False):
        return self._port(self.outputs, 51, tag, typ, name, None, default, subtype, hidden, hidden_value)

    def write(self, out, pad, item):
        out.append(f"{pad}{'- ' if item else ''}patch:\n")
        pad += "    " if item else "  "
        out.append(f"{pad}id: {self.pid}\n{pad}name: \"{self.name}\"\n")
        if self.prototype:
            out.append(f"{pad}prototype: {self.prototype}\n")
        out.append(f"{pad}builtin: {self.builtin}\n")
        out.append(f"{pad}editorData:\n{pad}  position:\n"
                   f"{pad}    - !<!float> {self.position[0]}\n{pad}    - !<!float> {self.position[1]}\n")
        if self.library_info:
            about, aliases = self.library_info
            out.append(f"{pad}  libraryInfo:\n{pad}    about: \"{about}\"\n")
            if aliases:
                out.append(f"{pad}    aliases:\n" + "".join(f"{pad}      - \"{alias}\"\n" for alias in aliases))
        for key, ports in (("inports", self.inputs), ("outports", self.outputs)):
            if ports:
                out.append(f"{pad}{key}:\n")
                for port in ports:
                    port.write(out, pad + "  ")
        if self.subpatches:
            out.append(f"{pad}subpatches:\n")
            for sub in self.subpatches:
                sub.write(out, pad + "  ", True)


class LibraryPatch:
    """One library patch: a group with published ports and builtin patches inside."""

    def __init__(self, key, name, root_id, about, aliases=()):
        self.key = key
        self.root = Patch(root_id, name, key, 0)
        self.root.library_info = (about, list(aliases))
        self.next_id = root_id + 1

    def add(self, name, prototype, builtin, column, row):
        patch = Patch(self.next_id, name, prototype, builtin, (column * 26, row * 9))
        self.next_id += 1
        self.root.subpatches.append(patch)
        return patch

    def read_back_last_frame(self, patch):
        """Makes `patch` the one whose output a loop reads back from the last frame. The engine closes a
        loop at the connection into the loop's patch it meets first, walking the subpatches in order, so
        the patch whose output is read back goes first: the others then read this frame's values."""
        self.root.subpatches.remove(patch)
        self.root.subpatches.insert(0, patch)

    @staticmethod
    def connect(from_patch, from_port, to_patch, to_port):
        from_port.connections.append((from_patch.pid, from_port.pid, to_patch.pid, to_port.pid))

    def publish_input(self, tag, typ, name, value, subtype=None, row=0):
        """A published input with its group input patch; answers (that patch, its output)."""
        outer = self.root.input(tag, typ, name, value=value, default=value, subtype=subtype)
        inner = self.add(name, "builtin.group.input", 4001, 0, row)
        inner_in = inner.input(1, typ, subtype=subtype, default=value, hidden=True)
        inner_out = inner.output(2, typ, subtype=subtype, default=value)
        self.connect(self.root, outer, inner, inner_in)
        return inner, inner_out

    def publish_output(self, tag, typ, name, source, source_port, column, row, subtype=None, default=0.0):
        outer = self.root.output(tag, typ, name, default=default, subtype=subtype)
        inner = self.add(name, "builtin.group.output", 4001, column, row)
        inner_in = inner.input(1, typ, subtype=subtype, default=default)
        inner_out = inner.output(2, typ, subtype=subtype, default=default, hidden=True)
        self.connect(source, source_port, inner, inner_in)
        self.connect(inner, inner_out, self.root, outer)

    def graph(self):
        out = [f"# {self.root.name}: written by make_library_patches.py.\n", HEAD, "root:\n"]
        self.root.write(out, "  ", False)
        return "".join(out)


# ---- Builtin patches, with the ports these documents use

def interaction(lib, layer_source, layer_port, column, row):
    patch = lib.add("Interaction", "builtin.layer.interaction", 7500, column, row)
    layer = patch.input(100, "unstructured", "Layer", default=0, subtype=LAYER_SUBTYPE)
    patch.input(1, "boolean", "Enable", value=True, default=True)
    down = patch.output(1001, "boolean", "Down", default=False)
    patch.output(1003, "boolean", "Tap", subtype=PULSE_SUBTYPE)
    patch.output(1010, "vec2", "Position", default=(0, 0), subtype=1, hidden_value=True)
    patch.output(1005, "float", "Force", default=0.0)
    lib.connect(layer_source, layer_port, patch, layer)
    return patch, down


def finger(lib, column, row):
    """Where the touch is on the screen: (patch, x output, y output)."""
    mouse = lib.add("Mouse", "builtin.mouse", 5001, column, row)
    mouse.output(100, "boolean", "Down", default=False)
    location = mouse.output(200, "vec2", "Location", default=(0, 0))
    unpack = point_unpack(lib, "Finger", mouse, location, column + 1, row)
    return unpack


def point_unpack(lib, name, source, source_port, column, row):
    patch = lib.add(name, "builtin.getPoint", 8003, column, row)
    vector = patch.input(100, "vec2", default=(0, 0), subtype=1)
    x = patch.output(201, "float", "X", default=0.0, subtype=1)
    y = patch.output(202, "float", "Y", default=0.0, subtype=1)
    lib.connect(source, source_port, patch, vector)
    return patch, x, y


def pulse(lib, name, source, source_port, column, row):
    patch = lib.add(name, "builtin.pulse", 4005, column, row)
    on_off = patch.input(100, "boolean", "On / Off", default=False)
    turned_on = patch.output(200, "boolean", "Turned On", subtype=PULSE_SUBTYPE, default=False)
    turned_off = patch.output(201, "boolean", "Turned Off", subtype=PULSE_SUBTYPE, default=False)
    lib.connect(source, source_port, patch, on_off)
    return patch, turned_on, turned_off


def sample(lib, name, typ, column, row):
    """Sample and Hold: (patch, Value input, Sample input, output)."""
    patch = lib.add(name, "builtin.sample", 4006, column, row)
    value = patch.input(1, typ, "Value", default=0.0 if typ == "float" else False)
    sample_in = patch.input(2, "boolean", "Sample", default=False)
    patch.input(3, "boolean", "Reset", default=False)
    out = patch.output(100, typ, default=0.0 if typ == "float" else False)
    return patch, value, sample_in, out


def operator(lib, name, prototype, builtin, typ, column, row, values=(None, None)):
    """A two-input operator (math, logic, comparison): (patch, first input, second input, output)."""
    patch = lib.add(name, prototype, builtin, column, row)
    input_type = "boolean" if prototype.startswith("builtin.logic") else "float"
    zero = False if input_type == "boolean" else 0.0
    a = patch.input(0, input_type, value=values[0], default=zero)
    b = patch.input(0, input_type, value=values[1], default=zero)
    out = patch.output(1, typ, default=False if typ == "boolean" else 0.0)
    return patch, a, b, out


def transition(lib, name, column, row, progress=None):
    patch = lib.add(name, "builtin.transition", 1007, column, row)
    p = patch.input(1, "float", "Progress", value=progress, default=0.0, subtype=6)
    start = patch.input(2, "float", "Start", default=0.0)
    end = patch.input(3, "float", "End", default=1.0)
    out = patch.output(100, "float", default=0.0)
    return patch, p, start, end, out


def momentum(lib, name, column, row, friction, band_friction, tension):
    """Momentum Scrolling Engine: (patch, Sample Value, Value, Start Boundary, End Boundary, output)."""
    patch = lib.add(name, "builtin.momentumScrolling", 4010, column, row)
    sampling = patch.input(1, "boolean", "Sample Value", default=False)
    value = patch.input(2, "float", "Value", default=0.0)
    patch.input(5, "float", "Scrolling Friction", value=friction, default=4.0)
    patch.input(6, "float", "Rubber Band Friction", value=band_friction, default=20.0)
    start = patch.input(3, "float", "Start Boundary", default=0.0)
    end = patch.input(4, "float", "End Boundary", default=0.0)
    patch.input(7, "float", "Rubber Band Tension", value=tension, default=100.0)
    patch.input(8, "boolean", "Stick To Boundaries", value=True, default=False)
    out = patch.output(100, "float", "Position", default=0.0)
    return patch, sampling, value, start, end, out


def delay(lib, name, style, column, row):
    """Delay of a boolean: (patch, Value, Duration, output); style 1 waits on rises, 2 on falls."""
    patch = lib.add(name, "builtin.delay", 4009, column, row)
    value = patch.input(1, "boolean", "Value", default=False)
    duration = patch.input(2, "float", "Duration", default=1.0, subtype=7)
    patch.input(3, "int", "Style", value=style, default=0, subtype=2)
    out = patch.output(100, "boolean", "Value", default=False)
    return patch, value, duration, out


def follow(lib, label, finger_patch, finger_port, rise, rise_port, column, row):
    """The drag along one axis: where the layer was when the press began plus how far the finger has
    moved since. Answers the dragged position (patch, output) and the input that must be fed the position
    put out (read back from the last frame)."""
    held_finger, hf_value, hf_sample, hf_out = sample(lib, f"Finger At Press {label}", "float", column, row)
    held_position, hp_value, hp_sample, hp_out = sample(lib, f"Position At Press {label}", "float", column,
                                                        row + 1)
    lib.connect(finger_patch, finger_port, held_finger, hf_value)
    lib.connect(rise, rise_port, held_finger, hf_sample)
    lib.connect(rise, rise_port, held_position, hp_sample)
    moved, m_a, m_b, m_out = operator(lib, f"Moved {label}", "builtin.math.sub", 1001, "float", column + 1, row)
    lib.connect(finger_patch, finger_port, moved, m_a)
    lib.connect(held_finger, hf_out, moved, m_b)
    dragged, d_a, d_b, d_out = operator(lib, f"Dragged {label}", "builtin.math.add", 1000, "float", column + 2,
                                        row)
    lib.connect(held_position, hp_out, dragged, d_a)
    lib.connect(moved, m_out, dragged, d_b)
    return dragged, d_out, (held_position, hp_value)


# ---- The patches

def scroll():
    lib = LibraryPatch("lattix.scroll", "Scroll", 910000,
                       "Scrolls a layer with momentum. Drag the layer: it follows the finger along the axes "
                       "that Horizontal and Vertical turn on, coasts on after release and springs back "
                       "onto its bounds. X and Y are its position, starting from Start X and Start Y, where "
                       "the layer stands. A layer larger than the screen scrolls its whole length: from its "
                       "top (or left) edge at the screen's, or lower where it started lower, to its bottom "
                       "(or right) edge at the screen's. A layer no larger than the screen stays where it "
                       "stands and springs back there.",
                       ["Scroll View", "Momentum"])
    layer, layer_out = lib.publish_input(10, "unstructured", "Layer", 0, subtype=LAYER_SUBTYPE, row=0)
    horizontal, horizontal_out = lib.publish_input(15, "int", "Horizontal", 1, row=2)
    vertical, vertical_out = lib.publish_input(16, "int", "Vertical", 1, row=4)
    start_x, start_x_out = lib.publish_input(11, "float", "Start X", 0.0, row=6)
    start_y, start_y_out = lib.publish_input(12, "float", "Start Y", 0.0, row=8)
    touch, down = interaction(lib, layer, layer_out, 1, 0)
    finger_patch, fx, fy = finger(lib, 1, 10)
    press, rise, _ = pulse(lib, "Press", touch, down, 2, 0)
    device = lib.add("Device Info", "builtin.deviceInfo", 5002, 1, 12)
    screen_size = device.output(102, "vec2", "Screen Size", default=(0, 0), subtype=2)
    screen, sw, sh = point_unpack(lib, "Screen Size", device, screen_size, 2, 12)
    info = lib.add("Layer Info", "builtin.layer.size", 7100, 1, 15)
    info_layer = info.input(100, "unstructured", "Layer", default=0, subtype=LAYER_SUBTYPE)
    layer_size = info.output(1001, "vec2", "Size", default=(0, 0), subtype=2)
    layer_anchor = info.output(1002, "vec2", "Anchor", default=(0.5, 0.5), subtype=5)
    lib.connect(layer, layer_out, info, info_layer)
    size, lw, lh = point_unpack(lib, "Layer Size", info, layer_size, 2, 15)
    anchor, anx, any_ = point_unpack(lib, "Layer Anchor", info, layer_anchor, 2, 17)
    # A new scroller starts at its End Boundary, and in that frame it is on the boundary's band, which
    # Stick To Boundaries would hold on to. So the End Boundary is where the layer stands in the patch's
    # first frame, and the band lets go in its second: the layer starts where it stands wherever its
    # bounds are.
    starts = lib.add("Starts", "builtin.pulse", 4005, 1, 18)
    starts.input(100, "boolean", "On / Off", value=True, default=False)
    first_frame = starts.output(200, "boolean", "Turned On", subtype=PULSE_SUBTYPE, default=False)
    starts.output(201, "boolean", "Turned Off", subtype=PULSE_SUBTYPE, default=False)
    settled = lib.add("Settled", "builtin.logic.not", 2002, 2, 18)
    settled_in = settled.input(0, "boolean", default=False)
    settled_out = settled.output(1, "boolean", default=False)
    lib.connect(starts, first_frame, settled, settled_in)
    # True in the first two frames: Delay 1 passes its first input on at once and again a frame later.
    early = lib.add("First Two Frames", "builtin.delay1", 4002, 2, 19)
    early_in = early.input(1, "boolean", default=False)
    early_out = early.output(2, "boolean", default=False)
    lib.connect(starts, first_frame, early, early_in)
    sticking = lib.add("Sticks", "builtin.logic.not", 2002, 3, 19)
    sticking_in = sticking.input(0, "boolean", default=False)
    sticking_out = sticking.output(1, "boolean", default=False)
    lib.connect(early, early_out, sticking, sticking_in)
    axes = (("X", 111, horizontal, horizontal_out, start_x, start_x_out, fx, sw, lw, anx),
            ("Y", 112, vertical, vertical_out, start_y, start_y_out, fy, sh, lh, any_))
    for index, (label, tag, enabled, enabled_out, start, start_out, f, s, l, a) in enumerate(axes):
        row = 20 + index * 10
        engine, sampling, value, start_bound, end_bound, out = momentum(lib, f"Scroll {label}", 8, row + 2, 4.0,
                                                                       20.0, 100.0)
        stick = engine.inputs[-1]
        dragged, dragged_out, (held_position, held_value) = follow(lib, label, finger_patch, f, press, rise, 3,
                                                                   row)
        lib.connect(engine, out, held_position, held_value)
        lib.read_back_last_frame(engine)
        lib.connect(dragged, dragged_out, engine, value)
        on, on_a, on_b, on_out = operator(lib, f"Dragging {label}", "builtin.logic.and", 2001, "boolean", 7,
                                          row + 3)
        lib.connect(touch, down, on, on_a)
        lib.connect(enabled, enabled_out, on, on_b)
        lib.connect(on, on_out, engine, sampling)
        lib.connect(sticking, sticking_out, engine, stick)
        # The bounds, in the layer's position: a layer placed in the screen by its anchor has its top edge at
        # position + anchor * (screen - layer), so with its top edge at the screen's top it stands at
        # -anchor * room and with its bottom edge at the screen's bottom at (1 - anchor) * room, room being
        # the screen's extent less the layer's. A layer no larger than the screen has no room to scroll:
        # both bounds are where it stands.
        room, r_a, r_b, r_out = operator(lib, f"Room {label}", "builtin.math.sub", 1001, "float", 3, row + 5)
        lib.connect(screen, s, room, r_a)
        lib.connect(size, l, room, r_b)
        larger, lg_a, _, lg_out = operator(lib, f"Larger Than Screen {label}", "builtin.compare.lt", 3002,
                                           "boolean", 4, row + 7, values=(None, 0.0))
        lib.connect(room, r_out, larger, lg_a)
        offset, o_a, o_b, o_out = operator(lib, f"Anchor Offset {label}", "builtin.math.mul", 1002, "float", 4,
                                           row + 5)
        lib.connect(anchor, a, offset, o_a)
        lib.connect(room, r_out, offset, o_b)
        top, t_a, t_b, t_out = operator(lib, f"Leading Edge At Screen {label}", "builtin.math.sub", 1001,
                                        "float", 5, row + 5, values=(0.0, None))
        lib.connect(offset, o_out, top, t_b)
        bottom, bt_a, bt_b, bt_out = operator(lib, f"Trailing Edge At Screen {label}", "builtin.math.sub", 1001,
                                              "float", 5, row + 7)
        lib.connect(room, r_out, bottom, bt_a)
        lib.connect(offset, o_out, bottom, bt_b)
        # Scrolled back, the leading edge rests at the screen's, or lower where the layer stood lower.
        rest, rs_a, rs_b, rs_out = operator(lib, f"Rest {label}", "builtin.math.max", 1006, "float", 6, row + 5)
        lib.connect(top, t_out, rest, rs_a)
        lib.connect(start, start_out, rest, rs_b)
        bounded, bd_a, bd_b, bd_out = operator(lib, f"Scrolls {label}", "builtin.logic.and", 2001, "boolean", 6,
                                               row + 3)
        lib.connect(larger, lg_out, bounded, bd_a)
        lib.connect(settled, settled_out, bounded, bd_b)
        end_pick, ep_progress, ep_start, ep_end, ep_out = transition(lib, f"End Boundary {label}", 7, row + 5)
        lib.connect(bounded, bd_out, end_pick, ep_progress)
        lib.connect(start, start_out, end_pick, ep_start)
        lib.connect(rest, rs_out, end_pick, ep_end)
        lib.connect(end_pick, ep_out, engine, end_bound)
        start_pick, sp_progress, sp_start, sp_end, sp_out = transition(lib, f"Start Boundary {label}", 7, row + 7)
        lib.connect(larger, lg_out, start_pick, sp_progress)
        lib.connect(start, start_out, start_pick, sp_start)
        lib.connect(bottom, bt_out, start_pick, sp_end)
        lib.connect(start_pick, sp_out, engine, start_bound)
        lib.publish_output(tag, "float", label, engine, out, 9, row + 2)
    return lib


def kinetic_switch():
    lib = LibraryPatch("lattix.kineticSwitch", "Kinetic Switch", 920000,
                       "A switch swiped with the finger. Drag the layer along the axis (1 for x, 2 for y): it "
                       "follows the finger, and on release springs onto whichever of Position 1 and "
                       "Position 2 it is nearer to. Position is the animated position, Progress runs from 0 "
                       "at Position 1 to 1 at Position 2.",
                       ["Swipe", "Swipe Switch", "Kinetic"])
    layer, layer_out = lib.publish_input(100, "unstructured", "Layer", 0, subtype=LAYER_SUBTYPE, row=0)
    axis, axis_out = lib.publish_input(10, "int", "Axis", 1, row=2)
    first, first_out = lib.publish_input(11, "float", "Position 1", 0.0, row=4)
    second, second_out = lib.publish_input(12, "float", "Position 2", 100.0, row=6)
    touch, down = interaction(lib, layer, layer_out, 1, 0)
    finger_patch, fx, fy = finger(lib, 1, 8)
    press, rise, _ = pulse(lib, "Press", touch, down, 2, 0)
    # The finger along the axis: x, or y when Axis is 2.
    is_y, y_a, _, y_out = operator(lib, "Is Y", "builtin.compare.eq", 3000, "boolean", 1, 4, values=(None, 2.0))
    lib.connect(axis, axis_out, is_y, y_a)
    along, a_progress, a_start, a_end, a_out = transition(lib, "Finger Along Axis", 3, 8)
    lib.connect(is_y, y_out, along, a_progress)
    lib.connect(finger_patch, fx, along, a_start)
    lib.connect(finger_patch, fy, along, a_end)
    dragged, dragged_out, (held_position, held_value) = follow(lib, "", along, a_out, press, rise, 4, 2)
    # Which resting position the drag is nearer to: the side of the midpoint it is on.
    middle, m_progress, m_start, m_end, m_out = transition(lib, "Midpoint", 4, 6, progress=0.5)
    lib.connect(first, first_out, middle, m_start)
    lib.connect(second, second_out, middle, m_end)
    off, o_a, o_b, o_out = operator(lib, "From Midpoint", "builtin.math.sub", 1001, "float", 7, 4)
    lib.connect(dragged, dragged_out, off, o_a)
    lib.connect(middle, m_out, off, o_b)
    span, s_a, s_b, s_out = operator(lib, "Span", "builtin.math.sub", 1001, "float", 7, 6)
    lib.connect(second, second_out, span, s_a)
    lib.connect(first, first_out, span, s_b)
    toward, t_a, t_b, t_out = operator(lib, "Toward Position 2", "builtin.math.mul", 1002, "float", 8, 4)
    lib.connect(off, o_out, toward, t_a)
    lib.connect(span, s_out, toward, t_b)
    past, p_a, _, p_out = operator(lib, "Past Midpoint", "builtin.compare.gt", 3001, "boolean", 9, 4,
                                   values=(None, 0.0))
    lib.connect(toward, t_out, past, p_a)
    # The side is followed while the finger is down and kept once it lifts; at first, Position 1.
    side, side_value, side_sample, side_out = sample(lib, "Side", "boolean", 10, 4)
    lib.connect(past, p_out, side, side_value)
    lib.connect(touch, down, side, side_sample)
    target, tg_progress, tg_start, tg_end, tg_out = transition(lib, "Resting Position", 11, 4)
    lib.connect(side, side_out, target, tg_progress)
    lib.connect(first, first_out, target, tg_start)
    lib.connect(second, second_out, target, tg_end)
    # The spring: released, the engine's band pulls the position from where the finger left it, at the
    # speed it had, onto the resting position (both bounds), overshooting a little.
    spring, sampling, value, start, end, out = momentum(lib, "Spring", 12, 2, 4.0, 16.0, 160.0)
    lib.connect(touch, down, spring, sampling)
    lib.connect(dragged, dragged_out, spring, value)
    lib.connect(target, tg_out, spring, start)
    lib.connect(target, tg_out, spring, end)
    lib.connect(spring, out, held_position, held_value)
    lib.read_back_last_frame(spring)
    progress = lib.add("Progress", "builtin.progress", 1008, 13, 6)
    pr_value = progress.input(3, "float", "Value", default=0.0)
    pr_start = progress.input(1, "float", "Start Value", default=0.0)
    pr_end = progress.input(2, "float", "End Value", default=1.0)
    pr_out = progress.output(100, "float", "Progress", default=0.0, subtype=6)
    lib.connect(spring, out, progress, pr_value)
    lib.connect(first, first_out, progress, pr_start)
    lib.connect(second, second_out, progress, pr_end)
    lib.publish_output(110, "float", "Position", spring, out, 14, 2)
    lib.publish_output(111, "float", "Progress", progress, pr_out, 14, 6)
    return lib


def long_press():
    lib = LibraryPatch("lattix.longPress", "Long Press", 930000,
                       "Pulses once a press has lasted Duration seconds. Feed Down from an Interaction patch.",
                       ["Hold", "Press and Hold"])
    down, down_out = lib.publish_input(1, "boolean", "Down", False, row=0)
    duration, duration_out = lib.publish_input(2, "float", "Duration", 0.5, row=2)
    held, h_value, h_duration, h_out = delay(lib, "Held", 1, 1, 0)
    lib.connect(down, down_out, held, h_value)
    lib.connect(duration, duration_out, held, h_duration)
    enough, turned_on, _ = pulse(lib, "Long Enough", held, h_out, 2, 0)
    lib.publish_output(100, "boolean", "Long Press", enough, turned_on, 3, 0,
                       subtype=PULSE_SUBTYPE, default=False)
    return lib


def double_tap():
    lib = LibraryPatch("lattix.doubleTap", "Double Tap", 940000,
                       "Pulses when a second short tap ends: a tap released within Interval seconds of its "
                       "press, pressed within Interval seconds of the release of a first short tap. A longer "
                       "press is no tap, and the tap after a double tap starts over. Feed Down from an "
                       "Interaction patch.",
                       ["Two Taps"])
    down, down_out = lib.publish_input(1, "boolean", "Down", False, row=0)
    interval, interval_out = lib.publish_input(2, "float", "Interval", 0.3, row=2)
    edges, pressed, released = pulse(lib, "Edges", down, down_out, 1, 0)
    # Whether the last short tap may begin a double tap: yes, unless it ended one. Read back from the last
    # frame, where the tap that ends a double tap decided it.
    first, first_value, first_sample, first_out = sample(lib, "First Tap", "boolean", 4, 4)
    lib.read_back_last_frame(first)
    # True from a press, or from the end of a short tap, until Interval later: a rise passes at once, the
    # fall waits.
    recent_press, rp_value, rp_duration, rp_out = delay(lib, "Recently Pressed", 2, 2, 2)
    lib.connect(edges, pressed, recent_press, rp_value)
    lib.connect(interval, interval_out, recent_press, rp_duration)
    short, sh_a, sh_b, sh_out = operator(lib, "Short Tap", "builtin.logic.and", 2001, "boolean", 3, 0)
    lib.connect(edges, released, short, sh_a)
    lib.connect(recent_press, rp_out, short, sh_b)
    recent_tap, rt_value, rt_duration, rt_out = delay(lib, "Recently Tapped", 2, 4, 2)
    lib.connect(short, sh_out, recent_tap, rt_value)
    lib.connect(interval, interval_out, recent_tap, rt_duration)
    # At a press: is this the second tap, soon after a first?
    after_first, af_a, af_b, af_out = operator(lib, "After First Tap", "builtin.logic.and", 2001, "boolean", 5,
                                               2)
    lib.connect(recent_tap, rt_out, after_first, af_a)
    lib.connect(first, first_out, after_first, af_b)
    second, second_value, second_sample, second_out = sample(lib, "Second Tap", "boolean", 6, 2)
    lib.connect(after_first, af_out, second, second_value)
    lib.connect(edges, pressed, second, second_sample)
    both, b_a, b_b, b_out = operator(lib, "Second Short Tap", "builtin.logic.and", 2001, "boolean", 7, 0)
    lib.connect(short, sh_out, both, b_a)
    lib.connect(second, second_out, both, b_b)
    # Each short tap's end says whether the next tap may complete a double tap.
    spent = lib.add("Not Double Tap", "builtin.logic.not", 2002, 8, 4)
    spent_in = spent.input(0, "boolean", default=False)
    spent_out = spent.output(1, "boolean", default=False)
    lib.connect(both, b_out, spent, spent_in)
    lib.connect(spent, spent_out, first, first_value)
    lib.connect(short, sh_out, first, first_sample)
    lib.publish_output(100, "boolean", "Double Tap", both, b_out, 9, 0, subtype=PULSE_SUBTYPE, default=False)
    return lib


def drag():
    lib = LibraryPatch("lattix.drag", "Drag", 950000,
                       "Drags a layer: while a touch that began on the layer moves, Position moves with it, "
                       "and it stays where the finger left it. Connect Position to the layer's Position. "
                       "Dragging is true while the layer is held.",
                       ["Draggable", "Move"])
    layer, layer_out = lib.publish_input(100, "unstructured", "Layer", 0, subtype=LAYER_SUBTYPE, row=0)
    touch, down = interaction(lib, layer, layer_out, 1, 0)
    finger_patch, fx, fy = finger(lib, 1, 4)
    press, rise, _ = pulse(lib, "Press", touch, down, 2, 0)
    point = lib.add("Position", "builtin.point3D", 8001, 8, 4)
    components = [point.input(1, "float", "X", default=0.0, subtype=1),
                  point.input(2, "float", "Y", default=0.0, subtype=1),
                  point.input(3, "float", "Z", value=0.0, default=0.0, subtype=1)]
    position = point.output(4, "vec3", default=(0, 0, 0), subtype=1)
    for index, (label, f) in enumerate((("X", fx), ("Y", fy))):
        row = 2 + index * 6
        dragged, dragged_out, (held_position, held_value) = follow(lib, label, finger_patch, f, press, rise, 3,
                                                                   row)
        kept, k_value, k_sample, k_out = sample(lib, f"Kept {label}", "float", 6, row)
        lib.connect(dragged, dragged_out, kept, k_value)
        lib.connect(touch, down, kept, k_sample)
        lib.connect(kept, k_out, held_position, held_value)
        lib.read_back_last_frame(kept)
        lib.connect(kept, k_out, point, components[index])
    lib.publish_output(110, "vec3", "Position", point, position, 9, 4, default=(0, 0, 0))
    lib.publish_output(1001, "boolean", "Dragging", touch, down, 9, 0, default=False)
    return lib


PATCHES = (scroll, kinetic_switch, long_press, double_tap, drag)


def write_document(path, graph):
    """A library patch document: a zip archive holding "graph", written the same every time."""
    temporary = path + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        entry = zipfile.ZipInfo("graph", date_time=(2020, 1, 1, 0, 0, 0))
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        archive.writestr(entry, graph)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_library_patches.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for make in PATCHES:
        lib = make()
        write_document(os.path.join(folder, lib.key + ".lattix"), lib.graph())


if __name__ == "__main__":
    main()
