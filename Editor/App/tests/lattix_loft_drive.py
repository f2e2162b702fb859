#!/usr/bin/env python3
"""Runs the real lattix-loft on an X display with a stacking window manager (openbox) and drives it from
outside with xdotool, as a user would: real clicks, drags and keys, on a private home folder.

    xvfb-run -a -s "-screen 0 1600x1000x24" lattix_loft_drive.py --program BIN --work DIR SCENARIO...

Each scenario is a function below, registered with @scenario("name"); it gets a Session (the program,
the display and helpers) and raises Failure when the program does not do what a user would see it do.
On a failure the screen is written to WORK/NAME-failure.png. With --shots DIR every named step of a
scenario is written there as a PNG as well.

The points used are the program's own fixed geometry (the welcome window, the graph's grid, the node
layout): the display is 1600 x 1000 and openbox places new windows; each scenario finds its windows by
name and measures from them.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zipfile
import zlib

SCENARIOS = {}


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


def screenshot(path):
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
        return False
    try:
        width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image or image.contents.bits_per_pixel != 32:
            return False
        stride = image.contents.bytes_per_line
        raw = ctypes.string_at(image.contents.data, stride * height)
    finally:
        x11.XCloseDisplay(display)
    rows = bytearray()
    for y in range(height):
        row = raw[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows += b"\x00" + rgb

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
    return True


# ======== One run of the program on the display

class Session:
    def __init__(self, program, work, shots, examples):
        self.program = program
        self.work = work
        self.shots = shots
        self.examples = examples
        self.processes = []
        self.name = ""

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
        self.start(["openbox", "--sm-disable"], "openbox.log")
        deadline = time.time() + 15
        while time.time() < deadline:
            if "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False):
                return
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

GRAPH_CELL = (7, 14)  # points of one graph cell
# A Counter node's layout, from its top left corner, in points (measured on the program's default fonts).
NODE_VALUE_X = 0
NODE_FIRST_ROW_Y = 0
NODE_ROW_HEIGHT = 0
NODE_INPUT_DOT_X = 0
NODE_OUTPUT_DOT_X = 0
COUNTER_CELLS = [(6, 6), (50, 6)]
COUNTER_MAXIMUM_COUNT_TAG = 15


def editor_window(session, timeout=30):
    return session.window(r"^Untitled", timeout)


def new_composition(session):
    """Launched without a document: the welcome window, then "New with iPhone 7"."""
    session.start_program()
    welcome = session.window(r"^Welcome to Lattix Loft$", 30)
    x, y, _, _ = session.geometry(welcome)
    session.settle(1.0)
    session.shot("welcome")
    session.click(x + 110, y + 336)
    editor = editor_window(session)
    session.settle(2.0)
    return editor


def graph_origin(session, editor):
    """A screen point at the top left of the graph's visible area (below the toolbar and the path bar)."""
    x, y, _, _ = session.geometry(editor)
    return x + 20, y + 140


def viewer_window(session):
    return session.window(r"^Viewer$")


def insert_from_picker(session, at, search, count_before, editor):
    """Double-clicks the empty graph at `at`, types `search` into the picker and picks the first match."""
    session.click(at[0], at[1], repeat=2)
    session.settle(0.8)
    session.type(search)
    session.settle(0.5)
    session.key("Return")
    session.settle(0.8)


class Counter:
    """A Counter node placed by the picker with its top left corner at a graph point: where its dots and
    values are on the screen (the node's layout is the program's own, in points)."""

    # From the node's top left corner: the value fields of the inputs, and the output's dot.
    INPUT_ROW = {"Increase": 0, "Decrease": 1, "Jump": 2, "Jump to Number": 3, "Maximum Count": 4}
    FIRST_VALUE = (NODE_VALUE_X, NODE_FIRST_ROW_Y)
    INPUT_DOT_X = NODE_INPUT_DOT_X
    OUTPUT_DOT = (NODE_OUTPUT_DOT_X, NODE_FIRST_ROW_Y)

    def __init__(self, corner):
        self.corner = corner

    def value(self, name):
        return (self.corner[0] + self.FIRST_VALUE[0],
                self.corner[1] + self.FIRST_VALUE[1] + NODE_ROW_HEIGHT * self.INPUT_ROW[name])

    def input_dot(self, name):
        return (self.corner[0] + self.INPUT_DOT_X,
                self.corner[1] + self.FIRST_VALUE[1] + NODE_ROW_HEIGHT * self.INPUT_ROW[name])

    def output_dot(self):
        return self.corner[0] + self.OUTPUT_DOT[0], self.corner[1] + self.OUTPUT_DOT[1]


def insert_counter(session, editor, cell):
    """A Counter picked where a double click on the empty graph opened the picker: `cell` counts graph
    cells from the top left of the visible graph."""
    origin = graph_origin(session, editor)
    point = (origin[0] + cell[0] * GRAPH_CELL[0], origin[1] + cell[1] * GRAPH_CELL[1])
    session.click(point[0], point[1], repeat=2)
    session.settle(0.8)
    session.type("counter")
    session.settle(0.5)
    session.key("Return")
    session.settle(1.0)
    return Counter(point)


def saved_input_value(graph_text, prototype, tag):
    """The value typed into the input `tag` of the first patch of `prototype` in a saved graph."""
    import yaml
    graph = yaml.safe_load(graph_text)

    def patches(patch):
        yield patch
        for child in patch.get("subpatches") or []:
            yield from patches(child["patch"])

    for patch in patches(graph["root"]["patch"]):
        if patch.get("prototype") != prototype:
            continue
        for entry in patch.get("inports") or []:
            port = entry["port"]
            if port.get("tag") == tag:
                value = port.get("value") or port.get("defaultValue") or {}
                return value.get("value")
    return None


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
    dialog = session.window(r"^Save", 15)
    session.settle(0.8)
    session.xdotool("windowactivate", "--sync", dialog, check=False)
    session.key("ctrl+a")
    session.type(path)
    session.key("Return")
    session.settle(1.0)


