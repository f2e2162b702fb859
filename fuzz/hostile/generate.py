#!/usr/bin/env python3
"""Writes hostile compositions: structures fed back into themselves that grow without bound unless the
engine holds its values to the value budget, and texts that take long to lay out.

    generate.py FOLDER     writes every composition
    generate.py --list     prints their names, separated by ";"

Each composition is a subfolder of FOLDER holding the document "graph" and "run.args": the frames to run,
the stack limit and the options kelvo-run needs (CASES below). run_case.sh runs one under a memory limit.
"""

import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "bench_generate", os.path.join(HERE, "..", "..", "bench", "compositions", "generate.py"))
bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(bench)
port, patch = bench.port, bench.patch

ADD = (1000, "builtin.math.add")
DELAY1 = (4002, "builtin.delay1")
TEXT_LAYER = (7002, "builtin.layer.text")
TEXT_SIZE = (7200, "builtin.textSize")
DICTIONARY = (9005, "builtin.structure.dictionary.withPortNames")
APPEND = (9006, "builtin.structure.array.append")
BUILDER = (9007, "builtin.structure.array.builder")
LOOP_OVER_ARRAY = (10004, "builtin.loop.fromArray")

LONG_TEXT = 100_000


def place(out, pid, name, kind, inports, outports):
    builtin, prototype = kind
    patch(out, pid, name, prototype, builtin, inports, outports)


def builder(out, pid, inputs, targets, name=None):
    """An Array Builder: inputs pid*10+1 onwards, output pid*10+9 feeding every (patch, port) target."""
    place(out, pid, name or f"Builder {pid}", BUILDER,
          [dict(pid=pid * 10 + 1 + k, typ="unstructured", tag=1) for k in range(inputs)],
          [dict(pid=pid * 10 + 9, typ="unstructured", tag=10,
                connections=[(pid, pid * 10 + 9, p, q) for p, q in targets])])


def dictionary(out, pid, targets, name=None):
    """A Settings Dictionary of the entries A and B (inputs pid*10+1 and +2), output pid*10+9."""
    place(out, pid, name or f"Dictionary {pid}", DICTIONARY,
          [dict(pid=pid * 10 + 1, typ="unstructured", tag=0), dict(pid=pid * 10 + 2, typ="unstructured", tag=0)],
          [dict(pid=pid * 10 + 9, typ="unstructured", tag=100,
                connections=[(pid, pid * 10 + 9, p, q) for p, q in targets])])



def self_fed_builder(out, inputs):
    builder(out, 100, inputs, [(100, 1001 + k) for k in range(inputs)], name="#TEST_array")


def self_fed_dictionary(out):
    dictionary(out, 100, [(100, 1001), (100, 1002)], name="#TEST_settings")


def append_through_delay(out):
    # Append adds its own output to the array a delay hands back a frame late, which wraps that output
    # in an array on the way round (so there always is an array to append to): it doubles every frame.
    place(out, 100, "#TEST_appended", APPEND,
          [dict(pid=1001, typ="unstructured", tag=1), dict(pid=1002, typ="unstructured", tag=2),
           dict(pid=1003, typ="boolean", tag=3, value="true")],
          [dict(pid=1009, typ="unstructured", tag=10, connections=[(100, 1009, 102, 1021), (100, 1009, 100, 1002)])])
    place(out, 101, "Delay", DELAY1, [dict(pid=1011, typ="unstructured", tag=1)],
          [dict(pid=1019, typ="unstructured", tag=2, connections=[(101, 1019, 100, 1001)])])
    builder(out, 102, 1, [(101, 1011)])


def ring(out, count, make):
    """`count` patches, each reading the one before it twice, the first reading the last."""
    first = 100
    for i in range(count):
        pid = first + i
        following = first + (i + 1) % count
        make(out, pid, [(following, following * 10 + 1), (following, following * 10 + 2)])


def ring_of_builders(out):
    ring(out, 100, lambda out, pid, targets: builder(out, pid, 2, targets))


def ring_of_dictionaries(out):
    ring(out, 100, dictionary)


def loops_of_arrays(out):
    # Loop Over Array's items built back, twice each and with the last arrays built, into the arrays it
    # loops over again: the loop grows threefold and every item deeper, frame after frame.
    place(out, 100, "Loop Over Array", LOOP_OVER_ARRAY, [dict(pid=1001, typ="unstructured", tag=1)],
          [dict(pid=1008, typ="int", tag=101),
           dict(pid=1009, typ="unstructured", tag=100, connections=[(100, 1009, 101, 1011), (100, 1009, 101, 1012)])])
    builder(out, 101, 3, [(100, 1001), (101, 1013)], name="#TEST_arrays")


