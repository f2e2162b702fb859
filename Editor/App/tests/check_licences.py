#!/usr/bin/env python3
"""The licences page names every library the programs link.

    check_licences.py LICENSES_HTML FILE...

FILE... are the installed programs and shared libraries. Every library their NEEDED entries (readelf -d)
name that is not one of them must be named by a row of the page (its data-libraries attribute, names
without ".so" and version). Each name a row gives must also be
linked, or be one the page says is loaded at run time, so the page claims nothing the programs lack.
"""

import os
import re
import subprocess
import sys

# Opened at run time rather than linked: libcurl by the network request patch, x264 by libavcodec.
LOADED_AT_RUN_TIME = {"libcurl", "libx264"}


def needed(path):
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def stem(soname):
    return soname.split(".so")[0]


def main():
    page, files = sys.argv[1], sys.argv[2:]
    ours = {os.path.basename(path) for path in files}
    linked = {}
    for path in files:
        for soname in needed(path):
            if soname not in ours:
                linked.setdefault(stem(soname), os.path.basename(path))
    with open(page) as text:
        rows = re.findall(r'<tr data-libraries="([^"]*)"', text.read())
    listed = {name for row in rows for name in row.split()}
    failures = [f"{name} (linked by {by}) is not on the licences page" for name, by in sorted(linked.items())
                if name not in listed]
    failures += [f"{name} is on the licences page but nothing links it" for name in sorted(listed)
                 if name not in linked and name not in LOADED_AT_RUN_TIME]
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(linked)} linked libraries checked against {len(listed)} names on the page")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
