"""Media put into the graph: an image on the X clipboard pasted with Edit > Paste in Graph becomes one
constant image patch, saved with the document and run by kelvo-run."""

import ctypes
import json
import os
import threading
import time
import zipfile

from lattix_loft_drive import (Failure, empty_graph_point, new_composition, root_patches, runner_path, save_as,
                               saved_document, saved_graph, scenario, viewer_window, write_huge_png)

_SELECTION_CLEAR, _SELECTION_REQUEST, _SELECTION_NOTIFY = 29, 30, 31
_XA_ATOM = 4


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", _SelectionRequest), ("notify", _SelectionNotify),
                ("pad", ctypes.c_long * 24)]


class ClipboardImage:
    """Owns the X clipboard with one PNG, as an image viewer's Copy would, through libX11 (no clipboard tool
    needed): it answers TARGETS and image/png until stopped or until another program takes the clipboard."""

    def __init__(self, png):
        self.png = png
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the display to own the clipboard")
        self.window = x11.XCreateSimpleWindow(self.display, x11.XDefaultRootWindow(self.display), 0, 0, 1, 1, 0,
                                              0, 0)
        self.clipboard = x11.XInternAtom(self.display, b"CLIPBOARD", 0)
        self.targets = x11.XInternAtom(self.display, b"TARGETS", 0)
        self.image = x11.XInternAtom(self.display, b"image/png", 0)
        self.requests = []
        self.stopping = False
        x11.XSetSelectionOwner(self.display, self.clipboard, self.window, 0)
        x11.XFlush(self.display)
        if x11.XGetSelectionOwner(self.display, self.clipboard) != self.window:
            raise Failure("could not take the X clipboard")
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        x11, event = self.x11, _XEvent()
        while not self.stopping:
            while x11.XPending(self.display):
                x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type == _SELECTION_CLEAR:
                    self.stopping = True
                elif event.type == _SELECTION_REQUEST:
                    self._answer(event.request)
            time.sleep(0.01)

    def _answer(self, request):
        x11 = self.x11
        target = request.target
        prop = request.property or target
        self.requests.append(target)
        if target == self.targets:
            atoms = (ctypes.c_ulong * 2)(self.targets, self.image)
            x11.XChangeProperty(self.display, request.requestor, prop, _XA_ATOM, 32, 0, atoms, 2)
        elif target == self.image:
            data = ctypes.create_string_buffer(self.png, len(self.png))
            x11.XChangeProperty(self.display, request.requestor, prop, self.image, 8, 0, data, len(self.png))
        else:
            prop = 0
        reply = _XEvent()
        reply.notify.type = _SELECTION_NOTIFY
        reply.notify.requestor = request.requestor
        reply.notify.selection = request.selection
        reply.notify.target = target
        reply.notify.property = prop
        reply.notify.time = request.time
        x11.XSendEvent(self.display, request.requestor, 0, 0, ctypes.byref(reply))
        x11.XFlush(self.display)

    def image_was_read(self):
        return self.image in self.requests

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        self.x11.XCloseDisplay(self.display)


@scenario("paste-image-in-graph")
def paste_image_in_graph(session):
    """A PNG on the X clipboard, then Edit > Paste in Graph (Ctrl+Alt+V) in the graph of a new composition:
    one constant image patch named after the pasted file ("Paste"), whose input holds the image; saved, the
    archive holds it with the image among its resources, and kelvo-run gives its output as that image."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    png_path = os.path.join(session.work, "swatch.png")
    write_huge_png(png_path, 24, (200, 40, 40))
    with open(png_path, "rb") as data:
        owner = ClipboardImage(data.read())
    try:
        session.click(*empty_graph_point(session, editor, viewer))
        session.settle(0.5)
        session.key("ctrl+alt+v")
        session.settle(1.5)
        session.shot("pasted")
        if not owner.image_was_read():
            raise Failure("Paste in Graph did not read the image on the clipboard")
    finally:
        owner.stop()
    path = os.path.join(session.work, "pasted.lattix")
    save_as(session, path)
    session.shot("saved")
    text = saved_document(session, path)
    graph = saved_graph(text)
    patches = root_patches(graph)
    images = [p for p in patches if p.get("prototype") == "builtin.image"]
    layers = [p for p in patches if p.get("prototype") == "builtin.layer.image"]
    if len(images) != 1 or layers:
        raise Failure(f"the saved graph holds {[(p.get('prototype'), p.get('name')) for p in patches]}, "
                      "not one constant image patch and no image layer")
    constant = images[0]
    if constant.get("name") != "Paste":
        raise Failure(f"the constant image patch is named {constant.get('name')!r}, not after the file 'Paste'")
    inputs = constant.get("inports") or []
    held = ((inputs[0]["port"].get("value") or {}).get("value")) if inputs else None
    resources = {entry.get("id"): entry.get("name") for entry in graph.get("resources") or []}
    if resources.get(held) != "Paste.png":
        raise Failure(f"the constant image patch's input holds {held}, not the pasted image of {resources}")
    with zipfile.ZipFile(path) as archive:
        members = archive.namelist()
        if not any(name.endswith("/resources/Paste.png") for name in members):
            raise Failure(f"the saved document holds no Paste.png: {members}")
        # Named as a test port, the same document runs in kelvo-run with the image as the patch's output.
        run = os.path.join(session.work, "pasted-run.lattix")
        with zipfile.ZipFile(run, "w") as copy:
            for name in members:
                data = archive.read(name)
                if name.rstrip("/").split("/")[-1] == "graph":
                    data = text.replace("name: Paste\n", "name: \"#TEST_paste\"\n", 1).encode("utf-8")
                copy.writestr(name, data)
    lines = session.run([runner_path(session), "-n", "1", "--values", "-", run], timeout=60).splitlines()
    frame = json.loads(lines[0]) if lines else {}
    output = (frame.get("values") or {}).get("paste") or {}
    if output.get("type") != "image" or output.get("value") != held:
        raise Failure(f"kelvo-run gives the pasted constant's output as {output}, not the image {held}")
