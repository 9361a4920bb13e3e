#!/usr/bin/python3
"""The real Velocitor executable's command line: --help and --version print and end with 0, a
wrong option prints the usage on standard error and ends with 2, all without a display (no X
server, no Wayland compositor: a program that tried to open its window would fail or hang).

Usage: command_line_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Failure, run_main  # noqa: E402


def run(binary, artifacts):
    version = os.environ.get("VELOCITOR_VERSION", "")
    with tempfile.TemporaryDirectory(prefix="velocitor-cli-") as folder:
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        # Its own settings and data folders: an answer on the terminal touches none of them.
        env.update(XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_RUNTIME_DIR=folder, VELOCITOR_CONFIG=os.path.join(folder, "none.ini"))

        def velocitor(*arguments):
            try:
                return subprocess.run([binary, *arguments], env=env, cwd=folder,
                                      capture_output=True, text=True, timeout=20)
            except subprocess.TimeoutExpired:
                raise Failure(f"velocitor {' '.join(arguments)} did not end")

        usage = velocitor("--help")
        if usage.returncode != 0 or usage.stderr or not usage.stdout.startswith("Usage: "):
            raise Failure(f"--help: code {usage.returncode}, out {usage.stdout!r}, "
                          f"err {usage.stderr!r}")
        for word in ("/tray", "--hosts-file PATH", "--version"):
            if word not in usage.stdout:
                raise Failure(f"--help does not mention {word}:\n{usage.stdout}")

        cases = [
            (("--version",), 0, f"Velocitor {version}\n", ""),
            (("-h",), 0, usage.stdout, ""),
            (("/tray", "--help"), 0, usage.stdout, ""),
            (("--bogus",), 2, "", "velocitor: unknown option --bogus\n" + usage.stdout),
            (("-x", "/tray"), 2, "", "velocitor: unknown option -x\n" + usage.stdout),
            (("--hosts-file",), 2, "",
             "velocitor: option --hosts-file needs a path\n" + usage.stdout),
        ]
        for arguments, code, out, err in cases:
            result = velocitor(*arguments)
            if (result.returncode, result.stdout, result.stderr) != (code, out, err):
                raise Failure(f"velocitor {' '.join(arguments)}: code {result.returncode}, "
                              f"out {result.stdout!r}, err {result.stderr!r}")
        if os.listdir(folder):
            raise Failure(f"an answer on the terminal left {os.listdir(folder)}")


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
