"""Driven scenarios of the editor toolbar's device picker: what a device picked there does to the viewer and
to the document."""

import time

from lattix_loft_drive import Failure, bounds_of_colour, new_composition, scenario, viewer_window

# From the editor window's client origin: the toolbar's device picker, and the "Desktop Window" entry of the
# menu it opens (the entries of the window kind stand in the menu itself).
DEVICE_PICKER = (144, 16)
DESKTOP_WINDOW_ENTRY = (152, 108)
SCREEN_BLACK = (0, 0, 0)
SCREEN = (1600, 1000)  # the display the driven runs use


def viewer_screen(session, viewer):
    """The size in pixels of the black screen the viewer shows (an empty composition draws nothing)."""
    found = bounds_of_colour(session.geometry(viewer), SCREEN_BLACK, tolerance=4)
    if found is None:
        raise Failure("the viewer shows no screen")
    return found[2], found[3]


def editor_title(session, editor):
    return session.xdotool("getwindowname", editor).strip()


@scenario("device-picker-desktop-window")
def device_picker_desktop_window(session):
    """A new phone composition, the toolbar's device picker > Desktop Window: the viewer takes the window
    device's landscape screen (no longer the phone's portrait one), the title says the composition is edited;
    Ctrl+Z brings the phone's screen back and the title as it was; Ctrl+Shift+Z the window device again, and
    then Ctrl+W asks before closing (Escape keeps the window)."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, _, _ = session.geometry(editor)
    first_title = editor_title(session, editor)
    width, height = viewer_screen(session, viewer)
    session.shot("phone")
    if width >= height:
        raise Failure(f"the phone's screen in the viewer is {width} x {height}, not portrait")

    session.click(ex + DEVICE_PICKER[0], ey + DEVICE_PICKER[1])
    session.settle(0.8)
    session.shot("menu")
    session.click(ex + DESKTOP_WINDOW_ENTRY[0], ey + DESKTOP_WINDOW_ENTRY[1])
    session.settle(2.0)  # the viewer window's spring
    session.shot("desktop-window")
    width, height = viewer_screen(session, viewer)
    # The window device's screen is 800 x 600: the viewer fits that shape, not the phone's.
    if abs(width / height - 800 / 600) > 0.05:
        raise Failure(f"the viewer shows a screen of {width} x {height} for the Desktop Window device")
    title = editor_title(session, editor)
    if not title.startswith("Untitled*"):
        raise Failure(f"the editor's title is {title!r} after another device was picked: not edited")

    # Undo: the graph has the keys once its window is active.
    session.xdotool("windowactivate", "--sync", editor, check=False)
    session.click(ex + 700, ey + 500)
    session.key("ctrl+z")
    session.settle(2.0)
    session.shot("undone")
    width, height = viewer_screen(session, viewer)
    if width >= height:
        raise Failure(f"after Ctrl+Z the viewer shows {width} x {height}, not the phone's portrait screen")
    if editor_title(session, editor) != first_title:
        raise Failure(f"after Ctrl+Z the title is {editor_title(session, editor)!r}, not {first_title!r}")

    session.key("ctrl+shift+z")
    session.settle(2.0)
    width, height = viewer_screen(session, viewer)
    if width <= height:
        raise Failure(f"after Ctrl+Shift+Z the viewer shows {width} x {height}, not the window device")

    def question():
        for window in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split():
            if window != str(editor) and '"Lattix Loft"' in session.prop(window, "_NET_WM_NAME"):
                return window
        return None

    session.key("ctrl+w")
    session.wait(lambda: question() is not None, "Ctrl+W asks before closing the edited composition",
                 timeout=10)
    session.settle(0.8)
    session.shot("asked")
    session.key("Escape")
    session.wait(lambda: question() is None, "the question is cancelled", timeout=10)
    if not session.windows(r"^Untitled"):
        raise Failure("the editor window closed although the question was cancelled")


@scenario("device-picker-undocked-viewer")
def device_picker_undocked_viewer(session):
    """The viewer dragged out of the editor window (undocked, partly past the screen's edges), then the
    toolbar's device picker > Desktop Window: the viewer takes the window device's shape where the user left
    it, whole on the screen, rather than jumping into the graph or past the screen's edges."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    ex, ey, ew, _ = session.geometry(editor)
    vx, vy, _, _ = session.geometry(viewer)
    # By the viewer's own title bar, out past the editor's right edge, held until the undock hint shows.
    start, end = (vx + 30, vy + 15), (1560, 700)
    session.xdotool("mousemove", "--sync", *start)
    session.xdotool("mousedown", 1)
    for step in range(1, 21):
        session.xdotool("mousemove", "--sync", int(start[0] + (end[0] - start[0]) * step / 20),
                        int(start[1] + (end[1] - start[1]) * step / 20))
        time.sleep(0.03)
    time.sleep(0.8)
    session.xdotool("mouseup", 1)
    session.settle(1.5)
    session.shot("undocked")
    ux, _, _, _ = session.geometry(viewer)
    if ux < ex + ew // 2:
        raise Failure(f"the viewer did not stay where it was dragged to undock it (left edge at {ux})")

    session.click(ex + DEVICE_PICKER[0], ey + DEVICE_PICKER[1])
    session.settle(0.8)
    session.click(ex + DESKTOP_WINDOW_ENTRY[0], ey + DESKTOP_WINDOW_ENTRY[1])
    session.settle(2.0)
    session.shot("desktop-window")
    x, y, width, height = session.geometry(viewer)
    if width <= height:
        raise Failure(f"the undocked viewer is {width} x {height} for the Desktop Window device")
    if x < 0 or y < 0 or x + width > SCREEN[0] or y + height > SCREEN[1]:
        raise Failure(f"the undocked viewer at {(x, y, width, height)} is not whole on the screen")
    if x < ex + ew // 2:
        raise Failure(f"the undocked viewer jumped into the graph, to {(x, y)}")
