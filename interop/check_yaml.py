"""Reads a document the engine wrote with PyYAML (a second, YAML 1.1 reader) and checks that every text,
number and key reads back as the same kind and value: check_yaml.py FOLDER (with graph and expected.json)."""
import json
import math
import sys

import yaml


class Loader(yaml.SafeLoader):
    """PyYAML's safe loader, knowing the engine's own scalar tags."""


Loader.add_constructor("!str", lambda loader, node: loader.construct_scalar(node))
Loader.add_constructor("!int", lambda loader, node: int(loader.construct_scalar(node)))
Loader.add_constructor("!id", lambda loader, node: int(loader.construct_scalar(node)))
Loader.add_constructor("!float", lambda loader, node: float(loader.construct_scalar(node)))

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def same_float(read, wanted):
    # A whole number may come back as an int; anything else must be a float of exactly that value.
    if isinstance(read, bool) or not isinstance(read, (int, float)):
        return False
    if isinstance(read, int):
        return float(wanted).is_integer() and read == wanted
    return read == wanted and math.copysign(1, read) == math.copysign(1, wanted)


def main(folder):
    with open(f"{folder}/expected.json", encoding="utf-8") as f:
        expected = json.load(f)
    with open(f"{folder}/graph", encoding="utf-8") as f:
        document = yaml.load(f, Loader=Loader)
    texts = expected["texts"]
    floats = expected["floats"]

    expect(document["_version"] == 112 and isinstance(document["_version"], int), "_version is not the int 112")
    root = document["root"]["patch"]
    expect(root["name"] == "yes", f"the root's name reads as {root['name']!r}")

    editor_data = root["editorData"]
    expect(len(editor_data) == len(texts) + len(floats), f"editor data keys collide: {sorted(map(repr, editor_data))}")
    for text in texts:
        read = editor_data.get(text, "<missing>")
        expect(read == text and isinstance(read, str), f"editor data key/value {text!r} reads as {read!r}")
    for i, number in enumerate(floats):
        read = editor_data.get(f"float {i}")
        expect(same_float(read, number), f"editor data float {number!r} reads as {read!r}")

    children = [item["patch"] for item in root["subpatches"]]
    for text, child in zip(texts, children):
        expect(child.get("name", "") == text and isinstance(child.get("name", ""), str),
               f"a patch name {text!r} reads as {child.get('name')!r}")
        value = child["inports"][0]["port"]["defaultValue"]
        expect(value["type"] == "string", f"the type of a text reads as {value['type']!r}")
        expect(value["value"] == text and isinstance(value["value"], str),
               f"a text value {text!r} reads as {value['value']!r}")
    for number, child in zip(floats, children[len(texts):]):
        value = child["inports"][0]["port"]["defaultValue"]
        expect(same_float(value["value"], number), f"a float value {number!r} reads as {value['value']!r}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"check_yaml: {len(texts)} texts, {len(floats)} floats, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
