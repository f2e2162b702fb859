#!/usr/bin/env python3
"""Checks that every header and source of the project compiles on its own.

    scripts/check-self-contained.py [-j N] [--cache DIR] BUILD_DIR...

A unity build compiles eight sources as one translation unit, so a file that uses what an earlier file of
its batch included still builds there and fails in a build that compiles it alone. This pass takes each
build's compile commands (compile_commands.json, with the sources of each unity batch read back from the
batch file) and asks the compiler for a syntax-only pass over each source alone, with the flags of its own
target in the first build that compiles it, warnings still errors (and with its target's precompiled
header where that build has one, which it force-includes into every source alike, so the standard
library's, GoogleTest's and Qt's headers it holds are read in that form here too: test.sh names the GCC
build, which has them, first). A header is checked through the first source that includes it first (the
house order puts a source's own header first); a header that no source includes first is checked alone,
included into an empty unit, with the flags of a source that includes it (directly or through other
headers).

Nothing is checked twice for the same text: a file that passed is remembered in the cache folder (default
$XDG_CACHE_HOME/kelvo-self-contained) with the contents of everything it read, and checked again only
when one of them changed; the records name the checkout's own folder by a placeholder, so another clone
finds them too. Sources that open a unity batch were compiled alone by the build itself.

Run it after the builds, so generated headers (moc's) are there. Exit status 0 when every file passes, 1
when one fails (each failure's first lines are printed), 2 on a usage error.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading

UNITY_INCLUDE = re.compile(r'^#include "(.+)"$')
# A unity batch as cmake/Kelvo.cmake writes it: BINARY_DIR/Unity/TARGET/unity_N_cxx.cxx.
UNITY_BATCH = re.compile(r'/Unity/[^/]+/unity_[0-9]+_cxx\.cxx$')
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# Folders whose files the project's own builds on this system do not compile.
SKIPPED_FOLDERS = ("fuzz/", "examples/")


def flags_of(command):
    """The compiler and its flags from one compile command, less the launcher, the output and the input."""
    words = shlex.split(command)
    while words and (words[0] == "env" or "=" in words[0] or os.path.basename(words[0]) == "ccache"):
        words.pop(0)
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c", "-MT", "-MF", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD"):
            kept.append(word)
    return kept


def batch_of(entry):
    """The sources an entry compiles, in order: a unity batch's, or the one file."""
    path = entry["file"]
    if not UNITY_BATCH.search(path):
        return [path]
    # A batch includes its sources by their paths relative to itself.
    folder = os.path.dirname(path)
    with open(path) as unity:
        return [os.path.normpath(os.path.join(folder, m.group(1)))
                for m in map(UNITY_INCLUDE.match, map(str.strip, unity)) if m]


def first_include(path):
    try:
        with open(path, errors="replace") as source:
            match = PROJECT_INCLUDE.search(source.read())
    except OSError:
        return None
    return match.group(1) if match else None


def resolve(include, flags, directory):
    """The file a quoted include names: beside the includer, else along the -I folders."""
    folders = [directory] + [word[2:] for word in flags if word.startswith("-I")]
    for folder in folders:
        candidate = os.path.realpath(os.path.join(folder, include))
        if os.path.isfile(candidate):
            return candidate
    return None


class Cache:
    """Which files passed, with the digest of everything each one read."""

    # The checkout's own folder is written as this in the records, so that another clone of the repository
    # finds what this one checked: arguments and files are the same there but for that folder.
    ROOT = "@ROOT@"

    def __init__(self, folder, root):
        self.folder = folder
        self.root = root.rstrip("/")
        self.digests = {}
        self.lock = threading.Lock()
        os.makedirs(folder, exist_ok=True)

    def portable(self, text):
        return text.replace(self.root + "/", self.ROOT + "/")

    def local(self, text):
        return text.replace(self.ROOT + "/", self.root + "/")

    def digest(self, path):
        with self.lock:
            if path in self.digests:
                return self.digests[path]
        try:
            with open(path, "rb") as handle:
                value = hashlib.sha256(handle.read()).hexdigest()
        except OSError:
            value = ""
        with self.lock:
            self.digests[path] = value
        return value

    def record(self, arguments):
        key = "\0".join(self.portable(argument) for argument in arguments)
        return os.path.join(self.folder, hashlib.sha256(key.encode()).hexdigest() + ".json")

    def passed(self, arguments):
        try:
            with open(self.record(arguments)) as handle:
                read = json.load(handle)
        except (OSError, ValueError):
            return False
        return all(self.digest(self.local(path)) == value for path, value in read.items())

    def remember(self, arguments, dependencies):
        read = {self.portable(path): self.digest(path) for path in dependencies}
        with tempfile.NamedTemporaryFile("w", dir=self.folder, delete=False) as handle:
            json.dump(read, handle)
        os.replace(handle.name, self.record(arguments))


