#!/usr/bin/env python3
"""The lines of the program's output that tell of a broken invariant of its own (its KELogFault calls,
and the lines of BROKEN_PATH_TEXTS, logged where the program mends the fault itself), for every run of the real program that the tests or the benchmarks judge: the driven tests import it, and
the benchmarks' scripts run it on the program's output,

    python3 testing/program_faults.py LOG...

which prints each such line (up to five a file) and exits 1 when there is one, 0 when there is none."""

import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

# Logged as plain lines because the program carries on, but each tells of a path that broke: the undo
# manager closing a group someone left open (as testing/fault_watch.cpp watches for in the tests).
BROKEN_PATH_TEXTS = ("Undo group was open for over",)


def fault_texts(root=ROOT):
    """The beginnings of the lines the program logs for a broken invariant, read from its sources."""
    call = re.compile(r'KELogFault\(\s*"((?:[^"\\]|\\.)*)"')
    texts = set()
    for folder in ("Editor", "Platform", "Libraries"):
        for directory, _, files in os.walk(os.path.join(root, folder)):
            if os.path.basename(directory) == "tests":
                continue
            for name in files:
                if name.endswith(".cpp"):
                    with open(os.path.join(directory, name), errors="replace") as source:
                        texts.update(match.replace('\\"', '"').replace("\\'", "'")
                                     for match in call.findall(source.read()))
    texts.update(BROKEN_PATH_TEXTS)
    return sorted(text for text in texts if text)


def faults_in(path, texts=None):
    """The lines of the log at `path` that tell of a broken invariant (none when there is no such file)."""
    if not os.path.exists(path):
        return []
    texts = fault_texts() if texts is None else texts
    with open(path, errors="replace") as log:
        return [line.rstrip() for line in log if any(text in line for text in texts)]


def main(paths):
    texts = fault_texts()
    found = False
    for path in paths:
        faults = faults_in(path, texts)
        for line in faults[:5]:
            print(f"A broken invariant was logged: {line}", file=sys.stderr)
        found = found or bool(faults)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
