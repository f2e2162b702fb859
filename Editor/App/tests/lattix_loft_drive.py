#!/usr/bin/env python3
"""Runs the real lattix-loft on an X display with a stacking window manager (openbox) and drives it from
outside with xdotool, as a user would: real clicks, drags and keys, on a private home folder.

    xvfb-run -a -s "-screen 0 1600x1000x24" lattix_loft_drive.py --program BIN --work DIR SCENARIO...

Each scenario is a function below or in a drive_*.py module beside this script, registered with
@scenario("name"); it gets a Session (the program,
the display and helpers) and raises Failure when the program does not do what a user would see it do.
On a failure the screen is written to WORK/NAME-failure.png. With --shots DIR every named step of a
scenario is written there as a PNG as well.

The points used are the program's own fixed geometry (the welcome window's buttons, a Counter node's
rows): the display is 1600 x 1000 and openbox places new windows; each scenario finds its windows by name
and measures from them, and finds a node it inserted by the outline of the selected node. Exit status 77
(CTest's skip) when openbox, xdotool, xprop or python3-yaml is missing.
"""

import argparse
import ctypes
import glob
import importlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing"))
import program_faults  # noqa: E402  (the benchmarks' scripts judge the program's output by it too)

SCENARIOS = {}
SKIPPED = 77


def scenario(name):
    def register(function):
        SCENARIOS[name] = function
        return function
    return register


class Failure(Exception):
    pass


# ======== The screen as a PNG, through libX11 (no image tools needed)

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def grab():
    """The screen as (width, height, rows of RGB bytes), through libX11; None without a display."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return None
    try:
        width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image or image.contents.bits_per_pixel != 32:
            return None
        stride = image.contents.bytes_per_line
        raw = ctypes.string_at(image.contents.data, stride * height)
    finally:
        x11.XCloseDisplay(display)
    rows = []
    for y in range(height):
        row = raw[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(bytes(rgb))
    return width, height, rows


def screenshot(path):
    grabbed = grab()
    if grabbed is None:
        return False
    width, height, rows = grabbed

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(data, 6)) + chunk(b"IEND", b""))
    return True


def area_rows(area):
    """The RGB rows of the screen inside `area` (x, y, width, height), for comparing two looks of it."""
    grabbed = grab()
    if grabbed is None:
        raise Failure("no screen to grab")
    _, _, rows = grabbed
    x, y, w, h = area
    return [bytes(rows[row][3 * x:3 * (x + w)]) for row in range(y, y + h)]


def bounds_of_colour(area, colour, tolerance=12):
    """The bounding box (x, y, width, height) on the screen of the pixels of `colour` inside `area`
    (x, y, width, height), or None."""
    grabbed = grab()
    if grabbed is None:
        return None
    width, height, rows = grabbed
    ax, ay, aw, ah = area
    left, top, right, bottom = None, None, None, None
    for y in range(max(ay, 0), min(ay + ah, height)):
        row = rows[y]
        for x in range(max(ax, 0), min(ax + aw, width)):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if abs(r - colour[0]) <= tolerance and abs(g - colour[1]) <= tolerance and \
                    abs(b - colour[2]) <= tolerance:
                left = x if left is None else min(left, x)
                right = x if right is None else max(right, x)
                top = y if top is None else min(top, y)
                bottom = y if bottom is None else max(bottom, y)
    if left is None:
        return None
    return left, top, right - left + 1, bottom - top + 1


# ======== One run of the program on the display

class Session:
    def __init__(self, program, work, shots, examples):
        self.program = program
        self.work = work
        self.shots = shots
        self.examples = examples
        self.processes = []
        self.name = ""
        self.without_variables = ()

    # -- processes

    def environment(self):
        env = dict(os.environ)
        home = env.get("HOME") or os.path.join(self.work, "home")
        for variable, default in (("HOME", home), ("XDG_CONFIG_HOME", os.path.join(home, ".config")),
                                  ("XDG_DATA_HOME", os.path.join(home, ".local", "share")),
                                  ("XDG_CACHE_HOME", os.path.join(home, ".cache"))):
            env.setdefault(variable, default)
            os.makedirs(env[variable], exist_ok=True)
        env["QT_QPA_PLATFORM"] = "xcb"
        for variable in self.without_variables:
            env.pop(variable, None)
        # Without a session bus Qt's accessibility bridge can wait forever.
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        return env

    def start(self, arguments, log):
        out = open(os.path.join(self.work, log), "w")
        process = subprocess.Popen(arguments, env=self.environment(), stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def start_window_manager(self):
        manager = self.start(["openbox", "--sm-disable"], "openbox.log")
        deadline = time.time() + 30
        while time.time() < deadline:
            if "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False):
                return
            # On a busy machine openbox has been seen to give up on the display it was started on; once it
            # has ended, it is started again.
            if manager.poll() is not None:
                manager = self.start(["openbox", "--sm-disable"], "openbox.log")
            time.sleep(0.1)
        raise Failure("openbox did not start")

    def start_program(self, *arguments):
        self.program_process = self.start([self.program, "--new-instance", *arguments], "lattix-loft.log")
        return self.program_process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.processes = []

    def run(self, arguments, check=True, timeout=20):
        result = subprocess.run(arguments, env=self.environment(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(arguments)} failed: {result.stderr.strip()}")
        return result.stdout

    def program_running(self):
        return self.program_process.poll() is None

    def expect_exit(self, expected, after, timeout=20):
        """Waits for the program to end `after` something (said in the failure) with status `expected`."""
        try:
            status = self.program_process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end {after}")
        if status != expected:
            raise Failure(f"the program ended with status {status} {after}, not {expected}")

    # -- windows

    def xdotool(self, *arguments, check=True):
        return self.run(["xdotool", *map(str, arguments)], check=check)

    def window(self, name, timeout=20):
        """The first visible window whose title matches `name` (a regular expression)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.program_running():
                raise Failure(f"the program ended while waiting for window {name!r}")
            found = self.xdotool("search", "--onlyvisible", "--name", name, check=False).split()
            if found:
                return int(found[0])
            time.sleep(0.1)
        raise Failure(f"no window {name!r}")

    def windows(self, name):
        return [int(w) for w in self.xdotool("search", "--onlyvisible", "--name", name, check=False).split()]

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", window).split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def stacking(self):
        """The managed windows, bottom to top."""
        text = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", text)]

    def prop(self, window, name):
        return self.run(["xprop", "-id", str(window), name], check=False).strip()

    def wait(self, condition, what, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition():
                return
            if not self.program_running():
                raise Failure(f"the program ended while waiting until {what}")
            time.sleep(0.1)
        raise Failure(f"timed out waiting until {what}")

    # -- input

    def click(self, x, y, repeat=1):
        self.xdotool("mousemove", "--sync", int(x), int(y))
        self.xdotool("click", "--repeat", repeat, "--delay", 80, 1)
        time.sleep(0.3)

    def drag(self, start, end):
        self.xdotool("mousemove", "--sync", int(start[0]), int(start[1]))
        self.xdotool("mousedown", 1)
        for step in range(1, 11):
            x = start[0] + (end[0] - start[0]) * step / 10
            y = start[1] + (end[1] - start[1]) * step / 10
            self.xdotool("mousemove", "--sync", int(x), int(y))
            time.sleep(0.03)
        self.xdotool("mouseup", 1)
        time.sleep(0.3)

    def type(self, text):
        self.xdotool("type", "--delay", 40, text)
        time.sleep(0.2)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)
        time.sleep(0.3)

    def settle(self, seconds=0.5):
        time.sleep(seconds)

    def shot(self, step):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            screenshot(os.path.join(self.shots, f"{self.name}-{step}.png"))


# ======== What the scenarios share

# The outline of a selected node, and a Counter node's layout from its top left corner (the outline's), in
# pixels at the program's default size and fonts.
SELECTION_OUTLINE = (69, 148, 222)
COUNTER_SIZE = (215, 152)
COUNTER_VALUE_X = 104      # inside an input's value field
COUNTER_FIRST_ROW_Y = 33   # the middle of the first input's row
COUNTER_ROW_HEIGHT = 20
COUNTER_INPUT_DOT_X = 10
COUNTER_OUTPUT_DOT = (206, 134)
COUNTER_MAXIMUM_COUNT_TAG = 15
COUNTER_JUMP_TO_NUMBER_TAG = 14


def editor_window(session, timeout=30):
    return session.window(r"^Untitled", timeout)


def new_composition(session):
    """Launched without a document: the welcome window, then "New with iPhone 7"."""
    session.start_program()
    welcome = session.window(r"^Welcome to Lattix Loft$", 30)
    x, y, _, _ = session.geometry(welcome)
    session.settle(1.0)
    session.shot("welcome")
    session.click(x + 130, y + 279)
    editor = editor_window(session)
    session.settle(2.0)
    return editor


def viewer_window(session):
    return session.window(r"^Viewer")


class Counter:
    """A Counter node on the screen, from its top left corner: where its dots and values are."""

    INPUT_ROW = {"Increase": 0, "Decrease": 1, "Jump": 2, "Jump to Number": 3, "Maximum Count": 4}

    def __init__(self, corner):
        self.corner = corner

    def row_y(self, name):
        return self.corner[1] + COUNTER_FIRST_ROW_Y + COUNTER_ROW_HEIGHT * self.INPUT_ROW[name]

    def value(self, name):
        return self.corner[0] + COUNTER_VALUE_X, self.row_y(name)

    def input_dot(self, name):
        return self.corner[0] + COUNTER_INPUT_DOT_X, self.row_y(name)

    def output_dot(self):
        return self.corner[0] + COUNTER_OUTPUT_DOT[0], self.corner[1] + COUNTER_OUTPUT_DOT[1]


