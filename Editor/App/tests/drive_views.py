"""Scenarios of the editor's views: the performance tracker's place as the window is resized, the
preferences window's height between panes, Create Component of a layer that an interaction watches, and
where an inspector category's disclosure arrow points."""

import json
import os
import shutil
import time

from lattix_loft_drive import (scenario, Failure, grab, new_composition, root_patches, runner_path,
                               save_as, saved_graph, unpacked_archive)

TAP_BUTTON_INTERACTION = 11   # "#TEST_down", whose Layer input names the Button (layer 10)

# The chart's size hint: five rows of 44 points and a margin, 320 wide.
TRACKER_SIZE = (320, 226)
TRACKER_BACKGROUND = (30, 30, 30)


def brightness(rows, x, y):
    return sum(rows[y][3 * x:3 * x + 3]) / 3


def tracker_and_graph(session, editor):
    """The tracker's box (x, y, width, height) on the screen, the graph's right edge (where the light layer
    panel begins) and the top of the graph surface (under the light toolbar)."""
    ex, ey, ew, eh = session.geometry(editor)
    screen_width, screen_height, rows = grab()
    # Only what is on the screen.
    ew, eh = min(ew, screen_width - ex), min(eh, screen_height - ey)
    # The panel's rows and columns are the ones mostly of its dark grey in the graph's right two thirds (the
    # toolbar's dark icons and the text on the panel are a few pixels of a line).
    left = ex + ew // 3

    def dark(x, y):
        pixel = rows[y][3 * x:3 * x + 3]
        return all(abs(pixel[i] - TRACKER_BACKGROUND[i]) <= 6 for i in range(3))

    panel_rows = [y for y in range(ey, ey + eh) if sum(dark(x, y) for x in range(left, ex + ew)) > 200]
    if not panel_rows:
        raise Failure("no performance tracker in the graph")
    panel_columns = [x for x in range(left, ex + ew)
                     if sum(dark(x, y) for y in range(panel_rows[0], panel_rows[-1] + 1)) > 100]
    box = [panel_columns[0], panel_rows[0], panel_columns[-1], panel_rows[-1]]
    # Far below the panel: the first light column right of the graph is the layer panel.
    row = ey + eh - 60
    right = next((x for x in range(ex + ew // 3, ex + ew) if brightness(rows, x, row) > 180), None)
    if right is None:
        raise Failure("no layer panel right of the graph")
    column = box[0] + 5
    top = next((y for y in range(ey + eh // 2, ey - 1, -1) if brightness(rows, column, y) > 180), ey - 1) + 1
    return (box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1), right, top


@scenario("performance-tracker-in-corner")
def performance_tracker_in_corner(session):
    """Debug > Show Performance Tracker: the chart at its size in the graph's top right corner, and there
    again after the window is made narrower and wider; a new window, which shows it from the preference
    as its view loads, has it in its corner too."""
    editor = new_composition(session)
    session.key("alt+b")
    session.settle(0.5)
    session.key("Down")
    session.key("Return")
    session.settle(1.0)

    def expect_in_corner(window, when):
        box, right, top = tracker_and_graph(session, window)
        if (box[2], box[3]) != TRACKER_SIZE:
            raise Failure(f"the tracker is {box[2]} x {box[3]} {when}, not {TRACKER_SIZE[0]} x {TRACKER_SIZE[1]}")
        if abs(box[0] + box[2] - right) > 2:
            raise Failure(f"the tracker ends at x {box[0] + box[2]}, the graph at {right} {when}")
        if abs(box[1] - top) > 2:
            raise Failure(f"the tracker's top is at y {box[1]}, the graph's at {top} {when}")

    for width, height in ((None, None), (1100, 800), (1500, 900)):
        if width is not None:
            session.xdotool("windowsize", "--sync", editor, width, height)
            session.settle(1.0)
        session.shot(f"tracker-{width or 'first'}")
        expect_in_corner(editor, f"at window width {width or session.geometry(editor)[2]}")
    session.key("ctrl+n")
    second = session.window(r"^Untitled 2", 30)
    session.settle(2.0)
    session.shot("second-window")
    expect_in_corner(second, "in a new window")


@scenario("preferences-resize-keeps-top")
def preferences_resize_keeps_top(session):
    """Preferences from General (tall) to Patches (short) and back: the window ends at each pane's height,
    passing through heights between the two, with its top edge where it was."""
    new_composition(session)
    session.key("ctrl+comma")
    window = session.window(r"^General", 15)
    session.settle(1.0)
    x, top, width, general = session.geometry(window)
    seen = []

    def choose(item_x, title):
        session.xdotool("mousemove", "--sync", x + item_x, top + 25)
        session.xdotool("click", 1)
        deadline = time.time() + 2.0
        while time.time() < deadline:
            seen.append(session.geometry(window))
        session.window(title, 5)
        session.shot(title.strip("^$"))

    choose(98, r"^Patches")
    patches = session.geometry(window)
    if not patches[3] < general:
        raise Failure(f"Patches is {patches[3]} high, General {general}: the window did not shrink")
    choose(30, r"^General")
    back = session.geometry(window)
    for frame in seen + [back]:
        if frame[1] != top or frame[0] != x:
            raise Failure(f"the window's top left moved from {(x, top)} to {frame[:2]} while it resized")
    if back[3] != general:
        raise Failure(f"back on General the window is {back[3]} high, not {general}")
    between = sorted({frame[3] for frame in seen if patches[3] < frame[3] < general})
    print(f"heights seen between {patches[3]} and {general}: {between}")
    session.key("Escape")


@scenario("component-keeps-interactions")
def component_keeps_interactions(session):
    """Layer > Create Component of tap_button's Button: the interaction patch that watches it moves into
    the component with it (left in the root its Layer would name a layer the root no longer has), and the
    saved composition still counts the taps of input.jsonl (two)."""
    folder = os.path.join(session.work, "tap_button")
    shutil.copytree(os.path.join(session.examples, "tap_button"), folder)
    session.start_program(folder)
    editor = session.window(r"^tap_button", 40)
    session.settle(3.0)
    ex, ey, _, _ = session.geometry(editor)
    session.click(ex + 1063, ey + 285)   # the Button row of the layers panel
    session.click(ex + 145, ey - 12)     # Layer
    session.click(ex + 209, ey + 77)     # Create Component
    session.settle(1.0)
    session.shot("component")
    path = os.path.join(session.work, "component.lattix")
    save_as(session, path)
    saved = unpacked_archive(session, path)
    with open(os.path.join(saved, "graph"), encoding="utf-8") as text:
        root = root_patches(saved_graph(text.read()))
    components = [p for p in root if p.get("name") == "New Component"]
    if len(components) != 1:
        raise Failure(f"no one New Component among the saved patches {[p.get('name') for p in root]}")
    if any(p.get("id") == TAP_BUTTON_INTERACTION for p in root):
        raise Failure("the interaction on the Button stayed in the root, its layer gone into the component")
    inside = [entry["patch"].get("id") for entry in components[0].get("subpatches") or []]
    if TAP_BUTTON_INTERACTION not in inside:
        raise Failure(f"the interaction on the Button is not in the component: {inside}")
    text = session.run([runner_path(session), "-n", "18", "--input", os.path.join(folder, "input.jsonl"),
                        "--values", "-", saved], timeout=60)
    frames = [json.loads(line) for line in text.splitlines() if line.startswith("{")]
    if not frames:
        raise Failure(f"kelvo-run printed no frames: {text[:200]}")
    taps = frames[-1]["values"].get("taps", {}).get("value")
    if taps != 2:
        raise Failure(f"after Create Component the taps counted are {taps}, not 2")



def arrow_direction(centre, half=6):
    """Where the triangle drawn around `centre` points: its apex lies away from the mass of its pixels (a
    triangle's centroid sits a third of the way from its base)."""
    _, _, rows = grab()
    points = [(x, y) for y in range(centre[1] - half, centre[1] + half + 1)
              for x in range(centre[0] - half, centre[0] + half + 1) if brightness(rows, x, y) < 200]
    if len(points) < 5:
        return "nothing"
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    dx = sum(xs) / len(xs) - (min(xs) + max(xs)) / 2
    dy = sum(ys) / len(ys) - (min(ys) + max(ys)) / 2
    if abs(dx) > abs(dy):
        return "right" if dx < 0 else "left"
    return "down" if dy < 0 else "up"


@scenario("category-arrow-turns-down")
def category_arrow_turns_down(session):
    """tap_button's Button in the inspector: the closed Shadow category's arrow points right; a click on it
    opens the category and the arrow points down."""
    session.start_program(os.path.join(session.examples, "tap_button"))
    editor = session.window(r"^tap_button", 40)
    session.settle(3.0)
    ex, ey, _, _ = session.geometry(editor)
    session.click(ex + 1063, ey + 285)   # the Button row of the layers panel
    session.settle(1.0)
    arrow = (ex + 1025, ey + 244)        # the Shadow category's arrow in the inspector above it
    session.shot("closed")
    closed = arrow_direction(arrow)
    if closed != "right":
        raise Failure(f"the closed Shadow category's arrow points {closed}, not right")
    session.click(*arrow)
    session.settle(1.0)
    session.shot("open")
    opened = arrow_direction(arrow)
    if opened != "down":
        raise Failure(f"the open Shadow category's arrow points {opened}, not down")
