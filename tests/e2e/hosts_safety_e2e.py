#!/usr/bin/python3
"""The real Velocitor executable on an Xvfb display: what a killed or limited save leaves.

1. Under a file size limit (ulimit -f) the start-up must put a large database back from the
   copy of an unfinished verify-all run. The write fails: the program must tell it in a box
   and go on to its main window, not die of SIGXFSZ; the hosts file, the copy and the folder
   stay as they were.
2. Temporary files that a killed save left beside the hosts file and beside the copy are
   removed at the next start; other files that only look alike stay.

Usage: hosts_safety_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, MAIN_TITLE, TIMEOUT, Display, Failure, Session,  # noqa: E402
                         exit_program, hosts_file, hosts_lines, run_main, start_dnsmasq,
                         start_program, start_xvfb, title_pattern, unused_port, wait_for,
                         write_hosts)

LIMIT = 16 * 1024


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def window_of_running_program(display, program, title):
    """The visible window with this title; fails at once when the program has ended."""
    def probe():
        if program.poll() is not None:
            raise Failure(f"the program ended with code {program.returncode} "
                          f"({'signal %d' % -program.returncode if program.returncode < 0 else 'exit'})")
        return display.xdotool("search", "--onlyvisible", "--name", title_pattern(title))
    return wait_for(f'a window titled "{title}"', probe)[-1]


def size_limit_is_told(session, display, binary, port):
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        hosts = hosts_file(folder)
        windows = os.path.dirname(hosts)
        os.makedirs(windows)
        entries = [f"10.0.{i // 256}.{i % 256} host{i}.example" for i in range(3000)]
        with open(hosts, "wb") as f:
            f.write(crlf(HEADER))
        backup = os.path.join(windows, "hosts.verify-backup")
        with open(backup, "wb") as f:
            f.write(crlf(HEADER + entries))
        if os.path.getsize(backup) <= 2 * LIMIT:
            raise Failure("the copy is too small to pass the limit")
        before = (read(hosts), read(backup))

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))

        program = start_program(session, display, binary, folder, port, preexec_fn=limit)
        box = window_of_running_program(display, program, "Velocitor")
        if (read(hosts), read(backup)) != before:
            raise Failure("the hosts file or its copy changed")
        # hosts.lock: the running program's lock, which stays.
        left = sorted(set(os.listdir(windows))
                      - {"hosts", "hosts.verify-backup", "hosts.lock", "hosts.write-lock"})
        if left:
            raise Failure(f"files left beside the hosts file: {left}")
        display.close_with(box, "the box", "Return")
        main = window_of_running_program(display, program, MAIN_TITLE)
        exit_program(display, program, main)
        if (read(hosts), read(backup)) != before:
            raise Failure("the hosts file or its copy changed after the start")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def leftovers_are_removed(session, display, binary, port):
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        hosts = hosts_file(folder)
        windows = os.path.dirname(hosts)
        os.makedirs(windows)
        with open(hosts, "wb") as f:
            f.write(crlf(HEADER + ["1.2.3.4 kept.example"]))
        leftovers = [".hosts.a1B2c3", ".hosts.verify-backup.Zz9xY0"]
        # Names a save never makes, and a link (a save's temporary file is a regular file).
        alike = [".hosts.keep", ".hosts.a1B2c", ".hosts.a1B2c3d", "hosts.a1B2c3", ".hosts.a1-2c3",
                 ".other.a1B2c3"]
        for name in leftovers + alike:
            with open(os.path.join(windows, name), "wb") as f:
                f.write(b"partial")
        os.symlink("hosts", os.path.join(windows, ".hosts.LiNk00"))
        alike.append(".hosts.LiNk00")

        program = start_program(session, display, binary, folder, port)
        main = window_of_running_program(display, program, MAIN_TITLE)
        names = set(os.listdir(windows))
        if names & set(leftovers):
            raise Failure(f"left temporary files were not removed: {sorted(names & set(leftovers))}")
        if not set(alike) <= names:
            raise Failure(f"files that are no leftovers were removed: {sorted(set(alike) - names)}")
        exit_program(display, program, main)
        if read(hosts) != crlf(HEADER + ["1.2.3.4 kept.example"]):
            raise Failure("the hosts file changed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def ended_during_verify(session, binary, how):
    """A verify-all run cut short by a signal or a lost display: the hosts file must hold the
    whole database again, as after Return, never only the header lines."""
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    own = Session()
    try:
        display = Display(start_xvfb(own), None)
        entries = [f"10.0.0.{i} host{i}.example" for i in range(1, 31)]
        write_hosts(folder, HEADER + entries)
        hosts = hosts_file(folder)
        whole = set(HEADER + entries)
        # No server answers: every lookup waits its whole time-out, and keeps its address.
        program = start_program(own, display, binary, folder, unused_port(),
                                settings="DnsTimeoutMs=1500\n")
        main = window_of_running_program(display, program, MAIN_TITLE)
        display.keys(main, "alt+v")
        verify = window_of_running_program(display, program, "Velocitor Verify All")
        display.keys(verify, "alt+s")
        wait_for("the run to start", lambda: set(hosts_lines(hosts) or []) - {""} == set(HEADER))
        if how == "display lost":
            own.stop(own.processes[0])
        else:
            program.send_signal(getattr(signal, how))
        try:
            program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{how}: the program did not end")
        lines = set(hosts_lines(hosts) or []) - {""}
        if lines != whole:
            raise Failure(f"{how}: the hosts file holds {len(lines)} of {len(whole)} lines")
        if os.path.exists(os.path.join(os.path.dirname(hosts), "hosts.verify-backup")):
            raise Failure(f"{how}: the copy of the database was left behind")
    finally:
        own.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-dns-")
    try:
        display = Display(start_xvfb(session), artifacts)
        port = start_dnsmasq(session, folder, {"unused.test": "192.0.2.1"})
        size_limit_is_told(session, display, binary, port)
        leftovers_are_removed(session, display, binary, port)
        for how in ("SIGTERM", "SIGHUP", "display lost"):
            ended_during_verify(session, binary, how)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
