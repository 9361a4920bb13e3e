#!/usr/bin/python3
"""The real Velocitor executable at its start, on an Xvfb display.

1. SIGTERM or SIGHUP while a start-up box is up: "Create New Database?" (no hosts file) and
   the box that the hosts file cannot be read (a FIFO as the hosts file). The program must
   end at once, as nobody answered: no hosts file made, the FIFO left as it is, no main
   window, and its hand-over socket gone.
2. A hosts file on a drive that does not exist (HostsFile=Q:\\hosts, or WindowsDir=Q:\\x):
   each start, from a folder of its own, says so in a box and ends with code 1, and leaves
   no file (a lock, say) in the folder it was started from.

Usage: start_up_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import hashlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (MAIN_TITLE, TIMEOUT, Display, Failure, Session, hosts_file,  # noqa: E402
                         run_main, start_program, start_xvfb, title_pattern, unused_port, wait_for)


def visible(display, program, title):
    return display.xdotool("search", "--onlyvisible", "--pid", str(program.pid), "--name",
                           title_pattern(title))


def box_of_running_program(display, program, title):
    """The program's visible window with this title (a pattern); fails at once when the
    program ended."""
    def probe():
        if program.poll() is not None:
            raise Failure(f"the program ended with code {program.returncode} before its box")
        return visible(display, program, title)
    return wait_for(f'a box titled "{title}"', probe)[-1]


def hand_over_socket(hosts):
    """Where the program that holds hosts listens for later starts: a per-user folder, the
    name keyed by the hosts file and its folder's device and inode."""
    uid = os.getuid()
    login = f"/run/user/{uid}"
    info = os.lstat(login) if os.path.isdir(login) else None
    ours = info is not None and info.st_uid == uid and info.st_mode & 0o077 == 0
    folder = login if ours else f"/tmp/velocitor-{uid}"
    real = os.path.realpath(hosts)
    parent = os.stat(os.path.dirname(real))
    key = f"{real}\n{parent.st_dev}:{parent.st_ino}"
    return os.path.join(folder, "velocitor-" + hashlib.sha256(key.encode()).hexdigest()[:20] +
                        ".socket")


def signal_at_box(session, display, binary, how, fifo):
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        hosts = hosts_file(folder)
        os.makedirs(os.path.dirname(hosts))
        if fifo:
            os.mkfifo(hosts)
        program = start_program(session, display, binary, folder, unused_port())
        title = "Velocitor" if fifo else "Create New Database?"
        box_of_running_program(display, program, title)
        socket = hand_over_socket(hosts)
        if not os.path.exists(socket):
            raise Failure(f"no hand-over socket at {socket}")
        program.send_signal(how)
        try:
            code = program.wait(TIMEOUT / 2)
        except subprocess.TimeoutExpired:
            shown = "the main window is up" if visible(display, program, MAIN_TITLE) else ""
            raise Failure(f"{how.name} at the box {title!r}: the program did not end {shown}")
        if code != 0:
            raise Failure(f"{how.name} at the box {title!r}: the program ended with code {code}")
        if fifo:
            if not stat.S_ISFIFO(os.lstat(hosts).st_mode):
                raise Failure(f"{how.name}: the FIFO was replaced")
        elif os.path.lexists(hosts):
            raise Failure(f"{how.name}: a hosts file was made though nobody said Yes")
        # The program's lock and the writers' lock stay, as they should.
        left = sorted(set(os.listdir(os.path.dirname(hosts)))
                      - {"hosts", "hosts.lock", "hosts.write-lock"})
        if left:
            raise Failure(f"{how.name}: files left beside the hosts file: {left}")
        if os.path.exists(socket):
            raise Failure(f"{how.name}: the hand-over socket was left")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def missing_drive(session, display, binary):
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        for name, settings in (("hosts-file", "[Paths]\nHostsFile=Q:\\hosts\n"),
                               ("windows-dir", "[Paths]\nWindowsDir=Q:\\x\n")):
            started = os.path.join(folder, "started-" + name)
            os.makedirs(started)
            program = start_program(session, display, binary, os.path.join(folder, name),
                                    unused_port(), settings=settings, cwd=started)
            window = box_of_running_program(display, program, ".+")
            if os.listdir(started):
                raise Failure(f"{name}: files made in the folder the program was started from: "
                              f"{os.listdir(started)}")
            title = display.run("xdotool", "getwindowname", window).strip()
            if title != "Velocitor":
                raise Failure(f'{name}: the first window is "{title}", not the box')
            display.keys(window, "Return")
            try:
                code = program.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                raise Failure(f"{name}: the program went on after the box")
            if code != 1:
                raise Failure(f"{name}: the program ended with code {code}, not 1")
            if os.listdir(started):
                raise Failure(f"{name}: files left in the folder the program was started from: "
                              f"{os.listdir(started)}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(binary, artifacts):
    session = Session()
    try:
        display = Display(start_xvfb(session), artifacts)
        for how in (signal.SIGTERM, signal.SIGHUP):
            for fifo in (False, True):
                signal_at_box(session, display, binary, how, fifo)
        missing_drive(session, display, binary)
    finally:
        session.stop_all()


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
