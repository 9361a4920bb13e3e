#!/usr/bin/python3
"""One Velocitor per hosts file, with real second processes on an Xvfb display.

1. A second start while the first runs behind its notification-area icon (trayer), from
   another session (its own runtime and temporary folders): the second ends at once with
   code 0, and the first shows its main window, the icon gone.
2. The first is killed with SIGKILL: its lock is stale, and the next start runs normally.
3. The running one is stopped (SIGSTOP), so it cannot answer: a second start says that
   Velocitor is already running for that hosts file, and ends; the first goes on after
   SIGCONT.
4. The running one is in the middle of Verify All (the hosts file holds the header lines, the
   full list is in its copy) and stopped; a start from another session must not run beside
   it, and above all must not take the copy for a crash's leftover and put it back. The run
   then ends with the whole list written back.
5. The hosts file's folder cannot be written (mounted read-only, as /etc is for a user), so no
   lock file can be made beside it: the per-user lock holds instead, and a second start from
   another session still hands over.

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
from e2e_support import (HEADER, PROGRAM_TITLES, Failure, Session, check_stays,  # noqa: E402
                         exit_program, hosts_file, hosts_lines, run_main, start_dnsmasq,
                         start_program, start_xvfb, wait_for, write_hosts)
from tray_e2e import Display  # noqa: E402

# Enough entries for a verify-all run of some seconds (one entry per 250 ms tick).
ENTRIES = [f"192.0.2.{i} site{i}.test" for i in range(10, 50)]


def program_windows(display, program):
    return display.xdotool("search", "--all", "--onlyvisible", "--pid", str(program.pid), "--name",
                           PROGRAM_TITLES)


def ended(program, timeout=10):
    try:
        return program.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the second start did not end")


# Runs the program ($2) with the folder $1 mounted read-only, in a mount namespace of its own;
# the program keeps the pid.
READ_ONLY = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2"'


def read_only_folder(session, display, binary, port):
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-ro-")
    try:
        write_hosts(folder, HEADER + ENTRIES)
        windows = os.path.dirname(hosts_file(folder))

        def start(runtime=None):
            return start_program(session, display, "unshare", folder, port, "-m", "sh", "-c",
                                 READ_ONLY, "sh", windows, binary, runtime=runtime)

        first = start()
        main = wait_for("the main window on a read-only folder",
                        lambda: program_windows(display, first))[-1]
        check_stays("the start on a read-only folder ended", lambda: first.poll() is None)
        second = start(os.path.join(folder, "another-session"))
        if ended(second) != 0:
            raise Failure(f"the second start on a read-only folder ended with code "
                          f"{second.returncode}")
        if os.path.exists(hosts_file(folder) + ".lock"):
            raise Failure("a lock file was made in the read-only folder")
        exit_program(display, first, main)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        write_hosts(folder, HEADER + ENTRIES)
        port = start_dnsmasq(session, folder,
                             {name: address for address, name in map(str.split, ENTRIES)})
        elsewhere = os.path.join(folder, "another-session")

        # 1. The first runs in the tray; a second start brings its main window back.
        trayer = session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                "pixel", "--width", "200", "--heighttype", "pixel", "--height",
                                "30"], env=display.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        panel = wait_for("the trayer panel", display.tray_panel)
        wait_for("trayer to take the tray selection", display.tray_selection_owned)
        first = start_program(session, display, binary, folder, port, "/tray")
        wait_for("the first start's icon", lambda: display.tray_icons(panel))
        second = start_program(session, display, binary, folder, port, runtime=elsewhere)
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

        # 4. A start from another session during Verify All.
        backup = hosts_file(folder) + ".verify-backup"
        display.keys(main, "alt+v")
        verify = display.find_window("Velocitor Verify All")
        display.keys(verify, "alt+s")
        wait_for("the run's copy of the list", lambda: os.path.exists(backup))
        os.kill(third.pid, signal.SIGSTOP)
        try:
            during = (hosts_lines(hosts_file(folder)), hosts_lines(backup))
            if during[1] != HEADER + ENTRIES + [""]:
                raise Failure("the run's copy does not hold the list: " + repr(during[1]))
            fifth = start_program(session, display, binary, folder, port, runtime=elsewhere)
            box = wait_for("the start from another session to show a box or end",
                           lambda: fifth.poll() is not None or program_windows(display, fifth))
            if (hosts_lines(hosts_file(folder)), hosts_lines(backup)) != during:
                raise Failure("the start from another session put the run's copy back")
            if fifth.poll() is None:
                display.screenshot("single-instance-3-during-verify.png")
                display.keys(box[-1], "Return")
            if ended(fifth) == 0:
                raise Failure("the start that could not reach the running one ended with 0")
        finally:
            os.kill(third.pid, signal.SIGCONT)
        done = display.find_window("Success!")
        display.close_with(done, "the run's last box", "Return")
        display.close_with(verify, "the verify window", "alt+r")
        if hosts_lines(hosts_file(folder)) != HEADER + ENTRIES + [""] or os.path.exists(backup):
            raise Failure("the run did not end with the whole list: "
                          + repr(hosts_lines(hosts_file(folder))))
        main = wait_for("the main window after the run", display.main_window)
        exit_program(display, third, main)
        session.stop(trayer)

        # 5. A hosts file in a folder that cannot be written.
        read_only_folder(session, display, binary, port)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
