#!/usr/bin/env python3
"""Checks that no compile command of a build names the clone it was configured in.

    testing/check_clone_independent_flags.py BUILD_DIR SOURCE_DIR

The compiler cache rewrites the absolute paths of a command's path arguments (-I, the source, the output)
relative to its base folder, and nothing else: a path inside a -D value, or in the text of a source the
build writes (unity batches, moc's and rcc's output), keeps the clone's folder, so that unit can never reuse
an object another clone cached. Every such path is listed; exit status 1 when there is one.
"""

import json
import os
import shlex
import sys

# rcc writes each resource file's absolute path into a comment of its output, with no way to leave it out;
# the one target with Qt resources compiles that small table again in another clone.
RCC_OUTPUT = os.sep + ".rcc" + os.sep


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build, source = (os.path.realpath(path) for path in sys.argv[1:])
    # The build folder sits inside the clone; naming the clone's root names either.
    roots = {source, build}
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = json.load(commands)
    faults = []
    for entry in entries:
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        for word in words:
            if word.startswith(("-D", "-U")) and any(root in word for root in roots):
                faults.append(f"{entry['file']}: {word}")
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        # A source the build writes, once it is written.
        if path.startswith(build + os.sep) and RCC_OUTPUT not in path and os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as generated:
                text = generated.read()
            if any(root in text for root in roots):
                faults.append(f"{path}: its text names {source}")
    for fault in faults:
        print(fault)
    print(f"{len(entries)} compile commands, {len(faults)} naming the clone's folders")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
