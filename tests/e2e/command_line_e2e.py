#!/usr/bin/python3
"""The installed program's command line, all without a display (no X server, no Wayland
compositor): --help and --version print and end with 0; a wrong option or a word that is not a
command says so in one line on standard error and ends with 2, opening no window; the window's
start, without a display, says that there is none and ends with 1 (not an abort). The program
itself (bin/velocitor) loads no Qt library.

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

        for word in ("/etc/hosts", "HostsFile", "WindowsDir"):
            if word not in usage.stdout:
                raise Failure(f"--help does not say which hosts file is used:\n{usage.stdout}")

        hint = "; see 'velocitor --help'\n"
        no_display = ("velocitor: no display was found: the window needs an X11 or Wayland "
                      "display (DISPLAY or WAYLAND_DISPLAY); the commands need none (see "
                      "'velocitor --help')\n")
        cases = [
            (("--version",), 0, f"Velocitor {version}\n", ""),
            (("-h",), 0, usage.stdout, ""),
            (("/tray", "--help"), 0, usage.stdout, ""),
            (("--bogus",), 2, "", "velocitor: unknown option --bogus" + hint),
            (("-x", "/tray"), 2, "", "velocitor: unknown option -x" + hint),
            (("--hosts-file",), 2, "", "velocitor: option --hosts-file needs a path" + hint),
            (("lsit",), 2, "", "velocitor: 'lsit' is not a command" + hint),
            (("help",), 2, "", "velocitor: 'help' is not a command" + hint),
            ((), 1, "", no_display),
            (("/tray",), 1, "", no_display),
            (("--hosts-file", os.path.join(folder, "hosts")), 1, "", no_display),
        ]
        for arguments, code, out, err in cases:
            result = velocitor(*arguments)
            if (result.returncode, result.stdout, result.stderr) != (code, out, err):
                raise Failure(f"velocitor {' '.join(arguments)}: code {result.returncode}, "
                              f"out {result.stdout!r}, err {result.stderr!r}")
        if os.listdir(folder):
            raise Failure(f"an answer on the terminal left {os.listdir(folder)}")

        libraries = subprocess.run(["ldd", binary], capture_output=True, text=True,
                                   timeout=20).stdout.split()
        if not any(n.startswith("libcares") for n in libraries):
            raise Failure(f"ldd does not list c-ares for {binary}: {libraries}")
        qt = [n for n in libraries if n.startswith("libQt")]
        if qt:
            raise Failure(f"{binary} loads {qt}")


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
