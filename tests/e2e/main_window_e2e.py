#!/usr/bin/python3
"""The real Velocitor executable on an Xvfb display, driven with xdotool.

First start on an empty drive folder (answers "Create New Database?" with Yes), adds a name
that a loopback dnsmasq resolves, checks the hosts file, runs Go with an empty name (the
"Error!" box), saves a screenshot of the main window and leaves through Exit.

Usage: main_window_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import sys
import tempfile

# The shared module sits next to this script; ctest runs it from the build folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, Display, Failure, Session, exit_program, hosts_file,  # noqa: E402
                         hosts_lines, run_main, start_dnsmasq, start_program, start_xvfb,
                         wait_for)

NAME = "e2e.velocitor.test"
ADDRESS = "192.0.2.45"


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        port = start_dnsmasq(session, folder, {NAME: ADDRESS})
        program = start_program(session, display, binary, folder, port)
        hosts = hosts_file(folder)

        # First start: no hosts file yet.
        prompt = display.find_window("Create New Database?")
        display.keys(prompt, "Return")  # Yes is the default button
        main = display.find_window("Velocitor")
        wait_for("the new hosts file", lambda: hosts_lines(hosts) == HEADER + [""])

        display.type(main, NAME)
        display.keys(main, "Return")
        wait_for(f'"{ADDRESS} {NAME}" in the hosts file',
                 lambda: hosts_lines(hosts) == HEADER + [f"{ADDRESS} {NAME}", ""])

        display.screenshot("main-window.png", main)

        # The text box was emptied by the add: Go now has no name.
        display.keys(main, "Return")
        error = display.find_window("Error!")
        display.keys(error, "Return")
        wait_for('the "Error!" box to close', lambda: display.gone(error))

        exit_program(display, program, main)
        if hosts_lines(hosts) != HEADER + [f"{ADDRESS} {NAME}", ""]:
            raise Failure("the hosts file changed after the add: " + repr(hosts_lines(hosts)))
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
