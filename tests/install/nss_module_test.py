#!/usr/bin/python3
"""The NSS module links libc alone (readelf -d: libc.so.6 its one NEEDED entry, besides the
sanitizers' runtimes in a sanitizer build), every symbol it needs is one of libc's, and it shows
the six hosts entry points and nothing else.

Usage: nss_module_test.py MODULE [--also-needed PREFIX...]
"""

import argparse
import re
import subprocess
import sys

ENTRY_POINTS = {f"_nss_velocitor_{name}" for name in (
    "gethostbyname4_r", "gethostbyname3_r", "gethostbyname2_r", "gethostbyname_r",
    "gethostbyaddr2_r", "gethostbyaddr_r")}


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, check=True,
                          timeout=60).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("module")
    parser.add_argument("--also-needed", action="append", default=[])
    options = parser.parse_args()
    failures = []
    dynamic = run("readelf", "-d", options.module)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    others = [n for n in needed if n != "libc.so.6" and not n.startswith(tuple(options.also_needed))]
    if "libc.so.6" not in needed or others:
        failures.append(f"NEEDED {needed}: libc.so.6 alone")
    if "Library soname: [libnss_velocitor.so.2]" not in dynamic:
        failures.append("its SONAME is not libnss_velocitor.so.2")
    symbols = run("nm", "-D", options.module).splitlines()
    defined = {line.split()[-1] for line in symbols if re.match(r"^[0-9a-f]+ [TDBRW] ", line)}
    undefined = [line.split()[-1] for line in symbols if re.match(r"^\s+U ", line)]
    if not options.also_needed and defined != ENTRY_POINTS:
        failures.append(f"it shows {sorted(defined)}, not the entry points alone")
    if not ENTRY_POINTS <= defined:
        failures.append(f"entry points missing: {sorted(ENTRY_POINTS - defined)}")
    foreign = [s for s in undefined if "@GLIBC_" not in s]
    if not options.also_needed and (foreign or not undefined):
        failures.append(f"it needs symbols that are not libc's: {foreign}")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures:
        print("passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
