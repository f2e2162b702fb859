"""Scenarios of the graph's patch picker and the "New Layer" picker: a cancel of the patch picker leaves a
small graph as it was before the picker opened; layers inserted from the New Layer picker one after
another as fast as a user types, each open taking the keys typed after it."""

import os

from lattix_loft_drive import (scenario, Failure, area_rows, new_composition, open_copy_of_layer_geometry,
                               root_patches, save_as, saved_document, saved_graph)


def graph_area(session, editor):
    """The graph's part of a small editor window: right of the docked viewer, above the scroll bar, left
    of the layer panel (the points measured on layer_geometry at 900 x 500)."""
    ex, ey, _, eh = session.geometry(editor)
    return ex + 260, ey + 75, 250, eh - 110


def differing_rows(before, after):
    """How many rows of two looks of an area differ: the live Progress value of the example's Fade node
    changes a few; a scroll or a new node many."""
    return sum(1 for a, b in zip(before, after) if a != b)


@scenario("picker-cancel-scrolls-back")
def picker_cancel_scrolls_back(session):
    """layer_geometry in a small window: a double click near the graph's bottom right corner opens the
    picker, and moving through its results previews the selected patch there (scrolling the graph as far
    as its content reaches); Escape leaves the graph as it was before the picker opened; the same with
    Return inserts the patch, and the graph shows it."""
    _, editor = open_copy_of_layer_geometry(session)
    session.xdotool("windowsize", "--sync", editor, 800, 500)
    session.settle(1.5)
    area = graph_area(session, editor)
    point = (area[0] + area[2] - 12, area[1] + area[3] - 12)
    before = area_rows(area)
    session.shot("before")
    for attempt in ("cancel", "pick"):
        session.click(point[0], point[1], repeat=2)
        session.settle(1.0)
        session.key("Down")
        session.key("Down")
        session.settle(0.8)
        session.shot(f"preview-{attempt}")
        if attempt == "cancel":
            session.key("Escape")
            session.settle(1.0)
            session.shot("cancelled")
            changed = differing_rows(before, area_rows(area))
            if changed > len(before) // 3:
                raise Failure(f"after Escape the graph stays scrolled: {changed} of {len(before)} rows differ")
        else:
            session.key("Return")
            session.settle(1.2)
            session.shot("picked")
            if differing_rows(before, area_rows(area)) <= len(before) // 3:
                raise Failure("after Return the graph went back from the patch it inserted")


# The Layer menu's mnemonic (Alt+L is the application menu's, whose first item is Preferences...), and
# how far apart a quick typist's keys are.
LAYER_MENU_KEY = "alt+a"
KEY_GAP_MS = 30


@scenario("layers-typed-in-a-row")
def layers_typed_in_a_row(session):
    """Six ovals inserted from the New Layer picker one after another at a quick typist's pace, with no
    pause for the picker to appear: four opened from the Layer menu (Alt+A, Return), two from the toolbar's
    button, each followed by "oval" and Return. Each open takes the letters typed after it, so none reaches
    the graph as a patch hotkey and no other window opens, and each Return inserts one oval: the saved
    composition holds six."""
    editor = new_composition(session)
    session.xdotool("windowactivate", "--sync", editor)
    ex, ey, ew, _ = session.geometry(editor)
    # The toolbar's New Layer button (its "+"), at the program's default window size.
    button = (ex + ew - 349, ey + 14)
    opens = ["menu"] * 4 + ["button"] * 2
    for how in opens:
        if how == "menu":
            session.xdotool("key", "--delay", KEY_GAP_MS, LAYER_MENU_KEY, "Return")
        else:
            session.xdotool("mousemove", button[0], button[1])
            session.xdotool("click", 1)
        session.xdotool("type", "--delay", KEY_GAP_MS, "oval")
        session.xdotool("key", "--delay", KEY_GAP_MS, "Return")
    session.settle(1.5)
    session.shot("inserted")
    # The letters of "oval" reaching the graph or the menu bar open other windows (Preferences among them).
    others = [w for w in session.windows(r" — Lattix Loft$") if w != editor]
    if others:
        raise Failure(f"typing into the picker opened {[session.prop(w, 'WM_NAME') for w in others]}")
    path = os.path.join(session.work, "ovals.lattix")
    save_as(session, path)
    kinds = [p.get("prototype") for p in root_patches(saved_graph(saved_document(session, path)))]
    # A new composition starts with its background fill.
    if kinds.count("builtin.layer.ellipse") != len(opens) or len(kinds) != len(opens) + 1:
        raise Failure(f"{len(opens)} ovals typed in a row, but the composition holds {kinds}")