def changed_bounds(area, before):
    """The bounding box (x, y, width, height) on the screen of the pixels inside `area` that differ from
    `before` (area_rows of the same area), or None."""
    after = area_rows(area)
    ax, ay, _, _ = area
    left, top, right, bottom = None, None, None, None
    for index, (old, new) in enumerate(zip(before, after)):
        if old == new:
            continue
        columns = [x for x in range(len(new) // 3) if new[3 * x:3 * x + 3] != old[3 * x:3 * x + 3]]
        left = columns[0] if left is None else min(left, columns[0])
        right = columns[-1] if right is None else max(right, columns[-1])
        top = index if top is None else top
        bottom = index
    if left is None:
        return None
    return ax + left, ay + top, right - left + 1, bottom - top + 1


def insert_from_picker(session, point, search, size=None, reach=(320, 200)):
    """A double click on the empty graph at `point` opens the picker; `search` and Return insert its first
    result there. The new node is focused on its output, not selected, so it is found as what the
    insertion changed within `reach` (or `size` and a margin) of `point`, with the pointer away from it
    both times: its top left corner, and its size, which must be `size`, give or take 12 points, when
    given."""
    width, height = size if size is not None else reach
    area = (point[0] - 40, point[1] - 40, width + 80, height + 80)
    away = (max(area[0] - 20, 0), max(area[1] - 20, 0))
    session.xdotool("mousemove", "--sync", *away)
    session.settle(0.3)
    before = area_rows(area)
    session.click(point[0], point[1], repeat=2)
    session.settle(0.8)
    session.type(search)
    session.settle(0.5)
    session.key("Return")
    session.settle(1.0)
    session.xdotool("mousemove", "--sync", *away)
    session.settle(0.3)
    found = changed_bounds(area, before)
    if found is None or (size is not None and (abs(found[2] - size[0]) > 12 or abs(found[3] - size[1]) > 12)):
        raise Failure(f"no node of {size or 'any size'} near {point} after picking {search!r} (changed {found})")
    return found


def insert_counter(session, point):
    """A Counter inserted from the picker at `point` (see insert_from_picker)."""
    return Counter(insert_from_picker(session, point, "counter", COUNTER_SIZE)[:2])


def _yaml():
    import yaml

    class Loader(yaml.SafeLoader):
        pass

    # The documents tag some numbers with their type ("!<!float> 37").
    def tagged(loader, suffix, node):
        text = loader.construct_scalar(node)
        try:
            return float(text) if suffix == "float" else int(text)
        except ValueError:
            return text

    Loader.add_multi_constructor("!", tagged)
    return yaml, Loader


def saved_graph(text):
    yaml, loader = _yaml()
    return yaml.load(text, Loader=loader)


def root_patches(graph):
    return [entry["patch"] for entry in graph["root"]["patch"].get("subpatches") or []]


def input_values(graph, prototype, tag):
    """The values typed into the input `tag` of every root patch of `prototype` (None where none is)."""
    values = []
    for patch in root_patches(graph):
        if patch.get("prototype") != prototype:
            continue
        for entry in patch.get("inports") or []:
            if entry["port"].get("tag") == tag:
                values.append((entry["port"].get("value") or {}).get("value"))
    return values


def connections(graph):
    found = []
    for patch in root_patches(graph):
        for ports in (patch.get("inports") or [], patch.get("outports") or []):
            for entry in ports:
                found.extend(entry["port"].get("outgoing_connections") or [])
    return found


def saved_document(session, path, timeout=20):
    session.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, f"{path} is written", timeout)
    session.settle(0.5)
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as archive:
            names = [n for n in archive.namelist() if n.rstrip("/").split("/")[-1] == "graph"]
            return archive.read(names[0]).decode("utf-8")
    graph = os.path.join(path, "graph")
    with open(graph, encoding="utf-8") as text:
        return text.read()


def save_as(session, path):
    """Ctrl+S on a new composition: the save dialog, the path typed into its name field, Return."""
    session.key("ctrl+s")
    session.window(r"^Save", 15)
    session.settle(0.8)
    session.key("ctrl+a")
    session.type(path)
    session.key("Return")
    session.settle(1.0)


def index_in_stacking(session, window):
    order = session.stacking()
    if window not in order:
        raise Failure(f"window 0x{window:x} is not managed (stacking: {[hex(w) for w in order]})")
    return order.index(window)


def contains(outer, inner):
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


def viewer_is_a_tool_window_of(session, viewer, editor):
    transient = session.prop(viewer, "WM_TRANSIENT_FOR")
    if f"0x{editor:x}" not in transient:
        raise Failure(f"the viewer is not transient for its editor window 0x{editor:x}: {transient}")
    kind = session.prop(viewer, "_NET_WM_WINDOW_TYPE")
    # A window manager takes the first type it knows; a frameless window also names a KDE type after it.
    first = re.search(r"= (\w+)", kind)
    if not first or first.group(1) != "_NET_WM_WINDOW_TYPE_UTILITY":
        raise Failure(f"the viewer is not a tool window: {kind}")
    if "_NET_WM_STATE_ABOVE" in session.prop(viewer, "_NET_WM_STATE"):
        raise Failure("the viewer is kept above every window, other applications' included")


def viewer_above(session, viewer, editor, when):
    if index_in_stacking(session, viewer) < index_in_stacking(session, editor):
        raise Failure(f"{when}, the editor window is above its viewer")


def empty_graph_point(session, editor, viewer):
    """A point of the editor's graph clear of the viewer window and of the nodes the scenarios place."""
    ex, ey, ew, eh = session.geometry(editor)
    vx, vy, vw, vh = session.geometry(viewer)
    return max(ex + 400, vx + vw + 60), ey + eh - 120


# ======== Scenarios


@scenario("walkthrough")
def walkthrough(session):
    """What a new user does first: a new composition, two Counters from the picker, a wire dragged from the
    first's output to the second's Jump to Number, one click on the second's Maximum Count and a number
    typed with Return (one undo step), a click in the graph with the viewer still above its editor, a save.
    The saved document holds both Counters, the wire and the number."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    viewer_is_a_tool_window_of(session, viewer, editor)
    viewer_above(session, viewer, editor, "with a new composition")
    session.shot("new-composition")
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    left = max(ex + 300, vx + vw + 80)
    first = insert_counter(session, (left, ey + 260))
    second = insert_counter(session, (left + COUNTER_SIZE[0] + 120, ey + 420))
    session.shot("two-counters")
    session.drag(first.output_dot(), second.input_dot("Jump to Number"))
    session.shot("wire")
    session.click(*second.value("Maximum Count"))
    session.type("7")
    session.key("Return")
    session.shot("value-typed")
    # One undo step takes the number away, and a redo brings it back.
    session.key("ctrl+z")
    session.shot("value-undone")
    session.key("ctrl+shift+z")
    session.click(*empty_graph_point(session, editor, viewer))
    session.settle(0.5)
    session.shot("viewer-after-click")
    if session.xdotool("getactivewindow", check=False).strip() != str(editor):
        raise Failure("the click in the graph did not activate the editor window")
    viewer_above(session, viewer, editor, "after a click in the graph")
    path = os.path.join(session.work, "walkthrough.lattix")
    save_as(session, path)
    session.shot("saved")
    graph = saved_graph(saved_document(session, path))
    counters = [p for p in root_patches(graph) if p.get("prototype") == "builtin.counter"]
    if len(counters) != 2:
        raise Failure(f"the saved document holds {len(counters)} Counters, not 2")
    typed = [v for v in input_values(graph, "builtin.counter", COUNTER_MAXIMUM_COUNT_TAG) if v is not None]
    if typed != [7]:
        raise Failure(f"the saved Maximum Count values are {typed}, not one 7")
    ids = {p["id"] for p in counters}
    wires = [c for c in connections(graph) if c.get("fromPatch") in ids and c.get("toPatch") in ids]
    if len(wires) != 1 or wires[0]["fromPatch"] == wires[0]["toPatch"]:
        raise Failure(f"the saved wires between the Counters are {wires}, not one from the first to the second")


@scenario("viewer-above-editor")
def viewer_above_editor(session):
    """The viewer is a tool window of its editor window: above it after a click in the graph, minimised
    and moved with it; a second document's viewer opens at its own window, above it."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    viewer_is_a_tool_window_of(session, viewer, editor)
    session.click(*empty_graph_point(session, editor, viewer))
    session.settle(0.5)
    session.shot("clicked-in-graph")
    viewer_above(session, viewer, editor, "after a click in the graph")

    # The editor window moved: the docked viewer moves with it.
    before_editor, before_viewer = session.geometry(editor), session.geometry(viewer)
    session.xdotool("windowmove", "--sync", editor, before_editor[0] + 60, before_editor[1] + 40, check=False)
    session.wait(lambda: session.geometry(viewer)[:2] != before_viewer[:2], "the viewer follows its editor")
    session.settle(0.8)
    moved_editor, moved_viewer = session.geometry(editor), session.geometry(viewer)
    shift = (moved_editor[0] - before_editor[0], moved_editor[1] - before_editor[1])
    if (moved_viewer[0] - before_viewer[0], moved_viewer[1] - before_viewer[1]) != shift:
        raise Failure(f"the viewer moved from {before_viewer} to {moved_viewer}, its editor by {shift}")

    # Minimised with its editor window, and back with it.
    session.xdotool("windowminimize", "--sync", editor, check=False)
    session.wait(lambda: "Iconic" in session.prop(viewer, "WM_STATE"), "the viewer is minimised with its editor")
    session.xdotool("windowactivate", "--sync", editor, check=False)
    session.wait(lambda: "Normal" in session.prop(viewer, "WM_STATE"), "the viewer comes back with its editor")

    # A second document: its viewer opens at its own editor window, above it.
    session.key("ctrl+n")
    session.wait(lambda: len(session.windows(r"^Untitled")) == 2, "a second editor window shows")
    session.wait(lambda: len(session.windows(r"^Viewer")) == 2, "a second viewer shows")
    session.settle(1.5)
    session.shot("two-documents")
    editors = session.windows(r"^Untitled")
    viewers = session.windows(r"^Viewer")
    owners = set()
    for each in viewers:
        parent = re.search(r"0x[0-9a-f]+", session.prop(each, "WM_TRANSIENT_FOR"))
        own = int(parent.group(0), 16) if parent else 0
        if own not in editors:
            raise Failure(f"viewer 0x{each:x} is not transient for an editor window")
        owners.add(own)
        if not contains(session.geometry(own), session.geometry(each)):
            raise Failure(f"viewer {session.geometry(each)} is not at its editor window {session.geometry(own)}")
        viewer_above(session, each, own, "with two documents")
    if len(owners) != 2:
        raise Failure("both viewers belong to one editor window")


@scenario("example-opens")
def example_opens(session):
    """An example opened from the command line shows its graph at once: no "Upgrade Patches" sheet, the
    viewer above the editor window."""
    session.start_program(os.path.join(session.examples, "tap_button"))
    editor = session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)
    session.shot("example")
    sheets = [w for w in session.windows(r".") if "Upgrade" in session.run(["xdotool", "getwindowname", str(w)],
                                                                              check=False)]
    if sheets:
        raise Failure("the example opened behind an offer to upgrade its patches")
    viewer_above(session, viewer, editor, "with an example open")
    # The graph shows the example's nodes beside the viewer: their bodies' grey is there.
    if not graph_shows_nodes(session, editor, viewer):
        raise Failure("no nodes in the example's graph")


def graph_shows_nodes(session, editor, viewer):
    """Whether the editor's graph, right of the docked viewer, shows the grey of node bodies."""
    ex, ey, ew, eh = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    area = (vx + vw + 10, ey + 160, ex + int(ew * 0.65) - (vx + vw + 10), eh - 200)
    return bounds_of_colour(area, (76, 76, 76), tolerance=2) is not None


@scenario("run-command")
def run_command(session):
    """The README's run command as a user types it (--program is run.sh): it opens counter_toggle's window
    with its graph, and the program quits cleanly on Ctrl+Q. Run after the Release build, which run.sh
    shares, so the command only starts the program."""
    session.program_process = session.start([session.program], "lattix-loft.log")
    editor = session.window(r"^counter_toggle", 300)
    viewer = viewer_window(session)
    session.wait(lambda: graph_shows_nodes(session, editor, viewer), "the example's nodes are drawn")
    session.shot("opened")
    session.xdotool("windowactivate", "--sync", editor)
    session.key("ctrl+q")
    session.expect_exit(0, "on Ctrl+Q", timeout=30)


# ======== What every run checks afterwards

def logged_faults(work):
    """The lines of the program's log in `work` that tell of a broken invariant."""
    return program_faults.faults_in(os.path.join(work, "lattix-loft.log"))


def _movie_seconds(path):
    """The duration of a .mov file, from its movie header."""
    with open(path, "rb") as movie:
        data = movie.read()
    at = data.find(b"mvhd")
    if at < 0:
        raise Failure(f"{path} has no movie header")
    if data[at + 4] == 1:
        scale, length = struct.unpack(">IQ", data[at + 24:at + 36])
    else:
        scale, length = struct.unpack(">II", data[at + 16:at + 24])
    return length / scale


