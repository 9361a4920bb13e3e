#!/usr/bin/python3
"""The executable needs none of the forbidden libraries, directly (NEEDED) or through another
library (ldd). A plugin that must bring one of them (PLUGIN=LIBRARY) is checked to need it, and
a library the executable must load (--expect) to be seen: a check that passes only because
nothing links the library, or because ldd said nothing, proves nothing.

Usage: needed_test.py EXECUTABLE --forbid PREFIX... [--plugin PATH=PREFIX...] [--expect PREFIX...]
"""

import argparse
import re
import subprocess
import sys


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def loaded(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("executable")
    parser.add_argument("--forbid", action="append", required=True)
    parser.add_argument("--plugin", action="append", default=[])
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args()
    forbidden = tuple(args.forbid)
    failures = []
    direct = needed(args.executable)
    if not direct:
        failures.append(f"readelf found no NEEDED entries in {args.executable}")
    for name in direct:
        if name.startswith(forbidden):
            failures.append(f"{args.executable} has NEEDED {name}")
    at_start = loaded(args.executable)
    for name in at_start:
        if name.startswith(forbidden):
            failures.append(f"{args.executable} loads {name} at start (ldd)")
    for library in args.expect:
        if not any(name.startswith(library) for name in at_start):
            failures.append(f"ldd does not list {library} for {args.executable}")
    for entry in args.plugin:
        plugin, library = entry.split("=", 1)
        if not any(name.startswith(library) for name in needed(plugin)):
            failures.append(f"{plugin} does not need {library}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
