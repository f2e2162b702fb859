"""Scenarios of the graph's patch picker and the "New Layer" picker: the picker's preview scrolls a small
graph to show itself and a cancel scrolls it back; layers inserted from the New Layer picker one after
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
    changes a few; a scroll changes nearly all."""
    return sum(1 for a, b in zip(before, after) if a != b)


@scenario("picker-cancel-scrolls-back")
def picker_cancel_scrolls_back(session):
    """layer_geometry in a small window: a double click near the graph's bottom right corner opens the
    picker, and moving through its results previews the selected patch there, the graph scrolled to show
    it; Escape puts the graph back where it was; the same with Return inserts the patch and the graph keeps
    showing it."""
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
        if differing_rows(before, area_rows(area)) <= len(before) // 3:
            raise Failure(f"the graph did not scroll to show the preview near its corner ({attempt})")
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