def dependencies_of(text):
    words = text.replace("\\\n", " ").split()
    return [os.path.realpath(word) for word in words[1:] if not word.endswith(":")]


def check(job, cache):
    path, flags, directory, is_header = job
    if is_header:
        arguments = flags + ["-fsyntax-only", "-x", "c++", "-include", path, os.devnull]
    else:
        arguments = flags + ["-fsyntax-only", path]
    if cache and cache.passed(arguments):
        return path, 0, ""
    with tempfile.TemporaryDirectory() as scratch:
        depfile = os.path.join(scratch, "deps")
        result = subprocess.run(arguments + ["-MD", "-MF", depfile], cwd=directory, capture_output=True,
                                text=True)
        if result.returncode == 0 and cache:
            with open(depfile) as handle:
                cache.remember(arguments, dependencies_of(handle.read()) + [path])
    return path, result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--cache", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"),
        "kelvo-self-contained"))
    parser.add_argument("--no-cache", action="store_true", help="check every file, remembering nothing")
    parser.add_argument("builds", nargs="+", help="build folders with a compile_commands.json")
    options = parser.parse_args()
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                          cwd=os.path.dirname(os.path.abspath(__file__)), check=True).stdout.strip()

    commands = {}      # source -> (flags, directory)
    opens_batch = set()
    for build in options.builds:
        database = os.path.join(build, "compile_commands.json")
        if not os.path.exists(database):
            print(f"check-self-contained: {database} is missing (configure that build first)", file=sys.stderr)
            return 2
        with open(database) as handle:
            for entry in json.load(handle):
                command = (flags_of(entry["command"]), entry["directory"])
                batch = [os.path.realpath(source) for source in batch_of(entry)]
                for source in batch:
                    commands.setdefault(source, command)
                if batch:
                    opens_batch.add(batch[0])

    listed = subprocess.run(["git", "-C", root, "ls-files", "*.h", "*.cpp"], capture_output=True, text=True,
                            check=True).stdout.split()
    files = [os.path.realpath(os.path.join(root, p)) for p in listed if not p.startswith(SKIPPED_FOLDERS)]
    sources = [f for f in files if f.endswith(".cpp") and f in commands]
    unplaced = [f for f in files if f.endswith(".cpp") and f not in commands]

    # A header that a source includes first is checked by that source's own check; a source that opens
    # a batch was compiled alone by the build, and so was the header it includes first.
    opened_by = {}     # header -> a source that includes it first
    includer = {}      # header -> a source that includes it, itself or through other headers, for its flags
    pending = []
    for source in sources:
        flags, directory = commands[source]
        pending.append((source, source))
        first = first_include(source)
        header = resolve(first, flags, os.path.dirname(source)) if first else None
        if header:
            opened_by.setdefault(header, source)
    while pending:
        path, source = pending.pop()
        flags, _ = commands[source]
        with open(path, errors="replace") as handle:
            for include in PROJECT_INCLUDE.findall(handle.read()):
                header = resolve(include, flags, os.path.dirname(path))
                if header and header not in includer:
                    includer[header] = source
                    pending.append((header, source))

    jobs = []
    for source in sources:
        if source not in opens_batch:
            jobs.append((source, *commands[source], False))
    for header in (f for f in files if f.endswith(".h")):
        if header in opened_by:
            continue            # checked through the source that includes it first
        source = includer.get(header)
        if source is None:
            unplaced.append(header)
            continue
        jobs.append((header, *commands[source], True))

    root = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    cache = None if options.no_cache else Cache(options.cache, root)
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, status, errors in pool.map(lambda job: check(job, cache), jobs):
            if status != 0:
                failures += 1
                shown = "\n".join(errors.splitlines()[:12])
                print(f"FAILED: {os.path.relpath(path, root)} does not compile on its own:\n{shown}\n")
    if unplaced:
        names = ", ".join(os.path.relpath(p, root) for p in sorted(unplaced)[:10])
        print(f"check-self-contained: not compiled by these builds, so not checked: {len(unplaced)} files "
              f"({names}{' ...' if len(unplaced) > 10 else ''})")
    print(f"check-self-contained: {len(jobs) - failures} of {len(jobs)} checks passed "
          f"({len(sources)} sources, {len(files) - len(unplaced) - len(sources)} headers; "
          f"{len(opens_batch & set(sources))} sources compiled alone by the build)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
