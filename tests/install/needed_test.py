#!/usr/bin/python3
"""The executable needs neither libcurl nor GIO, directly (NEEDED) or through another library
(ldd): both come with the plugins, which do need them.

Usage: needed_test.py EXECUTABLE FTP_PLUGIN SHELL_PLUGIN
"""

import re
import subprocess
import sys

FORBIDDEN = re.compile(r"^(libcurl|libgio)")


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def loaded(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def main():
    executable, ftp_plugin, shell_plugin = sys.argv[1:4]
    failures = []
    direct = needed(executable)
    if not direct:
        failures.append(f"readelf found no NEEDED entries in {executable}")
    for name in direct:
        if FORBIDDEN.match(name):
            failures.append(f"{executable} has NEEDED {name}")
    for name in loaded(executable):
        if FORBIDDEN.match(name):
            failures.append(f"{executable} loads {name} at start (ldd)")
    # The plugins are what brings them: a check that passes only because nothing links them
    # proves nothing.
    for plugin, library in ((ftp_plugin, "libcurl"), (shell_plugin, "libgio")):
        if not any(name.startswith(library) for name in needed(plugin)):
            failures.append(f"{plugin} does not need {library}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
