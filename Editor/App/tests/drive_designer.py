"""Drive scenarios of the layer panel, its inspector and the graph's value fields: values emptied and typed
again, Group Layers keeping the group in its layers' place, and the inspector after Duplicate."""

import os

from lattix_loft_drive import (SELECTION_OUTLINE, Failure, bounds_of_colour, insert_from_picker, insert_layer_from_picker,
                               new_composition, root_patches, save_as, saved_document, saved_graph, scenario)


# From the editor window's client area, at the program's default sizes: the second row of the fixed
# inspector's ports (a text layer's Text, a rectangle's or a group's Position X), measured from the right
# edge; the first row of the layer list and the rows' pitch.
INSPECTOR_SECOND_VALUE = (-242, 94)
INSPECTOR_FIRST_BOX = (-249, 77)
ENABLE_TAG = 1
FIRST_LAYER_ROW = (-289, 285)
LAYER_ROW_PITCH = 29
TEXT_TAG, POSITION_TAG = 12, 2


def inspector_second_value(session, editor):
    ex, ey, ew, _ = session.geometry(editor)
    return ex + ew + INSPECTOR_SECOND_VALUE[0], ey + INSPECTOR_SECOND_VALUE[1]


def layer_row(session, editor, index):
    ex, ey, ew, _ = session.geometry(editor)
    return ex + ew + FIRST_LAYER_ROW[0], ey + FIRST_LAYER_ROW[1] + LAYER_ROW_PITCH * index


def port_value(patch, tag):
    for entry in patch.get("inports") or []:
        if entry["port"].get("tag") == tag:
            return (entry["port"].get("value") or {}).get("value")
    return None


def tree_of(graph):
    def node(entry):
        return (entry["patch_id"], [node(child) for child in entry.get("sublayers") or []])
    return [node(entry) for entry in graph["root"]["patch"]["layer_hierarchy"].get("sublayers") or []]


