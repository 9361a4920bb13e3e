#!/usr/bin/python3
"""systemd-analyze verify on the system units that keep the NSS module's index up to date (the
build tree's copies, whose service names the program built there): a path unit watching
/etc/hosts that starts the service, and a one-shot service running the index's rebuild program
with its cache folder.

Usage: index_units_test.py FOLDER_OF_THE_UNITS
"""

import configparser
import os
import subprocess
import sys


def read_unit(path):
    unit = configparser.ConfigParser(interpolation=None, strict=False)
    unit.optionxform = str
    unit.read(path)
    return unit


def main():
    folder = sys.argv[1]
    service = os.path.join(folder, "velocitor-hosts-index.service")
    path = os.path.join(folder, "velocitor-hosts-index.path")
    result = subprocess.run(["systemd-analyze", "verify", "--man=no", service, path],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or result.stdout or result.stderr:
        print(f"systemd-analyze verify: {result.returncode}\n{result.stdout}{result.stderr}",
              file=sys.stderr)
        return 1
    watch = read_unit(path)
    wanted = {"PathChanged": "/etc/hosts", "Unit": "velocitor-hosts-index.service"}
    got = {key: watch["Path"].get(key) for key in wanted}
    if got != wanted or watch["Install"].get("WantedBy") != "paths.target":
        print(f"the path unit: {dict(watch['Path'])} {dict(watch['Install'])}", file=sys.stderr)
        return 1
    run = read_unit(service)["Service"]
    program = run.get("ExecStart", "")
    if (run.get("Type") != "oneshot" or os.path.basename(program) != "velocitor-hosts-index"
            or not os.access(program, os.X_OK) or run.get("CacheDirectory") != "velocitor"):
        print(f"the service: {dict(run)}", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
