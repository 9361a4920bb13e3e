#!/usr/bin/python3
"""systemd-analyze verify on the verify service and timer (the build tree's copies, whose
service names the program built there), as user units; a timer that is daily, persistent and
spread by a random delay.

Usage: units_test.py FOLDER_OF_THE_UNITS
"""

import configparser
import os
import subprocess
import sys
import tempfile


def main():
    folder = sys.argv[1]
    service = os.path.join(folder, "velocitor-verify.service")
    timer = os.path.join(folder, "velocitor-verify.timer")
    with tempfile.TemporaryDirectory() as runtime:
        # A user manager's runtime folder of the test's own: no session is needed.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        result = subprocess.run(["systemd-analyze", "--user", "verify", "--man=no", service, timer],
                                env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or result.stdout or result.stderr:
        print(f"systemd-analyze verify: {result.returncode}\n{result.stdout}{result.stderr}",
              file=sys.stderr)
        return 1
    units = configparser.ConfigParser(interpolation=None)
    units.optionxform = str
    units.read(timer)
    wanted = {"OnCalendar": "daily", "Persistent": "true"}
    got = {key: units["Timer"].get(key) for key in wanted}
    if got != wanted or not units["Timer"].get("RandomizedDelaySec"):
        print(f"the timer: {dict(units['Timer'])}", file=sys.stderr)
        return 1
    units = configparser.ConfigParser(interpolation=None)
    units.read(service)
    if not units["Service"].get("ExecStart", "").endswith(" verify"):
        print(f"the service: {dict(units['Service'])}", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
