#!/usr/bin/python3
"""The machine's /etc/hosts is no test's to change: every test names a hosts file of its own or
runs in a mount namespace with an overlay over /etc. This guard holds every test to that.

  record STATE      (before the tests) notes what /etc/hosts is: the link and the file it
                    leads to, their inode, owner, mode, size, times, and a digest of the text
  compare STATE     (after them) fails, saying what changed, when /etc/hosts is not that
                    (both take another file after STATE: the guard's own test)
  check CTEST DIR   fails, naming them, when tests of the build tree DIR do not require the
                    guard (FIXTURE), so that no test can leave it out

It only reads /etc/hosts, and keeps no copy of its text.
"""

import hashlib
import json
import os
import subprocess
import sys

HOSTS = "/etc/hosts"
FIXTURE = "velocitor_etc_hosts"
FIELDS = ["st_dev", "st_ino", "st_mode", "st_uid", "st_gid", "st_size", "st_mtime_ns",
          "st_ctime_ns"]


def describe(path):
    """What path is now: the entry itself (a link or not) and what it leads to."""
    state = {}
    for name, look in (("entry", os.lstat), ("file", os.stat)):
        try:
            info = look(path)
        except FileNotFoundError:
            state[name] = "missing"
            continue
        state[name] = {field: getattr(info, field) for field in FIELDS}
    if state["entry"] != "missing" and os.path.islink(path):
        state["link"] = os.readlink(path)
    if state["file"] != "missing":
        try:
            with open(path, "rb") as hosts:
                state["sha256"] = hashlib.sha256(hosts.read()).hexdigest()
        except OSError as error:
            state["sha256"] = "unreadable: " + error.strerror
    return state


def record(state_file, hosts):
    with open(state_file, "w", encoding="utf-8") as out:
        json.dump(describe(hosts), out, sort_keys=True)
    return 0


def compare(state_file, hosts):
    try:
        with open(state_file, encoding="utf-8") as saved:
            before = json.load(saved)
    except FileNotFoundError:
        print(f"{state_file} is missing: the guard's first test did not run", file=sys.stderr)
        return 1
    now = describe(hosts)
    if now == before:
        return 0
    print(f"A test changed {hosts}:", file=sys.stderr)
    for key in sorted(set(before) | set(now)):
        if before.get(key) != now.get(key):
            print(f"  {key}: {before.get(key)} before the tests, {now.get(key)} after them",
                  file=sys.stderr)
    return 1


def check(ctest, build_dir):
    listing = subprocess.run([ctest, "--test-dir", build_dir, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    unguarded = []
    tests = json.loads(listing)["tests"]
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if FIXTURE in properties.get("FIXTURES_SETUP", []) + properties.get(
                "FIXTURES_CLEANUP", []):
            continue
        if FIXTURE not in properties.get("FIXTURES_REQUIRED", []):
            unguarded.append(test["name"])
    if unguarded:
        print(f"These tests do not require the fixture {FIXTURE} (tests/CMakeLists.txt says "
              "how):\n  " + "\n  ".join(unguarded), file=sys.stderr)
        return 1
    print(f"{len(tests)} tests, each guarded")
    return 0


def main(argv):
    if len(argv) in (3, 4) and argv[1] == "record":
        return record(argv[2], argv[3] if len(argv) == 4 else HOSTS)
    if len(argv) in (3, 4) and argv[1] == "compare":
        return compare(argv[2], argv[3] if len(argv) == 4 else HOSTS)
    if len(argv) == 4 and argv[1] == "check":
        return check(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