@scenario("record-from-viewer")
def record_from_viewer(session):
    """Record mode from the docked viewer's Record button under a window manager that refuses the viewer
    full screen: the viewer window still takes the screen, with the record panel inside it. Return records
    (a click ends the countdown), a tap half-way, Ctrl+. stops; the review's Save... lies inside the window
    and its dialog starts in the Videos folder; the movie lasts from the start to the stop, still stretch
    included. Escape then leaves record mode and gives the viewer its corner back."""
    home = session.environment()["HOME"]
    videos = os.path.join(home, "Videos")
    os.makedirs(videos, exist_ok=True)
    saved = os.path.join(videos, "take.mov")
    if os.path.exists(saved):
        os.remove(saved)
    session.start_program(os.path.join(session.examples, "tap_button"))
    session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)
    docked = session.geometry(viewer)
    vx, vy, vw, vh = docked
    # The Record button of the viewer's toolbar, which shows while the pointer is over the viewer.
    session.xdotool("mousemove", "--sync", vx + vw // 2, vy + vh // 2)
    session.settle(0.8)
    session.click(vx + vw - 71, vy + 18)
    screen = (0, 0, 1600, 1000)
    session.wait(lambda: session.geometry(viewer) == screen, "the recording viewer takes the screen")
    session.settle(1.0)
    session.shot("record-panel")
    panel = bounds_of_colour(screen, (72, 72, 72), tolerance=0)
    if panel is None or not contains(screen, panel) or abs(panel[2] - 324) > 4 or abs(panel[3] - 114) > 4:
        raise Failure(f"the record panel is {panel}, not a whole 324 x 114 panel on the screen")

    session.key("Return")
    # A click on the countdown, where the panel was, ends it at once.
    started = time.time()
    session.click(panel[0] + panel[2] // 2, panel[1] + panel[3] - 30)
    session.settle(1.3)
    session.shot("recording")
    session.click(800, 500)  # the prototype's button, in the middle of the device
    session.settle(1.6)
    session.key("ctrl+period")
    stopped = time.time()
    session.settle(3.0)
    session.shot("review")
    if session.geometry(viewer) != screen:
        raise Failure(f"the review's window is {session.geometry(viewer)}, not the screen")
    # The buttons' row below the movie: Discard at its left, Trim and Save... at its right.
    row = bounds_of_colour((0, 500, 1600, 500), (54, 54, 54), tolerance=1)
    if row is None or not contains(screen, row) or row[2] < 300:
        raise Failure(f"no row of buttons inside the review's window (found {row})")
    save = (row[0] + row[2] - 40, row[1] + row[3] // 2)
    before = set(session.windows(r"."))
    session.click(*save)
    session.wait(lambda: set(session.windows(r".")) - before, "Save... opens a save dialog")
    session.settle(1.0)
    session.shot("save-dialog")
    session.key("ctrl+a")
    session.type("take.mov")
    session.key("Return")
    session.wait(lambda: os.path.exists(saved), f"the movie is saved as {saved}, in the Videos folder")
    session.settle(1.0)
    seconds = _movie_seconds(saved)
    recorded = stopped - started
    # From the start, the still stretch before the tap included: not only the moving part after it.
    if not recorded - 1.2 <= seconds <= recorded + 0.5:
        raise Failure(f"the movie lasts {seconds:.2f} s for a recording of about {recorded:.2f} s")

    session.shot("after-save")
    session.key("Escape")
    # (A pixel either way: the docked height is rounded from the device's.)
    session.wait(lambda: all(abs(a - b) <= 1 for a, b in zip(session.geometry(viewer), docked)),
                 "the viewer is back in its corner")
    session.shot("back")


@scenario("shortcut-once-too-often")
def shortcut_once_too_often(session):
    """A shortcut pressed while its command cannot run stays usable: Ctrl+Z on a new composition (nothing
    to undo), then a Counter from the picker, then Ctrl+Z takes the Counter away without the Edit menu
    having been opened. The saved document holds no Counter."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    point = empty_graph_point(session, editor, viewer)
    session.click(*point)
    session.key("ctrl+z")
    session.shot("nothing-to-undo")
    insert_counter(session, (point[0], point[1] - 300))
    session.shot("counter-inserted")
    session.key("ctrl+z")
    session.settle(1.0)
    session.shot("counter-undone")
    path = os.path.join(session.work, "undone.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    counters = [p for p in root_patches(graph) if p.get("prototype") == "builtin.counter"]
    if counters:
        raise Failure(f"the second Ctrl+Z did not undo the insertion: {len(counters)} Counter saved")


@scenario("window-titles")
def window_titles(session):
    """Dialogs carry their names in both X11 title properties, the older WM_NAME too, and the desktop adds
    the program's name once: the unsaved-changes alert (which has no title of its own) on Ctrl+W after an
    insertion, then Document Info on Ctrl+I."""
    def names(window):
        old = re.search(r'WM_NAME\(\w+\) = "(.*)"', session.prop(window, "WM_NAME"))
        new = re.search(r'_NET_WM_NAME\(\w+\) = "(.*)"', session.prop(window, "_NET_WM_NAME"))
        return (old.group(1) if old else None), (new.group(1) if new else None)

    def new_window(known, what):
        found = []
        session.wait(lambda: found.extend(w for w in session.windows(r".") if w not in known) or found, what)
        return found[0]

    session.start_program(os.path.join(session.examples, "counter_toggle"))
    editor = session.window(r"^counter_toggle", 40)
    viewer = viewer_window(session)
    session.settle(2.0)
    point = empty_graph_point(session, editor, viewer)
    insert_counter(session, (point[0], point[1] - 300))
    session.key("ctrl+w")
    alert = new_window({editor, viewer}, "the unsaved-changes alert shows")
    session.settle(0.5)
    session.shot("unsaved-alert")
    if names(alert) != ("Lattix Loft", "Lattix Loft"):
        raise Failure(f"the unsaved-changes alert is named {names(alert)} (WM_NAME, _NET_WM_NAME)")
    session.key("Escape")
    session.wait(lambda: alert not in session.windows(r"."), "the alert is cancelled")

    session.key("ctrl+i")
    info = session.window(r"Info", 15)
    session.settle(0.5)
    session.shot("document-info")
    if names(info) != ("counter_toggle Info", "counter_toggle Info — Lattix Loft"):
        raise Failure(f"Document Info is named {names(info)} (WM_NAME, _NET_WM_NAME)")


@scenario("layer-patch-info")
def layer_patch_info(session):
    """The layers panel's Patch Info of a component keeps every edit for the next: on a copy of the
    layer_geometry example, "Top left" made a component from the Layer menu, its Patch Info opened from
    there, two "Add Input", "w/2" typed as the second input's default, a rename in Patch Setup, then an
    "Add Output". The saved component has both inputs, the new name, the output and the default of half
    the previewed device's width (375 points)."""
    folder = os.path.join(session.work, "layer_geometry")
    shutil.copytree(os.path.join(session.examples, "layer_geometry"), folder)
    session.start_program(folder)
    editor = session.window(r"^layer_geometry", 40)
    session.settle(3.0)
    ex, ey, ew, _ = session.geometry(editor)
    # From the window's client origin, at the program's default sizes: the Layer menu's title and items,
    # the "Top left" row of the layers panel, and the popover that opens at the row's left.
    layer_menu = (ex + 145, ey - 12)
    create_component = (ex + 209, ey + 77)
    patch_info = (ex + 187, ey + 259)
    top_left_row = (ex + ew - 300, ey + 489)
    patch_setup_tab, port_setup_tab = (ex + 523, ey + 314), (ex + 614, ey + 313)
    first_port_row, row_height = (ex + 535, ey + 363), 19
    default_value = (ex + 799, ey + 406)

    session.click(*top_left_row)
    session.click(*layer_menu)
    session.click(*create_component)
    session.settle(1.0)
    session.click(*layer_menu)
    session.click(*patch_info)
    session.settle(1.0)
    session.shot("patch-info")
    # "+ Add Input" is the first row, then moves down one row per input.
    session.click(*first_port_row)
    session.click(first_port_row[0], first_port_row[1] + row_height)
    session.shot("two-inputs")
    session.click(*default_value)
    session.type("w/2")
    session.key("Return")
    session.click(*patch_setup_tab)
    session.key("ctrl+a")
    session.type("Kit")
    session.key("Return")
    session.click(*port_setup_tab)
    # "+ Add Output" is below the two inputs, "+ Add Input" and the "Outputs" title.
    session.click(first_port_row[0], first_port_row[1] + 4 * row_height + 6)
    session.settle(0.5)
    session.shot("renamed-and-output")
    session.key("Escape")
    # An example folder is saved as an archive of its own.
    path = os.path.join(session.work, "patch-info.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    kits = [p for p in root_patches(graph) if p.get("name") == "Kit"]
    if len(kits) != 1:
        names = [p.get("name") for p in root_patches(graph)]
        raise Failure(f"no one component named Kit among the saved patches {names}: the rename was lost")
    inputs = [entry["port"] for entry in kits[0].get("inports") or []]
    outputs = [entry["port"] for entry in kits[0].get("outports") or []]
    if [port.get("name") for port in inputs] != ["Input", "Input"] or len(outputs) != 1:
        raise Failure(f"the saved component has inputs {[p.get('name') for p in inputs]} and "
                      f"{len(outputs)} outputs, not two inputs and one output")
    typed = (inputs[1].get("defaultValue") or {}).get("value")
    if typed != 187.5:
        raise Failure(f"the second input's saved default is {typed!r}, not w/2 = 187.5")


@scenario("share-spinner")
def share_spinner(session):
    """The toolbar's export item shows the share spinner while the share button's archive is made: a press
    on the share button replaces the export button with a turning spinner (two grabs differ), and the
    button comes back once the share picker is up and a second has passed."""
    session.start_program(os.path.join(session.examples, "tap_button"))
    editor = session.window(r"^tap_button", 40)
    session.settle(3.0)
    ex, ey, ew, _ = session.geometry(editor)
    # From the window's client origin: the export item and the share button of the toolbar.
    export_item = (ex + 222, ey + 2, 48, 28)
    share_button = (ex + ew - 82, ey + 16)

    def pixels():
        return b"".join(area_rows(export_item))

    def differing(a, b):
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    button = pixels()
    session.shot("before")
    session.xdotool("mousemove", "--sync", *share_button)
    session.xdotool("click", 1)
    first = pixels()
    time.sleep(0.15)
    second = pixels()
    session.shot("spinner")
    if differing(first, button) < 40 or differing(second, button) < 40:
        raise Failure("the export item still shows its button while the archive is made")
    if first == second:
        raise Failure("the export item shows no turning spinner while the archive is made")
    session.settle(2.5)
    session.shot("after")
    if differing(pixels(), button) > 4:
        raise Failure("the export button did not come back after the share")
    session.key("Escape")


@scenario("viewer-picture-size")
def viewer_picture_size(session):
    """The viewer draws the prototype at the size it shows it: layer_geometry's red square is whole and
    square in the docked viewer, at another size once the View menu's viewer size item has changed the
    viewer's size, and as at first once the same item has changed it back."""
    red = (230, 77, 77)
    session.start_program(os.path.join(session.examples, "layer_geometry"))
    editor = session.window(r"^layer_geometry", 40)
    viewer = viewer_window(session)
    session.settle(3.0)

    def square(when):
        found = bounds_of_colour(session.geometry(viewer), red, tolerance=16)
        if found is None:
            raise Failure(f"no red square in the viewer {when}")
        _, _, width, height = found
        if abs(width - height) > 2:
            raise Failure(f"the red square is {width} x {height} in the viewer {when}")
        return width

    def viewer_size_item():
        """View > Expand Viewer (or Minimize Viewer, as the viewer is), from the keyboard."""
        ex, ey, _, _ = session.geometry(editor)
        session.click(ex + 600, ey - 10)  # the editor's title bar: its menus take the keys
        session.key("alt+v", "Down", "Return")
        session.settle(2.0)  # the viewer's spring

    first = square("at first")
    session.shot("first")
    viewer_size_item()
    session.shot("toggled")
    toggled = square("resized")
    if max(first, toggled) < 1.3 * min(first, toggled):
        raise Failure(f"the red square went from {first} to {toggled} pixels as the viewer changed size")
    viewer_size_item()
    session.shot("back")
    back = square("back at its size")
    if abs(back - first) > 2:
        raise Failure(f"the red square is {back} pixels with the viewer back at its size, {first} at first")


@scenario("crash-restore")
def crash_restore(session):
    """An edit autosaved, the program killed (-9), the next start offers the autosave: Return restores it as
    the untitled composition it was, still unsaved, and saving it removes the autosave."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    insert_counter(session, (max(ex + 300, vx + vw + 80), ey + 260))
    autosaves = os.path.join(session.environment()["XDG_DATA_HOME"], "lattix-loft", "Autosave")

    def autosaved():
        return [n for n in os.listdir(autosaves) if not n.startswith(".")] if os.path.isdir(autosaves) else []

    # The autosave timer runs every 30 seconds.
    session.wait(lambda: len(autosaved()) == 2, "the edit is autosaved beside its record", timeout=45)
    os.killpg(session.program_process.pid, signal.SIGKILL)
    session.program_process.wait()
    left = sorted(autosaved())
    if len(left) != 2 or not left[0].endswith(".json"):
        raise Failure(f"the kill left {left} in the autosave folder, not an autosave and its record")

    session.start_program()

    def offer_window():
        # Found by its shown title (_NET_WM_NAME): the message box leaves WM_NAME empty.
        for window in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split():
            if '"Lattix Loft"' in session.prop(window, "_NET_WM_NAME"):
                return window
        return None

    session.wait(lambda: offer_window() is not None, "the autosave is offered", timeout=30)
    offer = offer_window()
    session.settle(1.0)
    session.shot("offer")
    session.xdotool("windowactivate", "--sync", offer, check=False)
    session.key("Return")
    editor_window(session)
    session.settle(2.0)
    session.shot("restored")
    if sorted(autosaved()) != left:
        raise Failure("the autosave went before the restored composition was saved")
    path = os.path.join(session.work, "restored.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    counters = [p for p in root_patches(graph) if p.get("prototype") == "builtin.counter"]
    if len(counters) != 1:
        raise Failure(f"the restored composition saved {len(counters)} Counters, not the 1 autosaved")
    session.wait(lambda: not autosaved(), "the autosave is removed once its document is saved", timeout=10)


@scenario("sigterm-keeps-work")
def sigterm_keeps_work(session):
    """SIGTERM after an edit (before any autosave) ends the program at once without a question, keeping the
    edit as an autosave and removing the document's private folder; the next start offers it back."""
    temporary = os.path.join(session.work, "tmp")
    os.makedirs(temporary)
    environment = session.environment
    session.environment = lambda: dict(environment(), TMPDIR=temporary)
    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    insert_counter(session, (max(ex + 300, vx + vw + 80), ey + 260))
    if not [n for n in os.listdir(temporary) if n.startswith("lattix-loft-document-")]:
        raise Failure("the document has no private folder to remove")
    os.kill(session.program_process.pid, signal.SIGTERM)
    session.expect_exit(0, "on SIGTERM")
    autosaves = os.path.join(session.environment()["XDG_DATA_HOME"], "lattix-loft", "Autosave")
    kept = sorted(n for n in os.listdir(autosaves) if not n.startswith(".")) if os.path.isdir(autosaves) else []
    if len(kept) != 2:
        raise Failure(f"SIGTERM left {kept} in the autosave folder, not the edit and its record")
    left = [n for n in os.listdir(temporary) if n.startswith("lattix-loft-document-")]
    if left:
        raise Failure(f"SIGTERM left the private folders {left}")
    session.start_program()
    session.wait(lambda: any('"Lattix Loft"' in session.prop(w, "_NET_WM_NAME") for w in
                             session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split()),
                 "the kept edit is offered at the next start", timeout=30)
    session.settle(1.0)
    session.shot("offered-after-sigterm")


def autosave_offer_window(session):
    """The start's autosave question, found by its shown title (_NET_WM_NAME): the message box leaves WM_NAME
    empty."""
    for window in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split():
        if '"Lattix Loft"' in session.prop(window, "_NET_WM_NAME"):
            return window
    return None


@scenario("sigterm-during-autosave-offer")
def sigterm_during_autosave_offer(session):
    """SIGTERM while the library still reads a user folder of many archives leaves no unpacked copy (a
    <UUID>.kelvo folder) in the temporary folder: only the program's folder of them, which the next start
    removes, and a run whose reads have ended leaves nothing. SIGTERM while the start's autosave question
    is up quits as SIGTERM does at any other time (status 0), keeping the autosave for the next start,
    which offers it again."""
    temporary = os.path.join(session.work, "tmp")
    os.makedirs(temporary)
    environment = session.environment
    session.environment = lambda: dict(environment(), TMPDIR=temporary)
    autosaves = os.path.join(session.environment()["XDG_DATA_HOME"], "lattix-loft", "Autosave")

    def autosaved():
        return sorted(n for n in os.listdir(autosaves) if not n.startswith(".")) if os.path.isdir(autosaves) else []

    def leftovers():
        return [n for n in os.listdir(temporary) if n.endswith(".kelvo") or n.startswith("lattix-loft-")]

    shipped = os.path.join(os.path.dirname(session.program), "..", "share", "lattix-loft", "Patches", "Lattix")
    archives = sorted(n for n in os.listdir(shipped) if n.endswith(".lattix")) if os.path.isdir(shipped) else []
    if not archives:
        raise Failure(f"no library archives in {shipped} to copy")
    user_patches = os.path.join(session.environment()["XDG_DATA_HOME"], "Kelvo", "Patches")
    os.makedirs(user_patches)
    for index in range(400):
        shutil.copy(os.path.join(shipped, archives[index % len(archives)]),
                    os.path.join(user_patches, f"copy{index}.lattix"))
    # As soon as a composition shows, while the library is still reading the archives.
    session.start_program(os.path.join(session.examples, "counter_toggle"))
    session.window(r"^counter_toggle", 30)
    os.kill(session.program_process.pid, signal.SIGTERM)
    session.expect_exit(0, "on SIGTERM while the library loads")
    # The copies of reads still running stay in the program's folder, for the next start to remove.
    interrupted = leftovers()
    if len(interrupted) > 1 or (interrupted and not interrupted[0].startswith("lattix-loft-library-")):
        raise Failure(f"the run ended while the library loaded left {interrupted} in the temporary folder")
    shutil.rmtree(user_patches)

    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    insert_counter(session, (max(ex + 300, vx + vw + 80), ey + 260))
    os.kill(session.program_process.pid, signal.SIGTERM)
    session.expect_exit(0, "on SIGTERM after an edit")
    kept = autosaved()
    if len(kept) != 2:
        raise Failure(f"SIGTERM left {kept} in the autosave folder, not the edit and its record")
    if leftovers():
        raise Failure(f"the next run left {leftovers()} in the temporary folder (the interrupted run's: "
                      f"{interrupted})")

    session.start_program()
    session.wait(lambda: autosave_offer_window(session) is not None, "the autosave is offered", timeout=30)
    session.settle(1.0)
    session.shot("offer")
    os.kill(session.program_process.pid, signal.SIGTERM)
    session.expect_exit(0, "on SIGTERM while the autosave is offered")
    if autosaved() != kept:
        raise Failure(f"SIGTERM during the offer left {autosaved()} in the autosave folder, not {kept}")
    if leftovers():
        raise Failure(f"the run ended during the offer left {leftovers()} in the temporary folder")

    session.start_program()
    session.wait(lambda: autosave_offer_window(session) is not None, "the autosave is offered again", timeout=30)
    session.settle(1.0)
    session.shot("offered-again")


@scenario("autosave-failure-told")
def autosave_failure_told(session):
    """An autosave that fails (a file stands where the autosave folder goes, as a full disk would refuse
    it) is told in the window: its foot says the changes are not being kept; no record is left behind."""
    data = session.environment()["XDG_DATA_HOME"]
    os.makedirs(os.path.join(data, "lattix-loft"), exist_ok=True)
    blocked = os.path.join(data, "lattix-loft", "Autosave")
    with open(blocked, "w") as text:
        text.write("in the way")
    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    insert_counter(session, (max(ex + 300, vx + vw + 80), ey + 260))
    log = os.path.join(session.work, "lattix-loft.log")

    def failed():
        with open(log, encoding="utf-8", errors="replace") as text:
            return "Autosave failed" in text.read()

    # The autosave timer runs every 30 seconds.
    session.wait(failed, "the autosave fails", timeout=45)
    session.settle(1.0)
    session.shot("not-kept")
    with open(blocked) as text:
        if text.read() != "in the way":
            raise Failure("the file in the autosave folder's place was changed")


def launch_message_then_welcome(session, document, titles, shot):
    """The program started on a document it cannot open: a box titled with one of `titles` says so, and once
    it is dismissed the welcome window is there with the program still running; closing it ends the
    program with status 0. The steps are pictured as SHOT and SHOT-welcome."""
    session.start_program(document)
    session.wait(lambda: any(title in session.prop(w, "_NET_WM_NAME") for title in titles for w in
                             session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split()),
                 "the message is shown", timeout=30)
    session.settle(1.0)
    session.shot(shot)
    session.key("Return")
    welcome = session.window(r"^Welcome to Lattix Loft$", 20)
    session.settle(1.5)
    session.shot(f"{shot}-welcome")
    if not session.program_running():
        raise Failure("the program ended after the message")
    session.xdotool("windowactivate", "--sync", welcome)
    session.key("alt+F4")
    session.expect_exit(0, f"after the welcome window that followed the {shot} document closed")


@scenario("refused-document-status")
def refused_document_status(session):
    """A composition the engine refuses: the error is shown, and once it is dismissed the welcome window
    comes, as for a file that cannot be read at all; closing it ends the program. --screenshot and
    --open-time end with status 3 at once, saying why with the document's name (its control characters
    escaped)."""
    refused = os.path.join(session.work, "Refused.kelvo")
    os.makedirs(refused)
    with open(os.path.join(refused, "graph"), "w") as graph:
        graph.write("root: [ this is { not a composition\n")
    launch_message_then_welcome(session, refused, ('"Lattix Loft"', "Could not open"), "refused")

    # The scripted runs show no box to wait for a click on: they end at once with the same status and
    # say why on standard error, naming the document.
    log = os.path.join(session.work, "lattix-loft.log")
    for scripted in (["--screenshot", os.path.join(session.work, "never.png")], ["--open-time"]):
        session.start_program(*scripted, refused)
        session.expect_exit(3, f"with {scripted[0]} on the refused document", timeout=30)
        with open(log, encoding="utf-8", errors="replace") as text:
            said = text.read()
        if "lattix-loft: The document “Refused.kelvo” could not be opened." not in said:
            raise Failure(f"{scripted[0]} did not say why it ended: {said[-600:]}")
        if os.path.exists(os.path.join(session.work, "never.png")):
            raise Failure("a screenshot was written of a document that was refused")
    # A name with a control character is echoed with it escaped, not sent to the terminal as it is.
    coloured = os.path.join(session.work, "Red\x1b[31m.kelvo")
    shutil.copytree(refused, coloured)
    session.start_program("--open-time", coloured)
    session.expect_exit(3, "with --open-time on a refused document whose name holds an escape", timeout=30)
    with open(log, encoding="utf-8", errors="replace") as text:
        said = text.read()
    if "Red\\x1b[31m.kelvo" not in said or "\x1b" in said:
        raise Failure(f"the document's name was not escaped: {said[-600:]!r}")


@scenario("file-changed-on-disk")
def file_changed_on_disk(session):
    """A package changed by another program after it was opened: Ctrl+S asks before saving over it (each
    time, while it stays changed), and cancelling leaves the other program's file as it is."""
    package = os.path.join(session.work, "Shared.kelvo")
    shutil.copytree(os.path.join(session.examples, "counter_toggle"), package)
    session.start_program(package)
    editor = session.window(r"^Shared", 40)
    viewer = viewer_window(session)
    session.settle(2.0)
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    insert_counter(session, (max(ex + 500, vx + vw + 80), ey + 500))
    graph = os.path.join(package, "graph")
    with open(graph, "a") as text:
        text.write("\n# changed by another program\n")
    with open(graph) as text:
        theirs = text.read()

    def question():
        for window in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split():
            if window != str(editor) and '"Lattix Loft"' in session.prop(window, "_NET_WM_NAME"):
                return window
        return None

    for attempt in ("first", "second"):
        session.xdotool("windowactivate", "--sync", editor, check=False)
        session.key("ctrl+s")
        session.wait(lambda: question() is not None, f"the {attempt} Ctrl+S asks", timeout=10)
        session.settle(0.8)
        session.shot(f"asked-{attempt}")
        session.key("Escape")
        session.wait(lambda: question() is None, "the question is cancelled", timeout=10)
        with open(graph) as text:
            if text.read() != theirs:
                raise Failure(f"the {attempt} cancelled save wrote over the other program's file")


@scenario("live-values")
def live_values(session):
    """counter_toggle left alone: its count and booleans move in the graph from one look to the next. A Counter
    inserted there takes a number typed into its Maximum Count field: the field shows it at once, and it
    stays while the live values go on moving around it."""
    session.start_program(os.path.join(session.examples, "counter_toggle"))
    editor = session.window(r"^counter_toggle", 40)
    viewer_window(session)
    session.settle(3.0)
    ex, ey, ew, eh = session.geometry(editor)

    graph = (ex, ey + 160, int(ew * 0.7), eh - 200)
    before = area_rows(graph)
    session.shot("values")
    for look in range(3):
        session.settle(0.2)
        now = area_rows(graph)
        if now == before:
            raise Failure(f"the graph's live values did not move in 0.2 s (look {look + 1})")
        before = now
    session.shot("values-moved")

    # Right of the example's nodes and clear of their wires.
    counter = insert_counter(session, (ex + 680, ey + 420))
    vx, vy = counter.value("Maximum Count")
    field = (vx - 30, vy - 7, 70, 14)
    shown = area_rows(field)
    session.click(vx, vy)
    session.type("37")
    session.key("Return")
    session.settle(0.5)
    typed = area_rows(field)
    session.shot("value-typed")
    if typed == shown:
        raise Failure("the number typed into Maximum Count does not show")
    session.settle(1.0)
    if area_rows(field) != typed:
        raise Failure("the typed Maximum Count did not stay as shown")


@scenario("live-values-repaint")
def live_values_repaint(session):
    """counter_toggle's live values, each repainted alone on its node, leave the graph as a full repaint
    draws it: with one node selected while the values move, Composition > Pause stops them, and the graph
    then looks the same before and after the window is resized away and back, which repaints it whole."""
    session.start_program(os.path.join(session.examples, "counter_toggle"))
    editor = session.window(r"^counter_toggle", 40)
    viewer_window(session)
    session.settle(3.0)
    ex, ey, ew, eh = session.geometry(editor)

    # Right of the docked viewer, over the example's nodes.
    graph = (ex + 280, ey + 100, int(ew * 0.6) - 280, eh - 160)

    # The title of the node at the top of the example's first column: its look changes while values move.
    session.click(ex + 320, ey + 134)
    session.xdotool("mousemove", "--sync", ex + int(ew * 0.55), ey + eh - 80)
    session.settle(1.0)
    moving = area_rows(graph)
    session.settle(0.3)
    if area_rows(graph) == moving:
        raise Failure("the graph's live values do not move")
    session.key("alt+c", "Return")
    session.settle(1.0)
    paused = area_rows(graph)
    session.settle(0.5)
    if area_rows(graph) != paused:
        raise Failure("the live values still move after Composition > Pause")
    session.shot("paused")
    session.xdotool("windowsize", "--sync", editor, str(ew + 40), str(eh))
    session.settle(0.5)
    session.xdotool("windowsize", "--sync", editor, str(ew), str(eh))
    session.settle(1.0)
    session.shot("repainted")
    if session.geometry(editor) != (ex, ey, ew, eh):
        raise Failure(f"the window did not come back to its size: {session.geometry(editor)}")
    repainted = area_rows(graph)
    if repainted != paused:
        rows = [y for y, (a, b) in enumerate(zip(paused, repainted)) if a != b]
        raise Failure(f"the graph drawn value by value differs from a full repaint in {len(rows)} rows, "
                      f"from y {graph[1] + rows[0]}")


@scenario("library-interactions")
def library_interactions(session):
    """Each item of a layer's Touch menu on a copy of tap_button (shown on the Desktop Window device, which
    takes mouse input, so Hover is offered too) inserts the library's patches wired to the button as one
    undo step, and the prototype reacts in the viewer: Scroll X and Y move the button while it is dragged
    and bring it back after, Swipe X and Y snap it onto their second position (half its size on), Long
    Press and Double Tap, fed into the taps count in place of the Tap, turn it blue. Each insertion is saved
    and read back, then undone; the next save, and a last one, hold none of its patches."""
    with open(os.path.join(session.examples, "tap_button", "graph"), encoding="utf-8") as text:
        graph_text = text.read()
    # The taps count moves out from under the docked viewer, where its input can be clicked.
    graph_text = graph_text.replace("              - !<!float> 34\n              - !<!float> 0\n",
                                    "              - !<!float> 64\n              - !<!float> 20\n", 1)
    graph_text = graph_text.replace("    builtin: 0\n",
                                    "    builtin: 0\n    editorData:\n      selectedDevice: MacWindow\n", 1)
    # An archive document, which Ctrl+S saves in place.
    document = os.path.join(session.work, "interactions.lattix")
    with zipfile.ZipFile(document, "w") as archive:
        archive.writestr("graph", graph_text)
    original = sorted(p.get("prototype") for p in root_patches(saved_graph(graph_text)))
    session.start_program(document)
    editor = session.window(r"^interactions", 40)
    viewer_window(session)
    ex, ey, ew, _ = session.geometry(editor)
    # From the window's client origin, at the program's default sizes: the Button row's Touch tag (shown
    # while the row is hovered), the menu's first item and its pitch, the taps count's second input.
    button_row, touch_tag = (ex + ew - 200, ey + 286), (ex + ew - 66, ey + 287)
    first_item, item_pitch = (ex + 1290, ey + 320), 20
    taps_input = (ex + 498, ey + 440)
    grey, blue = (128, 128, 128), (64, 128, 255)

    def saved():
        return save_in_place(session, editor, document)

    def viewer_area():
        vx, vy, vw, vh = session.geometry(viewer_window(session))
        return vx, vy + 40, vw, vh - 40

    def button():
        found = bounds_of_colour(viewer_area(), grey, 6) or bounds_of_colour(viewer_area(), blue, 12)
        if found is None:
            raise Failure("no button in the viewer")
        return found

    def choose(index, title):
        session.xdotool("mousemove", "--sync", *button_row)
        session.settle(0.3)
        session.click(*touch_tag)
        session.settle(0.4)
        session.click(first_item[0], first_item[1] + item_pitch * index)
        session.settle(0.5)
        session.shot(title.lower().replace(" ", "-"))

    def drag_held(start, offset, hold):
        session.xdotool("mousemove", "--sync", *start)
        session.xdotool("mousedown", 1)
        # The press reaches a frame before the finger moves on.
        session.settle(0.1)
        for step in range(1, 9):
            session.xdotool("mousemove", "--sync", int(start[0] + offset[0] * step / 8),
                            int(start[1] + offset[1] * step / 8))
            time.sleep(0.03)
        session.settle(hold)

    def centre(bounds):
        return bounds[0] + bounds[2] // 2, bounds[1] + bounds[3] // 2

    session.wait(lambda: bounds_of_colour(viewer_area(), grey, 6) is not None, "the viewer shows the button", 30)
    session.settle(1.0)
    # Points of the viewer per point of the prototype: the button is 200 points wide.
    scale = button()[2] / 200.0

    # Each gesture starts where the button is: a binding keeps the other component's live value.
    def scroll(offset):
        rest = button()
        drag_held(centre(rest), offset, 0.4)
        held = button()
        session.shot("scroll-held")
        session.xdotool("mouseup", 1)
        session.settle(1.0)
        moved = (held[0] - rest[0], held[1] - rest[1])
        if abs(moved[0] - offset[0]) > 6 or abs(moved[1] - offset[1]) > 6:
            raise Failure(f"dragged by {offset}, the scrolled button moved by {moved}")
        if button()[:2] != rest[:2]:
            raise Failure(f"released, the scrolled button did not spring back: {button()} (at rest {rest})")

    def swipe(offset, expected):
        rest = button()
        drag_held(centre(rest), offset, 0.1)
        session.xdotool("mouseup", 1)
        session.settle(1.0)
        at = button()
        moved = (at[0] - rest[0], at[1] - rest[1])
        if abs(moved[0] - expected[0] * scale) > 4 or abs(moved[1] - expected[1] * scale) > 4:
            raise Failure(f"swiped by {offset}, the button settled {moved} from its place, not {expected}")

    def long_press():
        session.xdotool("mousemove", "--sync", *centre(button()))
        session.xdotool("mousedown", 1)
        session.settle(0.9)
        session.xdotool("mouseup", 1)
        session.settle(0.5)

    def single_then_double():
        middle = centre(button())
        session.click(*middle)
        session.settle(0.5)
        if bounds_of_colour(viewer_area(), blue, 12) is not None:
            raise Failure("one tap fired the double tap")
        session.xdotool("click", "--repeat", 2, "--delay", 120, 1)
        session.settle(0.5)

    items = [
        ("Tap", "builtin.layer.interaction", 1, None),
        ("Scroll X", "lattix.scroll", 3, lambda: scroll((80, 0))),
        ("Scroll Y", "lattix.scroll", 3, lambda: scroll((0, 60))),
        ("Swipe X", "lattix.kineticSwitch", 3, lambda: swipe((70, 0), (100, 0))),
        ("Swipe Y", "lattix.kineticSwitch", 3, lambda: swipe((0, 40), (0, 50))),
        ("Double Tap", "lattix.doubleTap", 2, single_then_double),
        ("Long Press", "lattix.longPress", 2, long_press),
        ("Hover", "builtin.layer.hover", 1, None),
    ]
    for index, (title, prototype, count, react) in enumerate(items):
        fed = react in (single_then_double, long_press)
        if fed:
            session.click(*taps_input)
        was_blue = bounds_of_colour(viewer_area(), blue, 12) is not None
        choose(index, title)
        if react is not None:
            react()
        if fed and (bounds_of_colour(viewer_area(), blue, 12) is not None) == was_blue:
            raise Failure(f"{title} did not fire: the button kept its colour")
        graph = saved()
        patches = root_patches(graph)
        added = sorted(p.get("prototype") for p in patches)
        for kept in original:
            added.remove(kept)
        if len(added) != count or prototype not in added:
            raise Failure(f"{title} left the saved document with {added} besides the example's patches, "
                          f"not {count} patches with a {prototype}")
        # Wired to the button: its layer input names it (through an interaction patch for the timed ones),
        # and a scroll or swipe drives its Position through the patches it added.
        new = [p for p in patches if p.get("prototype") == prototype][-1]
        layer_tag = {"lattix.scroll": 10}.get(prototype, 100)
        reader = new
        if prototype in ("lattix.longPress", "lattix.doubleTap"):
            first_input = new["inports"][0]["port"]["id"]
            feeders = [c["fromPatch"] for c in connections(graph) if c["toPort"] == first_input]
            reader = next((p for p in patches if p["id"] in feeders), {})
        layer_values = [entry["port"].get("value", {}).get("value") for entry in reader.get("inports") or []
                        if entry["port"].get("tag") == layer_tag]
        if layer_values != [10]:
            raise Failure(f"{title}: the layer input holds {layer_values}, not the button (10)")
        if prototype in ("lattix.scroll", "lattix.kineticSwitch"):
            position = next(e["port"]["id"] for e in patches[0]["inports"] if e["port"].get("tag") == 2)
            if not any(c["toPort"] == position for c in connections(graph)):
                raise Failure(f"{title}: nothing drives the button's Position")
        session.xdotool("windowactivate", "--sync", editor)
        session.key("ctrl+z")
    left = sorted(p.get("prototype") for p in root_patches(saved()))
    if left != original:
        raise Failure(f"after undoing every insertion the document holds {left}, not {original}")


# ======== A designer's first hour: components, Port Setup, examples

# kelvo-run's screen (its default device) and the example's "Top left" layer.
RUNNER_SCREEN = (375.0, 667.0)
TOP_LEFT_LAYER = 12


def runner_path(session):
    """kelvo-run of the same build as the program (build/TYPE/Editor/App/lattix-loft)."""
    build = os.path.dirname(os.path.dirname(os.path.dirname(session.program)))
    runner = os.path.join(build, "Tools", "kelvo-run", "kelvo-run")
    if not os.path.exists(runner):
        raise Failure(f"no kelvo-run at {runner}")
    return runner


def drawn_frame(session, folder, layer):
    """Where kelvo-run draws `layer` in the first frame of the composition `folder`: (x, y, width, height) in
    points from the screen's top left, each layer placed in its parent by its anchor, position and size."""
    import json
    text = session.run([runner_path(session), "-n", "1", "--layers", "-", folder], timeout=60)
    hierarchy = json.loads(text.splitlines()[0])["hierarchy"]

    def find(node, parent):
        record = node["layer"]
        w, h = record["size"][0], record["size"][1]
        ax, ay = record["anchor"][0], record["anchor"][1]
        px, py = record["position"][0], record["position"][1]
        frame = (parent[0] + parent[2] * ax + px - w * ax, parent[1] + parent[3] * ay + py - h * ay, w, h)
        if record["id"] == layer:
            return frame
        for child in node.get("sublayers") or []:
            found = find(child, frame)
            if found:
                return found
        return None

    screen = (0.0, 0.0) + RUNNER_SCREEN
    for top in hierarchy.get("sublayers") or []:
        found = find(top, screen)
        if found:
            return found
    raise Failure(f"kelvo-run draws no layer {layer} in {folder}")


def open_copy_of_layer_geometry(session):
    folder = os.path.join(session.work, "layer_geometry")
    shutil.copytree(os.path.join(session.examples, "layer_geometry"), folder)
    session.start_program(folder)
    editor = session.window(r"^layer_geometry", 40)
    session.settle(3.0)
    return folder, editor


def make_component_of_top_left(session, editor):
    """Layer > Create Component with the "Top left" row selected (the points layer-patch-info uses)."""
    ex, ey, ew, _ = session.geometry(editor)
    session.click(ex + ew - 300, ey + 489)
    session.click(ex + 145, ey - 12)
    session.click(ex + 209, ey + 77)
    session.settle(1.0)


def unpacked_archive(session, path):
    """The composition folder inside the saved archive `path`, unpacked beside it."""
    saved_document(session, path)
    folder = path + ".unpacked"
    with zipfile.ZipFile(path) as archive:
        archive.extractall(folder)
    for root, _, files in os.walk(folder):
        if "graph" in files:
            return root
    raise Failure(f"no graph in {path}")


@scenario("component-keeps-layers-in-place")
def component_keeps_layers_in_place(session):
    """Layer > Create Component of "Top left" on a copy of layer_geometry: the saved component holds the
    layer, and kelvo-run draws it where it drew it before, 16 points from the top-left corner."""
    folder, editor = open_copy_of_layer_geometry(session)
    before = drawn_frame(session, folder, TOP_LEFT_LAYER)
    if max(abs(before[0] - 16), abs(before[1] - 16)) > 0.5:
        raise Failure(f"the example draws Top left at {before}, not at (16, 16)")
    session.shot("before")
    make_component_of_top_left(session, editor)
    session.shot("component")
    path = os.path.join(session.work, "component.lattix")
    save_as(session, path)
    saved = unpacked_archive(session, path)
    with open(os.path.join(saved, "graph"), encoding="utf-8") as text:
        graph = saved_graph(text.read())
    components = [p for p in root_patches(graph) if p.get("name") == "New Component"]
    if len(components) != 1:
        raise Failure(f"no one New Component among the saved patches {[p.get('name') for p in root_patches(graph)]}")
    if any(p.get("id") == TOP_LEFT_LAYER for p in root_patches(graph)):
        raise Failure("Top left is still a patch of the root, not of the component")
    after = drawn_frame(session, saved, TOP_LEFT_LAYER)
    if max(abs(a - b) for a, b in zip(before, after)) > 0.5:
        raise Failure(f"Top left moved: drawn at {before} before the component, at {after} after it")


@scenario("port-setup-keeps-typing")
def port_setup_keeps_typing(session):
    """In the Patch Info of a new component, an input's default typed as "2*(3+4)" key by key stays as typed
    until Return, which sets 14 (not the 10 of a field that replaced its text at each number)."""
    _, editor = open_copy_of_layer_geometry(session)
    make_component_of_top_left(session, editor)
    ex, ey, _, _ = session.geometry(editor)
    session.click(ex + 145, ey - 12)
    session.click(ex + 187, ey + 259)
    session.settle(1.0)
    first_port_row, default_value = (ex + 535, ey + 363), (ex + 799, ey + 406)
    session.click(*first_port_row)
    session.click(*default_value)
    session.type("2*(3+4)")
    session.shot("typed")
    session.key("Return")
    session.shot("returned")
    session.key("Escape")
    path = os.path.join(session.work, "port-setup.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    components = [p for p in root_patches(graph) if p.get("name") == "New Component"]
    if len(components) != 1:
        raise Failure("no one New Component among the saved patches")
    inputs = [entry["port"] for entry in components[0].get("inports") or []]
    if not inputs:
        raise Failure("the component has no input")
    typed = (inputs[0].get("defaultValue") or {}).get("value")
    if typed != 14:
        raise Failure(f"the input's saved default is {typed!r}, not 2*(3+4) = 14")


# The link colour of the documentation pages.
DOCS_LINK = (52, 120, 246)
EXAMPLES_IN_PAGE_ORDER = ["counter_toggle", "math_and_text", "pulse_timer", "tap_button", "spring", "scroll_list",
                          "data_list", "grid", "layer_geometry"]


def colour_bands(area, colour, tolerance=16):
    """The rows of `area` holding `colour`, grouped into bands of text lines: [(left, top, bottom), ...] top to
    bottom."""
    grabbed = grab()
    if grabbed is None:
        raise Failure("no screen to grab")
    width, height, rows = grabbed
    ax, ay, aw, ah = area
    bands = []
    for y in range(max(ay, 0), min(ay + ah, height)):
        row = rows[y]
        xs = [x for x in range(max(ax, 0), min(ax + aw, width))
              if abs(row[3 * x] - colour[0]) <= tolerance and abs(row[3 * x + 1] - colour[1]) <= tolerance and
              abs(row[3 * x + 2] - colour[2]) <= tolerance]
        if not xs:
            continue
        # A gap of a few rows (an underscore below its word) stays in the band.
        if bands and bands[-1][2] >= y - 6:
            left, top, _ = bands[-1]
            bands[-1] = (min(left, xs[0]), top, y)
        else:
            bands.append((xs[0], y, y))
    return bands


@scenario("examples-open")
def examples_open(session):
    """The welcome window's "Learn from Examples" shows the Examples page, whose tap_button link opens that
    example in an editor window; File > Open opens a copy of an example folder, chosen by its name or by its
    graph, and the recent documents keep it."""
    # The web engine's sandbox cannot run as root (CI containers).
    os.environ["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    session.start_program()
    welcome = session.window(r"^Welcome to Lattix Loft$", 30)
    x, y, _, _ = session.geometry(welcome)
    session.settle(1.0)
    session.shot("welcome")
    # "Learn from Examples", right of "New with iPhone 7" and one row up.
    session.click(x + 355, y + 238)
    docs = session.window(r"^Examples$", 60)
    session.settle(2.0)
    session.shot("examples-page")
    dx, dy, dw, dh = session.geometry(docs)
    # The page's links top to bottom: "Documentation" above the title, then one per example, indented as
    # the items of a list are.
    bands = colour_bands((dx, dy + 5, dw, dh - 5), DOCS_LINK, tolerance=16)
    outdented = min(left for left, _, _ in bands) if bands else 0
    items = [band for band in bands if band[0] > outdented + 20]
    if len(items) <= EXAMPLES_IN_PAGE_ORDER.index("tap_button"):
        raise Failure(f"the Examples page shows {len(items)} example links (link rows: {bands})")
    left, top, bottom = items[EXAMPLES_IN_PAGE_ORDER.index("tap_button")]
    session.click(left + 12, (top + bottom) // 2)
    editor = session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)
    session.shot("tap-button")
    if not graph_shows_nodes(session, editor, viewer):
        raise Failure("no nodes in the graph of the example opened from the Examples page")

    # The Open dialog: a folder by its name, another by its graph.
    for name, typed in (("spring", ""), ("grid", "graph")):
        folder = os.path.join(session.work, name)
        shutil.copytree(os.path.join(session.examples, name), folder)
        session.xdotool("windowactivate", "--sync", editor, check=False)
        session.settle(0.5)
        session.key("ctrl+o")
        session.window(r"^Open$", 15)
        session.settle(0.8)
        session.key("ctrl+a")
        session.type(os.path.join(folder, typed) if typed else folder)
        session.shot(f"open-{name}")
        session.key("Return")
        opened = session.window(rf"^{name}", 40)
        session.settle(2.0)
        session.shot(f"opened-{name}")
        if session.windows(r"^Open$"):
            raise Failure(f"the Open dialog stayed open on {name}")
        editor = opened
    # The recent documents keep the folder opened.
    recent = os.path.join(session.work, "spring")
    config = session.environment()["XDG_CONFIG_HOME"]
    kept = False
    for root, _, files in os.walk(config):
        for file in files:
            with open(os.path.join(root, file), encoding="utf-8", errors="replace") as text:
                kept = kept or recent in text.read()
    if not kept:
        raise Failure(f"the recent documents do not keep {recent}")


@scenario("windows-cascade-on-screen")
def windows_cascade_on_screen(session):
    """New document windows (Ctrl+N) step down and right from the window in front, and each stays whole on
    the screen, title bar and frame included: one that would reach past the bottom or the right edge starts
    again at the top left."""
    screen = (1600, 1000)
    previous = new_composition(session)
    frames = [frame_of(session, previous)]
    for number in range(2, 6):
        session.xdotool("windowactivate", "--sync", previous, check=False)
        session.key("ctrl+n")
        window = session.window(rf"^Untitled {number}", 20)
        session.settle(2.0)
        frames.append(frame_of(session, window))
        previous = window
    session.shot("cascade")
    for number, (x, y, width, height) in enumerate(frames, start=1):
        if x < 0 or y < 0 or x + width > screen[0] or y + height > screen[1]:
            raise Failure(f"window {number} stands at {(x, y)} with its frame {width}x{height}, past the "
                          f"screen's {screen[0]}x{screen[1]} (all frames: {frames})")
    # Back at the top left: within the decoration's reach of the corner.
    def at_top_left(x, y):
        return 0 <= x <= 30 and 0 <= y <= 30
    for number in range(1, len(frames)):
        (px, py, _, _), (x, y, _, _) = frames[number - 1], frames[number]
        if (x, y) != (px + 28, py + 28) and not at_top_left(x, y):
            raise Failure(f"window {number + 1} at {(x, y)} neither steps down from {(px, py)} nor starts "
                          f"again at the top left (all frames: {frames})")
    if not any(at_top_left(x, y) for x, y, _, _ in frames[1:]):
        raise Failure(f"no window started again at the top left: {frames}")


def frame_of(session, window):
    """(x, y, width, height) of the window's frame on the screen: its client area and the window manager's
    decoration around it."""
    x, y, width, height = session.geometry(window)
    extents = re.findall(r"\d+", session.prop(window, "_NET_FRAME_EXTENTS").split("=")[-1])
    left, right, top, bottom = (int(value) for value in extents) if len(extents) == 4 else (0, 0, 0, 0)
    return x - left, y - top, width + left + right, height + top + bottom


@scenario("shortcuts-and-last-window")
def shortcuts_and_last_window(session):
    """The keys the Keyboard Shortcuts page promises work: Ctrl+Shift+S opens the save dialog, Ctrl+, the
    preferences. Ctrl+N makes "Untitled 2", which steps down from the first window instead of covering
    it. Closing both windows does not end the program: the welcome window comes back, as at launch, and
    closing that too ends it."""
    first = new_composition(session)
    session.key("ctrl+shift+s")
    dialog = session.window(r"^Save", 15)
    session.settle(0.8)
    session.shot("save-as")
    session.key("Escape")
    session.wait(lambda: dialog not in session.windows(r"^Save"), "the save dialog is cancelled")
    session.key("ctrl+comma")
    preferences = session.window(r"^General", 15)
    session.settle(0.8)
    session.shot("preferences")
    session.key("alt+F4")
    session.wait(lambda: preferences not in session.windows(r"^General"), "the preferences close")

    session.xdotool("windowactivate", "--sync", first)
    session.key("ctrl+n")
    second = session.window(r"^Untitled 2", 20)
    session.settle(2.0)
    session.shot("untitled-2")
    fx, fy, _, _ = session.geometry(first)
    sx, sy, _, _ = session.geometry(second)
    if (sx, sy) == (fx, fy) or sx < fx or sy < fy:
        raise Failure(f"the second window at {(sx, sy)} covers or leaves the first at {(fx, fy)}")
    if first not in session.windows(r"^Untitled — "):
        raise Failure("the first window lost its name")

    session.key("ctrl+w")
    session.wait(lambda: second not in session.windows(r"^Untitled 2"), "the second window closes")
    session.xdotool("windowactivate", "--sync", first)
    session.key("ctrl+w")
    welcome = session.window(r"^Welcome to Lattix Loft$", 20)
    session.settle(1.0)
    session.shot("welcome-again")
    if not session.program_running():
        raise Failure("closing the last document ended the program")
    session.xdotool("windowactivate", "--sync", welcome)
    session.key("alt+F4")
    session.expect_exit(0, "after the welcome window closed with no document open")


@scenario("fullscreen-viewer")
def fullscreen_viewer(session):
    """The viewer's Fullscreen Viewer (Ctrl+Shift+F in the viewer) takes the whole screen under a window
    manager that refuses a tool window full screen, and the same key gives the viewer its corner back."""
    session.start_program(os.path.join(session.examples, "tap_button"))
    session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)
    docked = session.geometry(viewer)
    vx, vy, vw, vh = docked
    session.click(vx + vw // 2, vy + vh - 20)
    session.key("ctrl+shift+f")
    screen = (0, 0, 1600, 1000)
    session.wait(lambda: session.geometry(viewer) == screen, "the full-screen viewer takes the screen")
    session.settle(1.0)
    session.shot("fullscreen")
    session.key("ctrl+shift+f")
    session.wait(lambda: all(abs(a - b) <= 1 for a, b in zip(session.geometry(viewer), docked)),
                 "the viewer is back in its corner")
    session.shot("back")


@scenario("documentation-as-root")
def documentation_as_root(session):
    """As root without the web engine's sandbox switched off, the documentation window (F1) says why it
    cannot show the pages instead of letting the engine end the editor; the editor and its unsaved work
    stay."""
    if os.geteuid() != 0:
        print("documentation-as-root: not root, nothing to refuse")
        return
    session.without_variables = ("QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS")
    editor = new_composition(session)
    viewer = viewer_window(session)
    point = empty_graph_point(session, editor, viewer)
    insert_counter(session, (point[0], point[1] - 300))
    session.key("F1")
    session.settle(3.0)
    session.shot("documentation")
    if not session.program_running():
        raise Failure("opening the documentation ended the editor")
    if editor not in session.windows(r"^Untitled"):
        raise Failure("the editor window is gone after the documentation opened")
    docs = [w for w in session.windows(r".") if w not in (editor, viewer)]
    if not docs:
        raise Failure("no documentation window says why it shows no pages")


@scenario("colour-picker-in-front")
def colour_picker_in_front(session):
    """A double click on the Color well of layer_geometry's text layer "Title", in the layers panel's
    inspector, opens the colour picker in front of the editor window and transient for it."""
    session.start_program(os.path.join(session.examples, "layer_geometry"))
    editor = session.window(r"^layer_geometry", 40)
    session.settle(3.0)
    ex, ey, ew, _ = session.geometry(editor)
    # From the window's client origin: the "Title" row of the layers panel, then the Color well of the
    # inspector that opens above the rows.
    session.click(ex + ew - 300, ey + 287)
    session.settle(1.0)
    session.click(ex + 1146, ey + 145, repeat=2)
    picker = session.window(r"^Select Color", 15)
    session.settle(1.0)
    session.shot("picker")
    transient = session.prop(picker, "WM_TRANSIENT_FOR")
    if f"0x{editor:x}" not in transient:
        raise Failure(f"the colour picker is not transient for its editor window 0x{editor:x}: {transient}")
    if index_in_stacking(session, picker) < index_in_stacking(session, editor):
        raise Failure("the colour picker opened behind the editor window")
    px, py, pw, ph = session.geometry(picker)
    if not bounds_of_colour((px + 10, py + 10, pw - 20, ph - 20), (240, 240, 240), tolerance=20):
        raise Failure("the colour picker's window shows nothing of itself")


@scenario("layer-menu-closes")
def layer_menu_closes(session):
    """The Layer input of tap_button's Interaction node: a click opens its menu of layers, a click on "None"
    picks it (the document changes) and the menu closes, three times over, without opening again."""
    session.start_program(os.path.join(session.examples, "tap_button"))
    editor = session.window(r"^tap_button", 40)
    session.settle(3.0)
    ex, ey, _, _ = session.geometry(editor)
    # From the window's client origin: the node's Layer field, and the menu's first item ("None"), which
    # opens above the field with the chosen layer over it.
    field = (ex + 109, ey + 644)
    none = (ex + 145, ey + 623)

    def popups():
        return [w for w in session.xdotool("search", "--onlyvisible", "--classname", ".", check=False).split()
                if int(w) not in session.stacking()]

    for attempt in range(3):
        session.click(*field)
        session.wait(lambda: popups(), f"the layer menu opens (try {attempt + 1})")
        session.settle(0.5)
        session.shot(f"menu-{attempt + 1}")
        session.click(*none)
        session.settle(1.5)
        session.shot(f"picked-{attempt + 1}")
        if popups():
            raise Failure(f"the layer menu opened again after its item was picked (try {attempt + 1})")
        if attempt == 0 and not session.windows(r"^tap_button\*"):
            raise Failure("picking None did not change the document")
        session.key("ctrl+z")
        session.settle(1.0)


class Throttled:
    """Holds a process to a share of the processor while in effect: stopped for `stopped` seconds of every
    `period`. Its work, a load included, takes that many times longer, while a user's steps, whose waits
    are the driver's own, keep their pace."""

    def __init__(self, pid, period=0.1, stopped=0.08):
        self.pid, self.period, self.stopped = pid, period, stopped
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.done.is_set():
            try:
                os.kill(self.pid, signal.SIGSTOP)
                self.done.wait(self.stopped)
                os.kill(self.pid, signal.SIGCONT)
            except ProcessLookupError:
                return
            self.done.wait(self.period - self.stopped)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.done.set()
        self.thread.join()
        try:
            os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


def slow_package(folder, strings, size=4000):
    """An empty composition with `strings` texts of `size` bytes in its root's editor data: a package that
    takes seconds to load."""
    os.makedirs(folder)
    with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
        graph.write("_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    name: Huge\n"
                    "    builtin: 0\n    editorData:\n      junk:\n")
        for index in range(strings):
            graph.write(f"        - \"{index:08d}{'x' * (size - 8)}\"\n")
        graph.write("layer_hierarchy:\n  patch_id: 0\n")


@scenario("edit-while-loading")
def edit_while_loading(session):
    """A package that takes seconds to load: a Counter inserted from the picker while it loads is not taken
    (the loaded composition replaces what the window shows, so it would be lost): the title is not marked.
    Once the document has loaded, a Counter inserted the same way stays, and Ctrl+S saves it with the
    loaded composition."""
    package = os.path.join(session.work, "Huge.kelvo")
    # The most texts a graph may hold (each counts one value more per 16 bytes): the longest load that is
    # not refused.
    slow_package(package, 1_000_000, size=31)
    log = os.path.join(session.work, "lattix-loft.log")

    def refusals():
        with open(log, encoding="utf-8", errors="replace") as text:
            return text.read().count("The document is still loading: the edit is not taken.")

    def insert_at(point):
        try:
            return insert_counter(session, point)
        except Failure:
            session.key("Escape")
            if "*" in session.prop(editor, "_NET_WM_NAME"):
                raise Failure("an edit not taken while loading marked the title")
            return None

    # The largest graph loads in a second on a fast machine, sooner than a user's first insertion: the
    # program is held to a fifth of the processor until that insertion has been tried.
    with Throttled(session.start_program("--verbose", package).pid):
        editor = session.window(r"^Huge", 60)
        ex, ey, ew, eh = session.geometry(editor)
        point = (ex + int(ew * 0.55), ey + eh - 260)
        inserted = insert_at(point)
        if inserted is None:
            session.shot("refused-while-loading")
    for _ in range(40):
        if inserted is not None:
            break
        session.settle(1.0)
        inserted = insert_at(point)
    if inserted is None:
        raise Failure("no Counter could be inserted once the document had loaded")
    if refusals() == 0:
        raise Failure("the document loaded before the first Counter was inserted: no edit was tried while "
                      "it loaded (hold the program to a smaller share of the processor)")
    session.shot("inserted-after-loading")
    session.wait(lambda: "*" in session.prop(editor, "_NET_WM_NAME"), "the inserted Counter marks the title")
    session.key("ctrl+s")
    session.wait(lambda: "*" not in session.prop(editor, "_NET_WM_NAME"), "Ctrl+S saves the document")
    graph = saved_graph(saved_document(session, package))
    counters = [p for p in root_patches(graph) if p.get("prototype") == "builtin.counter"]
    if len(counters) != 1:
        raise Failure(f"the saved document holds {len(counters)} Counters, not the one inserted after loading")
    if graph["root"]["patch"].get("name") != "Huge":
        raise Failure(f"the saved root is not the loaded one: {graph['root']['patch'].get('name')!r}")


@scenario("typed-values")
def typed_values(session):
    """A value field reads what is typed with the window's formatter: a number, then arithmetic. A Counter's
    Maximum Count takes "123" with Return, then "100+23*2" with Return; the field shows each, and the saved
    document holds 146. (The editor window does not show the state canvas, whose combiner fields read typed
    text with the same formatter; its tests type into them through the canvas's own events.)"""
    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, _, _ = session.geometry(editor)
    vx, _, vw, _ = session.geometry(viewer)
    counter = insert_counter(session, (max(ex + 300, vx + vw + 80), ey + 300))
    fx, fy = counter.value("Maximum Count")
    field = (fx - 30, fy - 7, 70, 14)
    shown = []
    for typed in ("123", "100+23*2"):
        before = area_rows(field)
        session.click(fx, fy)
        session.type(typed)
        session.key("Return")
        session.settle(0.8)
        session.shot("typed-" + ("number" if typed == "123" else "expression"))
        after = area_rows(field)
        if after == before:
            raise Failure(f"typing {typed!r} and Return left Maximum Count as it was shown")
        shown.append(after)
    if shown[0] == shown[1]:
        raise Failure("the expression shows as the number typed before it")
    path = os.path.join(session.work, "typed-values.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    typed = [v for v in input_values(graph, "builtin.counter", COUNTER_MAXIMUM_COUNT_TAG) if v is not None]
    if typed != [146]:
        raise Failure(f"the saved Maximum Count values are {typed}, not one 146 (100+23*2)")


@scenario("broken-image-read-once")
def broken_image_read_once(session):
    """An image layer whose PNG file is cut short: the editor, which asks for the preview of every observed
    image on every update, reads and decodes the file once, so the decoder complains once, not every
    frame."""
    package = os.path.join(session.work, "Broken.kelvo")
    os.makedirs(os.path.join(package, "resources"))
    with open(os.path.join(package, "resources", "cut.png"), "wb") as cut:
        cut.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x40")
    ports = [(1, "boolean", "true"), (2, "vec3", "[0.0, 0.0, 0.0]"), (14, "vec2", "[0.5, 0.5]"),
             (3, "vec2", "[200.0, 200.0]"), (7, "float", 1), (13, "float", 1), (4, "vec3", "[0.0, 0.0, 0.0]"),
             (5, "vec3", "[0.5, 0.5, 0.0]"), (9, "image", 100), (26, "int", 0), (160, "vec4", "[0.0, 0.0, 0.0, 1.0]"),
             (161, "float", 0), (163, "float", 1), (162, "vec2", "[0.0, 0.0]")]
    inports = "".join(f"            - port:\n                id: {1000 + tag}\n                tag: {tag}\n"
                      f"                typeInfo:\n                  type: {kind}\n"
                      f"                value:\n                  type: {kind}\n                  value: {value}\n"
                      for tag, kind, value in ports)
    hierarchy = "patch_id: 0\n{pad}sublayers:\n{pad}  - patch_id: 10\n"
    with open(os.path.join(package, "graph"), "w") as graph:
        graph.write("_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    name: Broken\n"
                    "    builtin: 0\n    subpatches:\n      - patch:\n          id: 10\n          name: Cut\n"
                    "          prototype: builtin.layer.image\n          builtin: 7000\n          inports:\n" +
                    inports + "    layer_hierarchy:\n      " + hierarchy.format(pad="      ") +
                    "layer_hierarchy:\n  " + hierarchy.format(pad="  ") +
                    "resources:\n  - name: cut.png\n    id: 100\n    type: image\n    format: png\n"
                    "    size:\n      - 64\n      - 64\n    scale: 1\n")
    session.start_program(package)
    session.window(r"^Broken", 40)
    session.settle(8.0)
    session.shot("held")
    with open(os.path.join(session.work, "lattix-loft.log"), errors="replace") as log:
        complaints = log.read().count("libpng error")
    if complaints == 0:
        raise Failure("the cut image was never read (no decoder complaint)")
    if complaints > 2:
        raise Failure(f"the cut image was decoded {complaints} times in 8 seconds")


def viewer_picture(session, viewer):
    """The viewer window's frame and picture, settled: the same twice in a row, half a second apart."""
    last = None
    for _ in range(20):
        now = (session.geometry(viewer), area_rows(session.geometry(viewer)))
        if now == last:
            return now
        last = now
        session.settle(0.5)
    raise Failure("the viewer's picture never settled")


def looks_again(session, viewer, look):
    """Whether the viewer window is where `look` (from viewer_picture) had it, give or take a point, and
    shows the same picture there."""
    frame, rows = look
    now = session.geometry(viewer)
    if any(abs(a - b) > 1 for a, b in zip(now, frame)):
        return False
    return area_rows(now) == rows if now[2:] == frame[2:] else True


def press_and_see_the_viewer_change(session, viewer, keys, what):
    """`keys` change the viewer's frame or picture; pressed again, they give back the first look."""
    before = viewer_picture(session, viewer)
    session.key(keys)
    session.wait(lambda: viewer_picture(session, viewer) != before, f"{keys} {what}")
    return before


@scenario("viewer-keys-any-focus")
def viewer_keys_any_focus(session):
    """The viewer's keys act whatever window has the focus: with the editor window active (a click in its
    graph), Alt+D shows the device's frame and hides it again, Alt+H steps the hands, Ctrl+Alt+0 shows the
    prototype at 1:1 and back, and Ctrl+Shift+F makes the viewer full screen and gives it its corner back;
    then Alt+D and Ctrl+Alt+0 from the viewer window itself."""
    session.start_program(os.path.join(session.examples, "tap_button"))
    editor = session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)

    def in_editor():
        session.click(*empty_graph_point(session, editor, viewer))
        if session.xdotool("getactivewindow", check=False).strip() != str(editor):
            raise Failure("the click in the graph did not activate the editor window")

    in_editor()
    docked = session.geometry(viewer)
    session.shot("editor-active")
    first = press_and_see_the_viewer_change(session, viewer, "alt+d", "from the editor changes the viewer's frame")
    session.shot("frame-toggled-from-editor")
    shown = press_and_see_the_viewer_change(session, viewer, "alt+h", "from the editor steps the device's hands")
    session.shot("hand-from-editor")
    session.key("alt+d")
    session.wait(lambda: looks_again(session, viewer, first),
                 f"Alt+D again gives the first look back (at {first[0]}, now {session.geometry(viewer)})")
    if shown == first:
        raise Failure("Alt+D did nothing from the editor window")
    press_and_see_the_viewer_change(session, viewer, "ctrl+alt+0", "from the editor shows the prototype at 1:1")
    session.shot("one-to-one-from-editor")
    session.key("ctrl+alt+0")
    session.wait(lambda: looks_again(session, viewer, first), "Ctrl+Alt+0 again gives the first look back")
    if session.xdotool("getactivewindow", check=False).strip() != str(editor):
        raise Failure("the viewer's keys took the focus from the editor window")

    session.key("ctrl+shift+f")
    session.wait(lambda: session.geometry(viewer) == (0, 0, 1600, 1000),
                 "Ctrl+Shift+F from the editor makes the viewer full screen")
    session.settle(1.0)
    session.shot("fullscreen-from-editor")
    session.key("ctrl+shift+f")
    session.wait(lambda: all(abs(a - b) <= 1 for a, b in zip(session.geometry(viewer), docked)),
                 "the viewer is back in its corner")
    session.settle(1.0)

    # From the viewer window: a click on the prototype makes it the active window.
    vx, vy, vw, vh = session.geometry(viewer)
    session.click(vx + vw // 2, vy + vh - 20)
    session.wait(lambda: session.xdotool("getactivewindow", check=False).strip() == str(viewer),
                 "the click on the prototype activates the viewer window")
    # The pointer leaves, and with it the touch indicator, which would change the picture on its own.
    ex, ey, ew, eh = session.geometry(editor)
    session.xdotool("mousemove", "--sync", ex + ew - 100, ey + eh - 100)
    session.settle(1.0)
    first = press_and_see_the_viewer_change(session, viewer, "alt+d", "from the viewer changes its frame")
    session.shot("frame-toggled-from-viewer")
    session.key("alt+d")
    session.wait(lambda: looks_again(session, viewer, first), "Alt+D again in the viewer gives the first look back")
    press_and_see_the_viewer_change(session, viewer, "ctrl+alt+0", "from the viewer shows the prototype at 1:1")
    session.shot("one-to-one-from-viewer")
    session.key("ctrl+alt+0")


@scenario("editor-keys-from-viewer")
def editor_keys_from_viewer(session):
    """The editor window's menu keys work while its viewer window is the active one, as a designer tries
    the prototype and then saves or undoes: on a copy of tap_button with a Counter inserted, a click on the
    prototype, then Ctrl+S from the viewer asks where to save and writes the Counter; Ctrl+Z from the viewer
    takes the insertion back and Ctrl+S writes that; Ctrl+O from the viewer shows the open dialog."""
    copy = os.path.join(session.work, "tap_button")
    shutil.copytree(os.path.join(session.examples, "tap_button"), copy)
    session.start_program(copy)
    editor = session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)
    point = empty_graph_point(session, editor, viewer)
    insert_counter(session, (point[0], point[1] - 300))
    session.shot("counter-inserted")

    def in_viewer():
        vx, vy, vw, vh = session.geometry(viewer)
        session.click(vx + vw // 2, vy + vh - 20)
        session.wait(lambda: session.xdotool("getactivewindow", check=False).strip() == str(viewer),
                     "the click on the prototype activates the viewer window")

    def counters(saved):
        return [p for p in root_patches(saved_graph(saved)) if p.get("prototype") == "builtin.counter"]

    in_viewer()
    session.shot("viewer-active")
    saved = os.path.join(session.work, "Saved.lattix")
    session.key("ctrl+s")
    session.window(r"^Save", 15)
    session.settle(0.8)
    session.shot("save-dialog-from-viewer")
    session.key("ctrl+a")
    session.type(saved)
    session.key("Return")
    session.settle(1.0)
    if len(counters(saved_document(session, saved))) != 1:
        raise Failure("Ctrl+S from the viewer did not save the inserted Counter")

    in_viewer()
    written = os.path.getmtime(saved)
    session.key("ctrl+z")
    session.settle(0.8)
    session.shot("undone-from-viewer")
    session.key("ctrl+s")
    session.wait(lambda: os.path.getmtime(saved) != written, "Ctrl+S from the viewer saves the undo")
    if counters(saved_document(session, saved)):
        raise Failure("Ctrl+Z from the viewer did not take the Counter's insertion back")

    in_viewer()
    session.key("ctrl+o")
    dialog = session.window(r"^Open", 15)
    session.settle(0.8)
    session.shot("open-dialog-from-viewer")
    session.key("Escape")
    session.wait(lambda: dialog not in session.windows(r"^Open"), "the open dialog is cancelled")


@scenario("windows-close-from-keyboard")
def windows_close_from_keyboard(session):
    """Every window closes from the keyboard: Preferences with Escape and with Ctrl+W, the documentation
    window (F1) with Ctrl+W and with Escape, Document Info (Ctrl+I) with the window manager's Alt+F4 and
    with Ctrl+W, each ending as its Done does, the document with Ctrl+W, and the welcome window that comes
    back with Ctrl+W, which ends the program."""
    # The pages themselves, not the root's notice instead of them.
    sandbox = os.environ.get("QTWEBENGINE_DISABLE_SANDBOX")
    os.environ["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    try:
        editor = new_composition(session)
    finally:
        if sandbox is None:
            os.environ.pop("QTWEBENGINE_DISABLE_SANDBOX")
        else:
            os.environ["QTWEBENGINE_DISABLE_SANDBOX"] = sandbox

    def opens_and_closes(open_keys, title, close_keys, shot):
        session.xdotool("windowactivate", "--sync", editor)
        session.key(open_keys)
        window = session.window(title, 20)
        session.settle(1.5)
        session.shot(shot)
        session.wait(lambda: session.xdotool("getactivewindow", check=False).strip() == str(window),
                     f"the window of {open_keys} is the active one")
        session.key(close_keys)
        session.wait(lambda: window not in session.windows(title), f"{close_keys} closes the window of {open_keys}")
        if not session.program_running() or editor not in session.windows(r"^Untitled"):
            raise Failure(f"{close_keys} in the window of {open_keys} closed the document too")

    opens_and_closes("ctrl+comma", r"^General$", "Escape", "preferences")
    opens_and_closes("ctrl+comma", r"^General$", "ctrl+w", "preferences-again")
    opens_and_closes("F1", r"^Documentation|^Lattix Loft Documentation", "ctrl+w", "documentation")
    opens_and_closes("F1", r"^Documentation|^Lattix Loft Documentation", "Escape", "documentation-again")
    opens_and_closes("ctrl+i", r" Info$", "alt+F4", "document-info")
    opens_and_closes("ctrl+i", r" Info$", "ctrl+w", "document-info-again")

    session.xdotool("windowactivate", "--sync", editor)
    session.key("ctrl+w")
    welcome = session.window(r"^Welcome to Lattix Loft$", 20)
    session.settle(1.0)
    session.shot("welcome")
    session.wait(lambda: session.xdotool("getactivewindow", check=False).strip() == str(welcome),
                 "the welcome window is the active one")
    session.key("ctrl+w")
    session.expect_exit(0, "after Ctrl+W closed the welcome window with no document open")


@scenario("missing-document-welcome")
def missing_document_welcome(session):
    """`lattix-loft missing.lattix`: the message says the document could not be opened, and after OK the
    welcome window is there, as when the last document closes; the program runs until it is closed."""
    launch_message_then_welcome(session, os.path.join(session.work, "missing.lattix"),
                                ("could not be opened", "Lattix Loft"), "missing")

# ======== System bundles

def write_system_bundle(session, name):
    """A valid system bundle written by the build's write-system-folder tool, as WORK/NAME.lattix-system."""
    tool = os.environ.get("LATTIX_WRITE_SYSTEM_FOLDER", "")
    if not tool:
        raise Failure("LATTIX_WRITE_SYSTEM_FOLDER does not name the write-system-folder tool")
    bundle = os.path.join(session.work, f"{name}.lattix-system")
    session.run([tool, bundle])
    return bundle


def write_huge_png(path, side, colour=(32, 96, 192)):
    """An opaque square PNG of one colour, `side` pixels wide, deflated row by row (about 1 MB for 16384)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    compressor = zlib.compressobj(9)
    row = b"\x00" + bytes((*colour, 255)) * side
    parts = [compressor.compress(row) for _ in range(side)]
    parts.append(compressor.flush())
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", b"".join(parts)))
        out.write(chunk(b"IEND", b""))


def program_log(session):
    with open(os.path.join(session.work, "lattix-loft.log"), errors="replace") as log:
        return log.read()


@scenario("system-bundle-window")
def system_bundle_window(session):
    """A valid system bundle named on the command line opens read-only in a window of its own and the program
    keeps running; one with sixteen 16384-pixel icons shows its window without inflating them first; an
    info.json that is a named pipe is reported as what it is, not as missing."""
    import json
    bundle = write_system_bundle(session, "Kit")
    icon = os.path.join(bundle, "icons", "huge.png")
    write_huge_png(icon, 16384)
    with open(os.path.join(bundle, "info.json")) as info_file:
        info = json.load(info_file)
    keys = ["-large@1x", "-large@2x", "@1x", "@2x"] + [f"@{scale}x" for scale in range(3, 15)]
    info["icons"] = {key: f"huge{index}.png" for index, key in enumerate(keys)}
    for index in range(len(keys)):
        shutil.copyfile(icon, os.path.join(bundle, "icons", f"huge{index}.png"))
    os.remove(icon)
    with open(os.path.join(bundle, "info.json"), "w") as info_file:
        json.dump(info, info_file)
    started = time.time()
    session.start_program(bundle)
    window = session.window(r"^Kit", 30)
    print(f"system-bundle-window: the window with 16 icons of 16384 pixels showed after "
          f"{time.time() - started:.1f} s")
    # The header's icon comes once it is decoded at the size shown, off the main thread: a square of its
    # colour about 64 pixels wide in the window's top part.
    x, y, width, _ = session.geometry(window)

    def icon_shown():
        found = bounds_of_colour((x, y, width, 200), (32, 96, 192), tolerance=8)
        return found is not None and 56 <= found[2] <= 72 and 56 <= found[3] <= 72
    session.wait(icon_shown, "the header shows the icon", timeout=60)
    session.shot("bundle-with-huge-icons")
    os.kill(session.program_process.pid, signal.SIGTERM)
    session.expect_exit(0, "on SIGTERM with the bundle's window open")

    piped = write_system_bundle(session, "Piped")
    os.remove(os.path.join(piped, "info.json"))
    os.mkfifo(os.path.join(piped, "info.json"))
    session.start_program("--verbose", piped)
    session.window(r"^Piped", 30)
    session.settle(2.0)
    session.shot("bundle-with-piped-information")
    text = program_log(session)
    if "Attempted to read missing system" in text:
        raise Failure("the piped info.json was reported as missing")
    if "(not a regular file)" not in text:
        raise Failure("the piped info.json was not reported as not a regular file")


@scenario("system-bundle-ending")
def system_bundle_ending(session):
    """A bundle of 2,000 small patches named on the command line, the program ended by SIGTERM while they
    load: each run ends with status 0 and no work item leaves an exception."""
    bundle = write_system_bundle(session, "Many")
    patches = os.path.join(bundle, "patches")
    first = sorted(os.listdir(patches))[0]
    for index in range(2000):
        shutil.copyfile(os.path.join(patches, first), os.path.join(patches, f"local.kit.Copy{index}.lattix"))
    for run, delay in enumerate((1.0, 2.0, 3.0)):
        session.start_program("--verbose", bundle)
        session.window(r"^Many", 30)
        time.sleep(delay)
        os.kill(session.program_process.pid, signal.SIGTERM)
        session.expect_exit(0, f"on SIGTERM while the patches load (run {run + 1})", timeout=40)
        text = program_log(session)
        if "Uncaught exception in work item" in text:
            raise Failure(f"a work item left an exception (run {run + 1})")
# ======== A designer's second hour: patches placed apart, library layers current, hidden layers listed


def open_tap_button_on_desktop(session, name):
    """A copy of tap_button as the archive WORK/NAME.lattix, on the Desktop Window device (which takes the
    mouse), with its taps count moved out from under the docked viewer; the editor and the document."""
    with open(os.path.join(session.examples, "tap_button", "graph"), encoding="utf-8") as text:
        graph_text = text.read()
    graph_text = graph_text.replace("              - !<!float> 34\n              - !<!float> 0\n",
                                    "              - !<!float> 64\n              - !<!float> 20\n", 1)
    graph_text = graph_text.replace("    builtin: 0\n",
                                    "    builtin: 0\n    editorData:\n      selectedDevice: MacWindow\n", 1)
    document = os.path.join(session.work, name + ".lattix")
    with zipfile.ZipFile(document, "w") as archive:
        archive.writestr("graph", graph_text)
    session.start_program(document)
    editor = session.window(r"^" + name, 40)
    viewer_window(session)
    session.settle(3.0)
    return editor, document


def save_in_place(session, editor, document):
    """Ctrl+S of a document that has a file, once: a save asked for while the autosave writes waits for it
    (a second Ctrl+S on a slow machine would be a second save)."""
    before = os.path.getmtime(document)
    session.xdotool("windowactivate", "--sync", editor)
    session.key("ctrl+s")
    session.wait(lambda: os.path.getmtime(document) != before, "the document is saved again", 30)
    return saved_graph(saved_document(session, document))


def graph_positions(graph):
    """Each root patch's (id, prototype, name, (x, y)) as saved."""
    found = []
    for patch in root_patches(graph):
        position = ((patch.get("editorData") or {}).get("position") or [None, None])[:2]
        found.append((patch["id"], patch.get("prototype"), patch.get("name"), tuple(position)))
    return found


@scenario("patches-placed-apart")
def patches_placed_apart(session):
    """On a copy of tap_button, Touch > Swipe X, Tap, Long Press, Double Tap and Scroll Y on its button, one
    after the other, each from the graph's same centre: the patches each one adds stand below all that the
    earlier ones added, none on another's place; then Create Component of the button splices a "Grouping
    Offset" into each of its two Position bindings, beside the stack of interactions, so below it."""
    editor, document = open_tap_button_on_desktop(session, "apart")
    ex, ey, ew, _ = session.geometry(editor)
    # As library-interactions measures them: the Button row, its Touch tag, the menu's items.
    button_row, touch_tag = (ex + ew - 200, ey + 286), (ex + ew - 66, ey + 287)
    first_item, item_pitch = (ex + 1290, ey + 320), 20
    known = {entry[0] for entry in graph_positions(save_in_place(session, editor, document))}
    groups = []
    for index, title in ((3, "Swipe X"), (0, "Tap"), (6, "Long Press"), (5, "Double Tap"), (2, "Scroll Y")):
        session.xdotool("mousemove", "--sync", *button_row)
        session.settle(0.3)
        session.click(*touch_tag)
        session.settle(0.4)
        session.click(first_item[0], first_item[1] + item_pitch * index)
        session.settle(1.0)
        session.shot(title.lower().replace(" ", "-"))
        added = [entry for entry in graph_positions(save_in_place(session, editor, document))
                 if entry[0] not in known]
        if not added:
            raise Failure(f"Touch > {title} added no patch")
        known.update(entry[0] for entry in added)
        groups.append((title, added))
    places = [entry[3] for _, added in groups for entry in added]
    if len(set(places)) != len(places):
        raise Failure(f"two new patches share a place: {groups}")
    # Each insertion starts at the same centre and goes down below what stands there: below the rows of
    # every earlier one.
    for (title, added), (earlier_title, earlier) in zip(groups[1:], groups[:-1]):
        top = min(entry[3][1] for entry in added)
        if top <= max(entry[3][1] for entry in earlier):
            raise Failure(f"{title} was placed at row {top}, not below {earlier_title}'s patches: {groups}")

    # Create Component of the button: the grouping offset goes beside the binding's source, clear of it.
    session.click(*button_row)
    session.settle(0.5)
    session.click(ex + 145, ey - 12)
    session.click(ex + 209, ey + 77)
    session.settle(1.5)
    session.shot("component")
    after = graph_positions(save_in_place(session, editor, document))
    # One for each binding of the button's Position: the swipe's and the scroll's.
    offsets = [entry for entry in after if entry[2] == "Grouping Offset"]
    if len(offsets) != 2:
        raise Failure(f"Create Component added {len(offsets)} Grouping Offset patches, not 2: {after}")
    places = [entry[3] for entry in after]
    if len(set(places)) != len(places):
        raise Failure(f"a Grouping Offset stands on another patch's place: {after}")
    lowest = max(entry[3][1] for _, added in groups for entry in added)
    if min(entry[3][1] for entry in offsets) <= lowest:
        raise Failure(f"a Grouping Offset stands among the interactions' patches, not below them: {after}")
    session.shot("saved")


def message_box(session):
    """The program's untitled message box (found by its shown title; WM_NAME is empty), or None."""
    for window in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split():
        if '"Lattix Loft"' in session.prop(window, "_NET_WM_NAME"):
            return window
    return None


def insert_layer_from_picker(session, editor, search, alt_after_open=False, pick=True):
    """Layer > New Layer... (Alt+A, Return), the search typed, Alt pressed (and released) when asked, then
    Return to insert the first entry found, or Escape to close the picker without one."""
    session.xdotool("windowactivate", "--sync", editor)
    session.key("alt+a")
    session.key("Return")
    session.settle(1.0)
    session.type(search)
    session.settle(0.8)
    session.shot("picker-" + search.replace(" ", "-"))
    if alt_after_open:
        session.key("alt")
        session.settle(0.8)
        session.shot("picker-alt-" + search.replace(" ", "-"))
    session.key("Return" if pick else "Escape")
    session.settle(1.5)


def no_upgrade_offered(session, when):
    """No upgrade sheet shows in the seconds after the window opened, once the library has loaded and the
    editor has checked the composition's patches against it."""
    deadline = time.time() + 12
    while time.time() < deadline:
        if session.windows(r"^Upgrade Patches"):
            session.shot("offered-" + when.replace(" ", "-"))
            raise Failure(f"{when}, the program offers to upgrade a patch of its own library")
        time.sleep(0.3)
    session.shot("checked-" + when.replace(" ", "-"))


@scenario("library-layers-current")
def library_layers_current(session):
    """New Layer > Oval in a new composition, saved and opened again: no upgrade is offered for it; and the
    same after an autosave of it is restored once the program was killed."""
    editor = new_composition(session)
    insert_layer_from_picker(session, editor, "oval")
    path = os.path.join(session.work, "oval.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    if not any(p.get("prototype") == "builtin.layer.ellipse" for p in root_patches(graph)):
        raise Failure(f"no oval saved: {[p.get('prototype') for p in root_patches(graph)]}")
    session.key("ctrl+q")
    session.expect_exit(0, "after Ctrl+Q")
    session.start_program(path)
    editor = session.window(r"^oval", 40)
    no_upgrade_offered(session, "after reopening")

    # An untitled one with an oval, autosaved, killed and restored.
    session.key("ctrl+q")
    session.expect_exit(0, "after the second Ctrl+Q")
    editor = new_composition(session)
    insert_layer_from_picker(session, editor, "oval")
    autosaves = os.path.join(session.environment()["XDG_DATA_HOME"], "lattix-loft", "Autosave")

    def autosaved():
        return [n for n in os.listdir(autosaves) if not n.startswith(".")] if os.path.isdir(autosaves) else []

    session.wait(lambda: len(autosaved()) == 2, "the oval is autosaved beside its record", timeout=45)
    os.killpg(session.program_process.pid, signal.SIGKILL)
    session.program_process.wait()
    session.start_program()
    session.wait(lambda: message_box(session) is not None, "the autosave is offered", timeout=30)
    offer = message_box(session)
    session.settle(1.0)
    session.xdotool("windowactivate", "--sync", offer, check=False)
    session.key("Return")
    editor_window(session)
    session.wait(lambda: message_box(session) is None, "the offer closes", timeout=10)
    no_upgrade_offered(session, "after the autosave is restored")


@scenario("hidden-layers-with-alt")
def hidden_layers_with_alt(session):
    """The layer picker opened without Alt offers no Text Input layer (it is hidden); Alt pressed while it is
    open lists it, and Return inserts it: the saved composition holds a text input layer."""
    editor = new_composition(session)
    insert_layer_from_picker(session, editor, "text input", pick=False)
    path = os.path.join(session.work, "text.lattix")
    save_as(session, path)
    kinds = [p.get("prototype") for p in root_patches(saved_graph(saved_document(session, path)))]
    if any("textInput" in (kind or "") or "textinput" in (kind or "").lower() for kind in kinds):
        raise Failure(f"without Alt the picker inserted a hidden layer: {kinds}")
    insert_layer_from_picker(session, editor, "text input", alt_after_open=True)
    before = os.path.getmtime(path)
    session.xdotool("windowactivate", "--sync", editor)
    session.key("ctrl+s")
    session.wait(lambda: os.path.getmtime(path) != before, "the composition is saved again", 10)
    kinds = [p.get("prototype") for p in root_patches(saved_graph(saved_document(session, path)))]
    if not any("textinput" in (kind or "").lower() for kind in kinds):
        raise Failure(f"with Alt pressed in the open picker no Text Input layer was inserted: {kinds}")
    session.shot("inserted")
# ======== A designer's second hour: interactions that keep their layer in place

class ButtonInViewer:
    """tap_button's graph (in the layout of library-interactions: the Desktop Window device, the taps count
    moved) changed by `change`, saved as NAME.lattix and opened; the grey button in the viewer, the Button
    row's Touch menu, drags on the button and Ctrl+Z."""

    GREY = (128, 128, 128)

    def __init__(self, session, name, change=lambda text: text):
        self.session = session
        with open(os.path.join(session.examples, "tap_button", "graph"), encoding="utf-8") as text:
            graph_text = text.read()
        graph_text = graph_text.replace("              - !<!float> 34\n              - !<!float> 0\n",
                                        "              - !<!float> 64\n              - !<!float> 20\n", 1)
        graph_text = graph_text.replace("    builtin: 0\n",
                                        "    builtin: 0\n    editorData:\n      selectedDevice: MacWindow\n", 1)
        document = os.path.join(session.work, name + ".lattix")
        with zipfile.ZipFile(document, "w") as archive:
            archive.writestr("graph", change(graph_text))
        session.start_program(document)
        self.editor = session.window("^" + name, 40)
        viewer_window(session)
        ex, ey, ew, _ = session.geometry(self.editor)
        # As in library-interactions: the Button row, its Touch tag, the menu's first item and its pitch.
        self.button_row, self.touch_tag = (ex + ew - 200, ey + 286), (ex + ew - 66, ey + 287)
        self.first_item, self.item_pitch = (ex + 1290, ey + 320), 20
        session.wait(lambda: bounds_of_colour(self.area(), self.GREY, 6) is not None, "the viewer shows the button",
                     30)
        session.settle(1.0)

    def area(self):
        vx, vy, vw, vh = self.session.geometry(viewer_window(self.session))
        return vx, vy + 40, vw, vh - 40

    def button(self):
        found = bounds_of_colour(self.area(), self.GREY, 6)
        if found is None:
            raise Failure("no button in the viewer")
        return found

    def choose(self, index, title):
        session = self.session
        session.xdotool("mousemove", "--sync", *self.button_row)
        session.settle(0.3)
        session.click(*self.touch_tag)
        session.settle(0.4)
        session.click(self.first_item[0], self.first_item[1] + self.item_pitch * index)
        session.settle(1.0)
        session.shot(title.lower().replace(" ", "-"))

    def drag_by(self, offset, hold):
        session = self.session
        start = self.button()
        x, y = start[0] + start[2] // 2, start[1] + start[3] // 2
        session.xdotool("mousemove", "--sync", x, y)
        session.xdotool("mousedown", 1)
        session.settle(0.1)
        for step in range(1, 9):
            session.xdotool("mousemove", "--sync", x + offset[0] * step // 8, y + offset[1] * step // 8)
            time.sleep(0.03)
        session.settle(hold)

    def undo(self):
        self.session.xdotool("windowactivate", "--sync", self.editor)
        self.session.key("ctrl+z")
        self.session.settle(1.0)

    def expect_at(self, place, what):
        """The button comes to rest at `place`: on a slow machine the viewer may draw it a few frames late."""
        deadline = time.time() + 10
        while True:
            at = self.button()
            if abs(at[0] - place[0]) <= 3 and abs(at[1] - place[1]) <= 3:
                return
            if time.time() > deadline:
                raise Failure(f"{what}: the button is at {at[:2]}, not at {place[:2]}")
            time.sleep(0.2)


@scenario("scroll-keeps-the-layer")
def scroll_keeps_the_layer(session):
    """tap_button's button given a Position 60 points right of the middle: Touch > Scroll X leaves it where
    it stands, dragged it follows, let go it springs back there; Touch > Swipe X leaves it there too."""
    position = ("                id: 1002\n                name: Position\n                tag: 2\n"
                "                typeInfo:\n                  type: vec3\n                  subtype: 1\n")

    def placed(text):
        if position not in text:
            raise Failure("tap_button's button has no Position port as this scenario knows it")
        return text.replace(position, position + "                value:\n                  type: vec3\n"
                            "                  value: [60.0, 0.0, 0.0]\n", 1)

    driver = ButtonInViewer(session, "placed", placed)
    rest = driver.button()
    scale = rest[2] / 200.0
    vx, _, vw, _ = driver.area()
    if abs(rest[0] + rest[2] / 2 - (vx + vw / 2) - 60 * scale) > 4:
        raise Failure(f"the button is not drawn 60 points right of the middle: {rest}, the viewer at {vx}, {vw}")
    driver.choose(1, "Scroll X")
    driver.expect_at(rest, "after Touch > Scroll X")
    driver.drag_by((50, 0), 0.4)
    held = driver.button()
    session.xdotool("mouseup", 1)
    session.settle(1.2)
    if abs(held[0] - rest[0] - 50) > 6:
        raise Failure(f"dragged 50 to the right, the scrolled button moved by {held[0] - rest[0]}")
    driver.expect_at(rest, "the scrolled button let go")
    driver.undo()
    driver.choose(3, "Swipe X")
    driver.expect_at(rest, "after Touch > Swipe X")


@scenario("undo-swipe-restores-the-layer")
def undo_swipe_restores_the_layer(session):
    """tap_button: Touch > Swipe X, a swipe snaps the button half its width on, and Ctrl+Z, taking the
    swipe patches back, gives the button back its place, in the viewer and in the editor: a second Swipe X
    starts from that place, not from where the first swipe left it."""
    driver = ButtonInViewer(session, "swiped")
    rest = driver.button()
    scale = rest[2] / 200.0
    driver.choose(3, "Swipe X")
    driver.expect_at(rest, "after Touch > Swipe X")
    driver.drag_by((70, 0), 0.1)
    session.xdotool("mouseup", 1)
    session.settle(1.2)
    swiped = driver.button()
    session.shot("swiped")
    if abs(swiped[0] - rest[0] - 100 * scale) > 4:
        raise Failure(f"swiped, the button settled {swiped[0] - rest[0]} from its place, not {100 * scale}")
    driver.undo()
    session.shot("swipe-undone")
    driver.expect_at(rest, "after undoing the swipe")
    driver.choose(3, "Swipe X again")
    driver.expect_at(rest, "after a second Touch > Swipe X")


def load_scenario_modules():
    """Scenarios kept in drive_*.py beside this script: each imports this module by name (the one running,
    not a second copy) and registers its scenarios with @scenario when imported."""
    sys.modules.setdefault("lattix_loft_drive", sys.modules[__name__])
    folder = os.path.dirname(os.path.abspath(__file__))
    if folder not in sys.path:
        sys.path.insert(0, folder)
    for path in sorted(glob.glob(os.path.join(folder, "drive_*.py"))):
        importlib.import_module(os.path.splitext(os.path.basename(path))[0])


def main():
    load_scenario_modules()
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True, help="a folder for the run's files (emptied first)")
    parser.add_argument("--examples", default="")
    parser.add_argument("--shots", default="", help="write a PNG of every named step here")
    parser.add_argument("scenarios", nargs="+", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: run under xvfb-run", file=sys.stderr)
        return 2
    # What the runs need besides the program; without it they are skipped (CTest's skip code).
    missing = [tool for tool in ("openbox", "xdotool", "xprop") if shutil.which(tool) is None]
    try:
        import yaml  # noqa: F401
    except ImportError:
        missing.append("python3-yaml")
    if missing:
        print(f"skipped: {', '.join(missing)} not installed", file=sys.stderr)
        return SKIPPED
    failed = 0
    for name in options.scenarios:
        work = os.path.join(os.path.abspath(options.work), name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        session = Session(os.path.abspath(options.program), work, options.shots, options.examples)
        session.name = name
        started = time.time()
        try:
            session.start_window_manager()
            SCENARIOS[name](session)
            faults = logged_faults(work)
            if faults:
                raise Failure("the program logged a broken invariant: " + "; ".join(faults[:5]))
            print(f"{name}: passed in {time.time() - started:.1f} s")
        except (Failure, subprocess.TimeoutExpired) as failure:
            failed += 1
            screenshot(os.path.join(work, f"{name}-failure.png"))
            print(f"{name}: FAILED: {failure} (screen: {work}/{name}-failure.png, "
                  f"program output: {work}/lattix-loft.log)", file=sys.stderr)
        finally:
            session.stop_all()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
