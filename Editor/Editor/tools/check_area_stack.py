#!/usr/bin/env python3
"""Checks that the editor's areas (the folders of Editor/Editor) stack one way.

Library code may include headers of its own folder and of folders below it in AREA_STACK, never of a
folder above. Programs sit above the whole library and may include anything: an area's tests/ and the
top folder tools/, which holds every developer program (an area keeps no program of its own, so its folder
reads as library code alone). Every folder must be in the stack, so a new area has to be placed before it
builds.

Usage: check_area_stack.py [EDITOR_ROOT]    (exit status 1 and one line per fault when the stack breaks)
"""
import os
import re
import sys

# Bottom to top. A folder may use only the folders listed before it.
AREA_STACK = [
    "Model",
    "PerformanceTracker",
    "RemoteDevices",
    "EngineBridge",
    "Pasteboard",
    "SharedViews",
    "EditorCommands",
    "Resources",
    "GraphCore",
    "SystemModels",
    "Operations",
    "LayerImport",
    "ModelController",
    "Document",
    "PatchLibrary",
    "Values",
    "EditorSurface",
    "PatchPicker",
    "Graph",
    "LayerHierarchy",
    "Viewer",
    "Canvas",
    "LayerPicker",
    "Recording",
    "Editor",
    "Systems",
    "Sharing",
    "AppWindows",
]

# Folders that hold programs, not library code: an area's tests, and the developer programs at the top.
TEST_DIR = "tests"
PROGRAMS_FOLDER = "tools"

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def area_of(relpath):
    """The area a file belongs to, or None for a program."""
    parts = relpath.split(os.sep)
    if len(parts) < 2 or parts[0] == PROGRAMS_FOLDER or TEST_DIR in parts[:-1]:
        return None
    return parts[0]


def included_area(header, folders):
    first = header.split("/", 1)[0]
    return first if "/" in header and first in folders else None


def scan(root, stack):
    rank = {a: i for i, a in enumerate(stack)}
    folders = sorted(d for d in os.listdir(root)
                     if os.path.isdir(os.path.join(root, d)) and d != PROGRAMS_FOLDER)
    faults = [f"{f}/: folder is not in the area stack of {os.path.basename(__file__)}"
              for f in folders if f not in rank]
    faults += [f"{a}/: in the area stack, but there is no such folder" for a in stack if a not in folders]
    uses = {}
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            area = area_of(rel)
            if area is None or area not in rank:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = included_area(m.group(1), folders)
                    if target is None or target == area:
                        continue
                    uses.setdefault((area, target), []).append(f"{rel}:{lineno}")
                    if target not in rank:
                        continue
                    if rank[target] > rank[area]:
                        faults.append(f'{rel}:{lineno}: includes "{m.group(1)}", but {target} is above '
                                      f'{area} in the area stack')
    for (a, b), where in sorted(uses.items()):
        if a < b and (b, a) in uses:
            faults.append(f"{a} and {b} include each other: {where[0]} and {uses[(b, a)][0]}")
    return faults, uses


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults, _ = scan(root, AREA_STACK)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the editor's area stack")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
