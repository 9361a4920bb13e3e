#!/usr/bin/python3
"""The real Velocitor executable while a Go waits for a DNS server that never answers.

The window must go on answering while the lookup waits: read over the accessibility bus during
the wait, Go and the text box show disabled (the program handled the request in the middle of
the lookup, so the lookup yielded to the windows). When the lookup has timed out, the name is
stored with 0.0.0.0 and Go is enabled again.

Usage: busy_lookup_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import socket
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from accessibility import Accessibility, start_bus  # noqa: E402
from e2e_support import (HEADER, MAIN_TITLE, Display, Failure, Session, exit_program,  # noqa: E402
                         hosts_file, hosts_lines, run_main, start_program, start_xvfb, wait_for,
                         write_hosts)

APP = "Velocitor"
NAME = "slow.velocitor.test"
LOOKUP_SECONDS = 6


def enabled(access, role, name):
    """Whether the control shows enabled, or None when the program gave no answer."""
    try:
        nodes = access.nodes(access.window(APP, MAIN_TITLE), role, name)
        if len(nodes) != 1:
            return None
        return nodes[0].get_state_set().contains(access.atspi.StateType.ENABLED)
    except Exception:  # a call the program did not answer in time
        return None


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-busy-")
    # A DNS server that takes every query and never answers.
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind(("127.0.0.1", 0))
    try:
        display = Display(start_xvfb(session), artifacts)
        start_bus(session, display.env)
        write_hosts(folder, HEADER)
        hosts = hosts_file(folder)
        program = start_program(session, display, binary, folder, silent.getsockname()[1],
                                settings=f"[Resolver]\nDnsTimeoutMs={LOOKUP_SECONDS * 1000}\n")
        main = display.find_window(MAIN_TITLE)
        access = Accessibility(display.env)
        wait_for("Go enabled", lambda: enabled(access, "push button", "Go") is True)

        display.type(main, NAME)
        display.keys(main, "Return")
        pressed = time.monotonic()
        seen = None
        while time.monotonic() - pressed < LOOKUP_SECONDS - 1:
            go = enabled(access, "push button", "Go")
            box = enabled(access, "text", "Server")
            if go is False and box is False:
                seen = time.monotonic() - pressed
                break
            time.sleep(0.1)
        if seen is None:
            display.screenshot("busy-lookup-unanswered.png", main)
            raise Failure("while the lookup waited the window never answered with Go and the "
                          "text box disabled")
        if hosts_lines(hosts) != HEADER + [""]:
            raise Failure(f"the hosts file changed before the lookup ended: {hosts_lines(hosts)}")
        display.screenshot("busy-lookup.png", main)
        print(f"Go and the text box read disabled {seen:.2f} s into the lookup")

        try:
            wait_for("the name stored with the failure address",
                     # The list is kept sorted: 0.0.0.0 comes before the localhost line.
                     lambda: hosts_lines(hosts) == HEADER[:2] + [f"0.0.0.0 {NAME}"] +
                     HEADER[2:] + [""],
                     timeout=LOOKUP_SECONDS + 20)
        except Failure:
            display.screenshot("busy-lookup-after.png")
            raise Failure(f"after the lookup the hosts file holds {hosts_lines(hosts)}")
        wait_for("Go enabled again", lambda: enabled(access, "push button", "Go") is True)
        exit_program(display, program, main)
    finally:
        silent.close()
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
