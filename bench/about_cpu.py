#!/usr/bin/python3
"""CPU use of the About box while its strip scrolls, against the same process idle with the
main window only: 10 s each, on an Xvfb display.

Usage: bench/about_cpu.py [VELOCITOR_BINARY] [SECONDS]
(default build/default/src/velocitor, 10 s). Prints the share of one core for both.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from e2e_support import (HEADER, MAIN_TITLE, Display, Session, start_program,  # noqa: E402
                         start_xvfb, unused_port, write_hosts)

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def share_of_core(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def pixels(path):
    return subprocess.run(["convert", path, "rgb:-"], capture_output=True, check=True,
                          timeout=20).stdout


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(ROOT, "build", "default", "src", "velocitor"))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-bench-")
    try:
        display = Display(start_xvfb(session), folder)
        write_hosts(folder, HEADER)
        program = start_program(session, display, binary, folder, unused_port())
        main_window = display.find_window(MAIN_TITLE)
        time.sleep(1)  # let start-up settle
        idle = share_of_core(program.pid, seconds)

        display.keys(main_window, "alt+a")
        about = display.find_window("Velocitor 4.22")
        time.sleep(1)
        scrolling = share_of_core(program.pid, seconds)
        first = display.screenshot("first.png", about)
        time.sleep(0.5)
        if pixels(first) == pixels(display.screenshot("second.png", about)):
            raise SystemExit("the About box did not scroll: no figure")
        print(f"main window idle:       {100 * idle:5.2f} % of one core over {seconds:g} s")
        print(f"About box scrolling:    {100 * scrolling:5.2f} % of one core over {seconds:g} s")
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