@scenario("emptied-values-typed-again")
def emptied_values_typed_again(session):
    """A text layer's Text emptied in the inspector, then clicked where it stood: a field opens and "Hi"
    goes into it (not to the graph, where "i" would insert an Interaction patch). Its Enable box toggles,
    the row beside the box does not; a right click on its row opens the row's menu. In the graph a `+` set
    to Type > Text shows two empty inputs; each takes a click and its text, "Hello, " and "Ann"."""
    editor = new_composition(session)
    insert_layer_from_picker(session, editor, "text")
    text_value = inspector_second_value(session, editor)
    session.click(*text_value)
    session.settle(0.5)
    session.key("ctrl+a", "BackSpace", "Return")
    session.settle(0.8)
    session.shot("text-emptied")
    session.click(*text_value)
    session.settle(0.5)
    session.type("Hi")
    session.key("Return")
    session.settle(0.8)
    session.shot("text-typed-again")

    # Enable's box toggles; a click 190 points right of it, on the empty rest of the row, does not.
    ex, ey, ew, _ = session.geometry(editor)
    box = (ex + ew + INSPECTOR_FIRST_BOX[0], ey + INSPECTOR_FIRST_BOX[1])
    session.click(*box)
    session.settle(0.5)
    session.click(box[0] + 190, box[1])
    session.settle(0.5)
    session.shot("enable-off")

    # A right click on the layer's row opens the row's menu of layer commands (not the title field's
    # Copy and Select All); Escape closes it.
    row = layer_row(session, editor, 0)
    session.xdotool("mousemove", "--sync", row[0], row[1])
    session.xdotool("click", 3)
    session.settle(0.8)
    session.shot("row-menu")
    session.key("Escape")
    session.settle(0.5)

    # A `+` high in the graph, switched to text from its menu: Info..., Rename, Duplicate, Group, Delete,
    # Type (the disabled Ungroup is skipped), then its first type, Text.
    ex, ey, _, _ = session.geometry(editor)
    point = (ex + 600, ey + 120)
    node = insert_from_picker(session, point, "add")
    session.shot("plus")
    nx, ny = node[0], node[1]
    session.xdotool("mousemove", "--sync", nx + 60, ny + 9)
    session.xdotool("click", 3)
    session.settle(0.8)
    session.key(*(["Down"] * 6), "Right")
    session.settle(0.5)
    session.shot("type-menu")
    session.key("Return")
    session.settle(1.0)
    session.shot("plus-text")
    for row, text in enumerate(("Hello, ", "Ann")):
        session.click(nx + 52, ny + 32 + 20 * row)
        session.settle(0.5)
        session.type(text)
        session.key("Return")
        session.settle(0.8)
    session.shot("plus-typed")

    path = os.path.join(session.work, "emptied.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    patches = root_patches(graph)
    texts = [port_value(p, TEXT_TAG) for p in patches if p.get("prototype") == "builtin.layer.text"]
    if texts != ["Hi"]:
        raise Failure(f"the text layer's saved Text is {texts}, not ['Hi']: the emptied value took no typing")
    enabled = [port_value(p, ENABLE_TAG) for p in patches if p.get("prototype") == "builtin.layer.text"]
    if enabled != [False]:
        raise Failure(f"the text layer's saved Enable is {enabled}, not [False]: a click on its box turned it "
                      f"off, and one on the empty row beside the box must not turn it on again")
    adds = [p for p in patches if p.get("prototype") == "builtin.math.add"]
    if len(adds) != 1:
        raise Failure(f"{len(adds)} + patches saved, not one")
    inputs = [(entry["port"].get("value") or {}).get("value") for entry in adds[0].get("inports") or []]
    if inputs != ["Hello, ", "Ann"]:
        raise Failure(f"the + patch's saved inputs are {inputs}, not ['Hello, ', 'Ann']")
    others = sorted({p.get("prototype") for p in patches} - {"builtin.layer.fill", "builtin.layer.text",
                                                             "builtin.math.add"})
    if others:
        raise Failure(f"the keys inserted patches as hotkeys: {others}")


@scenario("group-layers-in-place")
def group_layers_in_place(session):
    """Three rectangles over the Color Fill; the second row clicked, the third Shift-clicked, Ctrl+G: the
    saved stack is the fill, the group of the two lower rectangles, then the third rectangle on top."""
    editor = new_composition(session)
    # One from the picker and two copies of it (Ctrl+D), each above the one before.
    insert_layer_from_picker(session, editor, "rectangle")
    session.key("ctrl+d")
    session.settle(1.0)
    session.key("ctrl+d")
    session.settle(1.0)
    session.shot("three-rectangles")
    session.click(*layer_row(session, editor, 1))
    session.settle(0.3)
    session.xdotool("keydown", "shift")
    session.click(*layer_row(session, editor, 2))
    session.xdotool("keyup", "shift")
    session.settle(0.3)
    session.key("ctrl+g")
    session.settle(1.5)
    session.shot("grouped")

    path = os.path.join(session.work, "grouped.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    patches = root_patches(graph)
    ids = {kind: [p["id"] for p in patches if p.get("prototype") == f"builtin.layer.{kind}"]
           for kind in ("fill", "rectangle", "layer")}
    if len(ids["fill"]) != 1 or len(ids["rectangle"]) != 3 or len(ids["layer"]) != 1:
        raise Failure(f"the saved layers are {ids}, not a fill, three rectangles and a group")
    # The copies are saved after what they copy and stand above it: subpatch order is stack order.
    first, second, third = ids["rectangle"]
    expected = [(ids["fill"][0], []), (ids["layer"][0], [(first, []), (second, [])]), (third, [])]
    if tree_of(graph) != expected:
        raise Failure(f"the saved stack, bottom first, is {tree_of(graph)}, not the fill, the group of the two "
                      f"lower rectangles and the third rectangle: {expected}")


@scenario("duplicate-inspects-the-copy")
def duplicate_inspects_the_copy(session):
    """A rectangle grouped (Ctrl+G) and duplicated (Ctrl+D): the inspector shows the copied group, and 77
    typed into its Position X moves that group, not the rectangle inside it."""
    editor = new_composition(session)
    insert_layer_from_picker(session, editor, "rectangle")
    session.key("ctrl+g")
    session.settle(1.0)
    session.key("ctrl+d")
    session.settle(1.5)
    session.shot("duplicated")
    session.click(*inspector_second_value(session, editor))
    session.settle(0.5)
    session.key("ctrl+a")
    session.type("77")
    session.key("Return")
    session.settle(1.0)
    session.shot("typed")

    path = os.path.join(session.work, "duplicated.lattix")
    save_as(session, path)
    graph = saved_graph(saved_document(session, path))
    patches = root_patches(graph)
    groups = [p for p in patches if p.get("prototype") == "builtin.layer.layer"]
    rectangles = [p for p in patches if p.get("prototype") == "builtin.layer.rectangle"]
    if len(groups) != 2 or len(rectangles) != 2:
        raise Failure(f"{len(groups)} groups and {len(rectangles)} rectangles saved, not two of each")
    moved = [p["id"] for p in groups + rectangles if (port_value(p, POSITION_TAG) or [0])[0] == 77]
    if moved != [groups[1]["id"]]:
        names = {p["id"]: p.get("name") for p in groups + rectangles}
        raise Failure(f"Position X 77 went to {[names[m] for m in moved]} ({moved}), not to the copied group "
                      f"{groups[1]['id']} alone")