# ======== Scenarios

def index_in_stacking(session, window):
    order = session.stacking()
    if window not in order:
        raise Failure(f"window 0x{window:x} is not managed (stacking: {[hex(w) for w in order]})")
    return order.index(window)


def contains(outer, inner):
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


def empty_graph_point(session, editor, viewer):
    """A point of the editor's graph clear of the viewer window and of the nodes placed by the scenarios."""
    ex, ey, ew, eh = session.geometry(editor)
    vx, vy, vw, vh = session.geometry(viewer)
    return ex + min(ew // 2, vx - ex + vw + 60), ey + eh - 120


@scenario("value-in-node")
def value_in_node(session):
    """One click on a node's value, typing and Return: the saved document holds the value typed."""
    editor = new_composition(session)
    counter = insert_counter(session, editor, COUNTER_CELLS[0])
    session.shot("counter")
    session.click(*counter.value("Maximum Count"))
    session.type("7")
    session.key("Return")
    session.settle(0.5)
    session.shot("typed")
    path = os.path.join(session.work, "typed.lattix")
    save_as(session, path)
    graph = saved_document(session, path)
    value = saved_input_value(graph, "builtin.counter", COUNTER_MAXIMUM_COUNT_TAG)
    if value != 7:
        raise Failure(f"the saved Maximum Count is {value!r}, not 7")


@scenario("viewer-above-editor")
def viewer_above_editor(session):
    """The viewer is a tool window of its editor window: above it after a click in the graph, not above
    other applications, minimised and moved with it; a second document's viewer opens at its own window."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    transient = session.prop(viewer, "WM_TRANSIENT_FOR")
    if f"0x{editor:x}" not in transient:
        raise Failure(f"the viewer is not transient for its editor window 0x{editor:x}: {transient}")
    kind = session.prop(viewer, "_NET_WM_WINDOW_TYPE")
    if "OVERRIDE" in kind or "_NET_WM_WINDOW_TYPE_UTILITY" not in kind:
        raise Failure(f"the viewer is not a tool window: {kind}")
    if "_NET_WM_STATE_ABOVE" in session.prop(viewer, "_NET_WM_STATE"):
        raise Failure("the viewer is kept above every window, other applications' included")

    session.click(*empty_graph_point(session, editor, viewer))
    session.settle(0.5)
    session.shot("clicked-in-graph")
    if session.xdotool("getactivewindow", check=False).strip() != str(editor):
        raise Failure("the click in the graph did not activate the editor window")
    if index_in_stacking(session, viewer) < index_in_stacking(session, editor):
        raise Failure("the click in the graph put the editor window above its viewer")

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
    session.wait(lambda: len(session.windows(r"— Lattix Loft$")) == 2, "a second editor window shows")
    session.wait(lambda: len(session.windows(r"^Viewer$")) == 2, "a second viewer shows")
    session.settle(1.5)
    session.shot("two-documents")
    editors = session.windows(r"— Lattix Loft$")
    viewers = session.windows(r"^Viewer$")
    for each in viewers:
        parent = re.search(r"0x[0-9a-f]+", session.prop(each, "WM_TRANSIENT_FOR"))
        own = int(parent.group(0), 16) if parent else 0
        if own not in editors:
            raise Failure(f"viewer 0x{each:x} is not transient for an editor window")
        if not contains(session.geometry(own), session.geometry(each)):
            raise Failure(f"viewer {session.geometry(each)} is not at its editor window {session.geometry(own)}")
        if index_in_stacking(session, each) < index_in_stacking(session, own):
            raise Failure(f"viewer 0x{each:x} is below its editor window")


@scenario("walkthrough")
def walkthrough(session):
    """What a new user does first: a new composition, two Counters from the picker, a wire dragged from the
    first's count to the second's Jump to Number, a value typed into the second, a click in the graph with
    the viewer still showing, a save. The saved document holds the wire and the value."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    session.shot("new-composition")
    first = insert_counter(session, editor, COUNTER_CELLS[0])
    second = insert_counter(session, editor, COUNTER_CELLS[1])
    session.shot("two-counters")
    session.drag(first.output_dot(), second.input_dot("Jump to Number"))
    session.shot("wire")
    session.click(*second.value("Maximum Count"))
    session.type("5")
    session.key("Return")
    session.shot("value-typed")
    session.click(*empty_graph_point(session, editor, viewer))
    session.settle(0.5)
    session.shot("viewer-after-click")
    if index_in_stacking(session, viewer) < index_in_stacking(session, editor):
        raise Failure("the click in the graph put the editor window above its viewer")
    path = os.path.join(session.work, "walkthrough.lattix")
    save_as(session, path)
    session.shot("saved")
    graph = saved_document(session, path)
    if saved_input_value(graph, "builtin.counter", COUNTER_MAXIMUM_COUNT_TAG) is None:
        raise Failure("no counter in the saved document")
    if "outgoing_connections" not in graph:
        raise Failure("the dragged wire is not in the saved document")
    values = []
    import yaml
    for entry in yaml.safe_load(graph)["root"]["patch"].get("subpatches") or []:
        for port in entry["patch"].get("inports") or []:
            if port["port"].get("tag") == COUNTER_MAXIMUM_COUNT_TAG and "value" in port["port"]:
                values.append(port["port"]["value"]["value"])
    if values != [5]:
        raise Failure(f"the saved Maximum Count values are {values}, not one 5")


def main():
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
