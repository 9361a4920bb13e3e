#!/usr/bin/python3
"""The guard of /etc/hosts, on files of the test's own: it passes a file left alone and fails
one changed in any way a test could change it; and its check names a test that does not
require it."""

import json
import os
import subprocess
import sys
import tempfile

GUARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "etc_hosts_guard.py")
TEXT = b"127.0.0.1\tlocalhost\n::1 localhost ip6-localhost\n"


def guard(*args):
    return subprocess.run([sys.executable, GUARD, *args], capture_output=True, text=True)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def rewrite_in_place(path):
    write(path, TEXT.replace(b"127", b"172"))  # the same size


def replace_by_rename(path):
    write(path + ".new", TEXT)
    os.rename(path + ".new", path)  # the same text, another inode


def make_a_link(path):
    write(path + ".real", TEXT)
    os.remove(path)
    os.symlink(path + ".real", path)


CHANGES = {
    "the text, in place": rewrite_in_place,
    "a rename over it": replace_by_rename,
    "its mode": lambda path: os.chmod(path, 0o600),
    "a line added": lambda path: open(path, "ab").write(b"10.0.0.1 a.test\n"),
    "removed": os.remove,
    "a link in its place": make_a_link,
}


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        state = os.path.join(folder, "state.json")
        for what, change in [("nothing", None)] + list(CHANGES.items()):
            hosts = os.path.join(folder, "hosts")
            for leftover in (hosts, hosts + ".real"):
                if os.path.lexists(leftover):
                    os.remove(leftover)
            write(hosts, TEXT)
            os.chmod(hosts, 0o644)
            if guard("record", state, hosts).returncode != 0:
                failures.append(f"{what}: the guard could not record the file")
                continue
            # Read, as a test may read it: that changes nothing.
            with open(hosts, "rb") as reader:
                reader.read()
            if change:
                change(hosts)
            result = guard("compare", state, hosts)
            if (result.returncode == 0) != (change is None):
                failures.append(f"{what}: the guard answered {result.returncode}: "
                                f"{result.stderr.strip()}")

        # The check, over a test list with one test that leaves the fixture out.
        ctest = os.path.join(folder, "ctest")
        tests = {"tests": [
            {"name": "guard.EtcHostsNoted",
             "properties": [{"name": "FIXTURES_SETUP", "value": ["velocitor_etc_hosts"]}]},
            {"name": "a.Guarded",
             "properties": [{"name": "FIXTURES_REQUIRED", "value": ["velocitor_etc_hosts"]}]},
            {"name": "a.Forgotten", "properties": [{"name": "TIMEOUT", "value": 60}]},
        ]}
        with open(ctest, "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\ncat <<'END'\n" + json.dumps(tests) + "\nEND\n")
        os.chmod(ctest, 0o755)
        result = guard("check", ctest, folder)
        if result.returncode == 0 or "a.Forgotten" not in result.stderr or \
                "a.Guarded" in result.stderr:
            failures.append(f"the check answered {result.returncode}: {result.stderr.strip()}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
