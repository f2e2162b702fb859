#!/usr/bin/env python3
"""Gives the top-level patches of a document written by generate.py positions on a grid, so that an editor
window shows a part of the graph rather than every node piled on one point.

    with_positions.py GRAPH [COLUMNS]      (default 25 to a row)

GRAPH is the document file ("graph") and is rewritten in place; positions are in the document's grid
cells, 30 apart across and 8 down.
"""

import re
import sys


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    path = sys.argv[1]
    columns = int(sys.argv[2]) if len(sys.argv) == 3 else 25
    with open(path) as file:
        text = file.read()
    count = 0

    def place(match):
        nonlocal count
        x, y = (count % columns) * 30, (count // columns) * 8
        count += 1
        return f"{match.group(0)}          editorData:\n            position: [{x}, {y}]\n"

    text = re.sub(r"      - patch:\n          id: \d+\n", place, text)
    with open(path, "w") as file:
        file.write(text)


if __name__ == "__main__":
    main()