def doubling_text(out):
    # A text added to itself every frame (with "ab" added to it on the way round), observed as a test port.
    place(out, 100, "#TEST_text", ADD, [dict(pid=1001, typ="string"), dict(pid=1002, typ="string")],
          [dict(pid=1009, typ="string", tag=1, connections=[(100, 1009, 101, 1011)])])
    place(out, 101, "Seed", ADD, [dict(pid=1011, typ="string"), dict(pid=1012, typ="string", value="\"ab\"")],
          [dict(pid=1019, typ="string", tag=1, connections=[(101, 1019, 100, 1001), (101, 1019, 100, 1002)])])


def long_text(out):
    text = "\"" + "abcdefghijklmnopqrstuvwxyz" * (LONG_TEXT // 26) + "abcd\""
    place(out, 100, "#TEST_size", TEXT_SIZE,
          [dict(pid=1001, typ="vec2", tag=3, value="[300, 0]"), dict(pid=1002, typ="string", tag=5, value=text),
           dict(pid=1003, typ="float", tag=2, value=17)],
          [dict(pid=1009, typ="vec2", tag=101)])
    # The ports of a text layer, as examples/data_list writes them.
    place(out, 101, "Text", TEXT_LAYER,
          [dict(pid=1011, typ="boolean", tag=1, value="true"), dict(pid=1012, typ="string", tag=12, value=text),
           dict(pid=1013, typ="string", tag=16, value="System-Bold"), dict(pid=1014, typ="float", tag=17, value=17),
           dict(pid=1015, typ="vec4", tag=11, value="[1, 1, 1, 1]"), dict(pid=1016, typ="vec3", tag=2, value="[0, 0, 0]"),
           dict(pid=1017, typ="vec2", tag=14, value="[0.5, 0.5]"), dict(pid=1018, typ="vec2", tag=3, value="[300, 600]"),
           dict(pid=1019, typ="float", tag=7, value=1), dict(pid=1020, typ="float", tag=13, value=1),
           dict(pid=1021, typ="vec3", tag=4, value="[0, 0, 0]"), dict(pid=1022, typ="vec3", tag=5, value="[0.5, 0.5, 0]")],
          [])
    return [101]


# name: (writer, frames, extra kelvo-run options, stack limit in KiB or None)
CASES = {
    "builder_doubling": (lambda out: self_fed_builder(out, 2), 60, [], None),
    "builder_deepening": (lambda out: self_fed_builder(out, 1), 600, [], 256),
    "dictionary_doubling": (self_fed_dictionary, 60, [], None),
    "append_through_delay": (append_through_delay, 60, [], None),
    "ring_of_builders": (ring_of_builders, 30, [], None),
    "ring_of_dictionaries": (ring_of_dictionaries, 600, [], 256),
    "loops_of_arrays": (loops_of_arrays, 60, [], None),
    "doubling_text": (doubling_text, 60, [], None),
    "long_text": (long_text, 3, ["--png", "@PNG@"], None),
}


def document(name, writer):
    out = []
    layers = writer(out) or []
    head = ["_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n",
            f"    name: \"{name}\"\n    builtin: 0\n    subpatches:\n"]
    hierarchy = "  patch_id: 0\n"
    if layers:
        hierarchy += "  sublayers:\n" + "".join(f"    - patch_id: {pid}\n" for pid in layers)
    root_hierarchy = "    layer_hierarchy:\n" + "".join("    " + line + "\n" for line in hierarchy.splitlines())
    text = "".join(head + out) + root_hierarchy + "layer_hierarchy:\n" + hierarchy
    # Settings Dictionary names its entries after its inputs, the only ports tagged 0 here.
    return re.sub(r"( +)id: (\d+)\n( +)tag: 0\n",
                  lambda m: f"{m[1]}id: {m[2]}\n{m[3]}name: \"{'AB'[int(m[2]) % 10 - 1]}\"\n{m[3]}tag: 0\n", text)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--list":
        print(";".join(CASES))
        return
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    for name, (writer, frames, options, stack) in CASES.items():
        folder = os.path.join(sys.argv[1], name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "graph"), "w", encoding="utf-8") as graph:
            graph.write(document(name, writer))
        # What run_case.sh runs: the frames, the stack limit (- for none), then kelvo-run's options.
        with open(os.path.join(folder, "run.args"), "w", encoding="utf-8") as arguments:
            arguments.write(" ".join([str(frames), str(stack) if stack else "-"] + options) + "\n")


if __name__ == "__main__":
    main()
