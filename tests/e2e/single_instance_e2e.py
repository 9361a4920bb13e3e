#!/usr/bin/python3
"""One Velocitor per hosts file, with real second processes on an Xvfb display.

1. A second start while the first runs behind its notification-area icon (trayer): the
   second ends at once with code 0, and the first shows its main window, the icon gone.
2. The first is killed with SIGKILL: its lock is stale, and the next start runs normally.
3. The running one is stopped (SIGSTOP), so it cannot answer: a second start says that
   Velocitor is already running for that hosts file, and ends; the first goes on after
   SIGCONT.

Usage: single_instance_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, Failure, Session, check_stays, exit_program,  # noqa: E402
                         hosts_file, hosts_lines, run_main, start_program, start_xvfb,
                         unused_port, wait_for, write_hosts)
from tray_e2e import Display  # noqa: E402

ENTRIES = ["192.0.2.7 kept.test"]


def program_windows(display, program):
    return display.xdotool("search", "--all", "--onlyvisible", "--pid", str(program.pid), "--name",
                           "^Velocitor$")


def ended(program, timeout=10):
    try:
        return program.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the second start did not end")


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        write_hosts(folder, HEADER + ENTRIES)
        port = unused_port()

        # 1. The first runs in the tray; a second start brings its main window back.
        trayer = session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                "pixel", "--width", "200", "--heighttype", "pixel", "--height",
                                "30"], env=display.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        panel = wait_for("the trayer panel", display.tray_panel)
        wait_for("trayer to take the tray selection", display.tray_selection_owned)
        first = start_program(session, display, binary, folder, port, "/tray")
        wait_for("the first start's icon", lambda: display.tray_icons(panel))
        second = start_program(session, display, binary, folder, port)
        if ended(second) != 0:
            raise Failure(f"the second start ended with code {second.returncode}")
        main = wait_for("the first start's main window", display.main_window)
        if not program_windows(display, first):
            raise Failure("the main window shown is not the first start's")
        wait_for("the icon to go", lambda: not display.tray_icons(panel))
        display.screenshot("single-instance-1-handed-over.png")

        # 2. Killed: the lock it leaves is taken over by the next start.
        first.kill()
        first.wait()
        third = start_program(session, display, binary, folder, port)
        main = wait_for("the main window after the kill",
                        lambda: program_windows(display, third))[-1]
        check_stays("the start after the kill ended", lambda: third.poll() is None)

        # 3. Frozen: it holds the lock but cannot answer.
        os.kill(third.pid, signal.SIGSTOP)
        try:
            fourth = start_program(session, display, binary, folder, port)
            box = wait_for("the second start's box", lambda: program_windows(display, fourth))[-1]
            display.screenshot("single-instance-2-already-running.png")
            display.keys(box, "Return")
            if ended(fourth) == 0:
                raise Failure("the start that could not reach the running one ended with 0")
        finally:
            os.kill(third.pid, signal.SIGCONT)
        if hosts_lines(hosts_file(folder)) != HEADER + ENTRIES + [""]:
            raise Failure("the hosts file changed: " + repr(hosts_lines(hosts_file(folder))))
        exit_program(display, third, main)
        session.stop(trayer)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
