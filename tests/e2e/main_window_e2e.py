#!/usr/bin/python3
"""The real Velocitor executable on an Xvfb display, driven with xdotool.

First start on an empty drive folder (answers "Create New Database?" with Yes), adds a name
that a loopback dnsmasq resolves, checks the hosts file, runs Go with an empty name (the
"Error!" box), saves a screenshot of the main window and leaves through Exit. A name whose
address sorts before the localhost line ("104.x") is listed in the site list and deleted from
there, added again, and deleted from the main window: the hosts file loses exactly its line.

Usage: main_window_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import sys
import tempfile

# The shared module sits next to this script; ctest runs it from the build folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, MAIN_TITLE, Display, Failure, Session, exit_program,  # noqa: E402
                         hosts_file, hosts_lines, let_step_end, run_main, start_dnsmasq,
                         start_program, start_xvfb, wait_for)

NAME = "e2e.velocitor.test"
ADDRESS = "192.0.2.45"
CDN = "cdn.velocitor.test"
CDN_ADDRESS = "104.18.1.1"


def click(display, window, x, y):
    """A click at a point of the window, in pixels from its top left corner."""
    display.xdotool("windowfocus", "--sync", window)
    display.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        port = start_dnsmasq(session, folder, {NAME: ADDRESS, CDN: CDN_ADDRESS})
        program = start_program(session, display, binary, folder, port)
        hosts = hosts_file(folder)

        # First start: no hosts file yet.
        prompt = display.find_window("Create New Database?")
        display.keys(prompt, "Return")  # Yes is the default button
        main = display.find_window(MAIN_TITLE)
        wait_for("the new hosts file", lambda: hosts_lines(hosts) == HEADER + [""])

        display.type(main, NAME)
        display.keys(main, "Return")
        wait_for(f'"{ADDRESS} {NAME}" in the hosts file',
                 lambda: hosts_lines(hosts) == HEADER + [f"{ADDRESS} {NAME}", ""])
        let_step_end()

        display.screenshot("main-window.png", main)

        # The text box was emptied by the add: Go now has no name.
        display.keys(main, "Return")
        error = display.find_window("Error!")
        display.close_with(error, 'the "Error!" box', "Return")

        # "104.18.1.1 cdn..." sorts before "127.0.0.1 localhost".
        one = HEADER + [f"{ADDRESS} {NAME}", ""]
        both = HEADER[:2] + [f"{CDN_ADDRESS} {CDN}", HEADER[2], f"{ADDRESS} {NAME}", ""]
        click(display, main, 200, 83)  # the text box
        display.type(main, CDN)
        display.keys(main, "Return")
        wait_for(f'"{CDN_ADDRESS} {CDN}" in the hosts file', lambda: hosts_lines(hosts) == both)
        let_step_end()

        # The site list shows it first (before e2e...), so a click on the first item and
        # Delete take exactly its line out of the file.
        display.keys(main, "alt+s")
        sites = display.find_window("Velocitor - View Sites")
        click(display, sites, 40, 26)
        display.screenshot("site-list.png", sites)
        display.keys(sites, "alt+d")
        wait_for(f'"{CDN}" deleted from the site list', lambda: hosts_lines(hosts) == one)
        let_step_end()
        display.close_with(sites, "the site list", "alt+r")

        # Added again, then deleted from the main window.
        click(display, main, 200, 83)
        display.type(main, CDN)
        display.keys(main, "Return")
        wait_for(f'"{CDN}" added again', lambda: hosts_lines(hosts) == both)
        let_step_end()
        click(display, main, 18, 93)  # Delete Server (alt+d is also Add's access key)
        click(display, main, 200, 83)
        display.keys(main, "ctrl+a")
        display.type(main, CDN)
        display.keys(main, "Return")
        wait_for(f'"{CDN}" deleted from the main window', lambda: hosts_lines(hosts) == one)
        let_step_end()

        exit_program(display, program, main)
        if hosts_lines(hosts) != one:
            raise Failure("the hosts file changed after the delete: " + repr(hosts_lines(hosts)))
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
