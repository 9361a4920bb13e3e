#!/usr/bin/python3
"""The real Velocitor executable natively on Wayland, under a headless weston.

Nothing outside a Wayland client can send it input, so the test drives the window over the
accessibility bus: the first start's "Create New Database?" (Yes), a name added with Go and
found in the hosts file, Go with an empty name (the "Error!" box), a second name deleted from
the site list, added again and deleted from the main window, and Exit with code 0. The
window's xdg_toplevel must carry the desktop entry's id as its app id, so that docks and task
switchers match it to its entry and icon (read from the program's own Wayland log).

Usage: main_window_wayland_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from accessibility import Accessibility, start_bus  # noqa: E402
from accessibility_e2e import BusDriver  # noqa: E402
from e2e_support import (HEADER, MAIN_TITLE, TIMEOUT, Failure, Session,  # noqa: E402
                         WaylandDisplay, hosts_file, hosts_lines, let_step_end, run_main,
                         start_dnsmasq, start_program, start_weston, wait_for)

APP_ID = "org.velocitor.Velocitor"
NAME = "e2e.velocitor.test"
ADDRESS = "192.0.2.45"
CDN = "cdn.velocitor.test"
CDN_ADDRESS = "104.18.1.1"


class Context:
    pass


def go(ui, main, name):
    ui.type(main, "Server", name)
    ui.press(main, "Return", "Go")


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-wayland-")
    try:
        display = WaylandDisplay(start_weston(session, folder), artifacts)
        start_bus(session, display.env)
        port = start_dnsmasq(session, folder, {NAME: ADDRESS, CDN: CDN_ADDRESS})
        # The client's side of the Wayland protocol, as the program sends it.
        display.env["WAYLAND_DEBUG"] = "client"
        protocol = os.path.join(folder, "wayland-protocol.log")
        with open(protocol, "w") as log:
            program = start_program(session, display, binary, folder, port, stderr=log)
        ctx = Context()
        ctx.access = Accessibility(display.env)
        ui = BusDriver(ctx)
        hosts = hosts_file(folder)

        prompt = ui.find("Create New Database?")
        ui.press(prompt, "Return", "Yes")
        main = ui.find(MAIN_TITLE)
        wait_for("the new hosts file", lambda: hosts_lines(hosts) == HEADER + [""])

        go(ui, main, NAME)
        one = HEADER + [f"{ADDRESS} {NAME}", ""]
        wait_for(f'"{ADDRESS} {NAME}" in the hosts file', lambda: hosts_lines(hosts) == one)
        let_step_end()

        # The text box was emptied by the add: Go now has no name.
        ui.press(main, "Return", "Go")
        ui.close(ui.find("Error!"), 'the "Error!" box', "Return", "OK")

        both = HEADER[:2] + [f"{CDN_ADDRESS} {CDN}", HEADER[2], f"{ADDRESS} {NAME}", ""]
        go(ui, main, CDN)
        wait_for(f'"{CDN_ADDRESS} {CDN}" in the hosts file', lambda: hosts_lines(hosts) == both)
        let_step_end()

        # The site list shows it first; selecting it and Delete take exactly its line out.
        ui.press(main, "alt+s", "View Sites")
        sites = ui.find("Velocitor - View Sites")
        listed = ui.control(sites, "list", "Velocitor Servers")
        wait_for("the site list filled", lambda: listed.get_child_count() == 2)
        if listed.get_child_at_index(0).get_name() != CDN:
            raise Failure("the site list does not show " + CDN + " first")
        # Qt offers the list's selection through its table interface.
        listed.get_table_iface().add_row_selection(0)
        ui.press(sites, "alt+d", "Delete")
        wait_for(f'"{CDN}" deleted from the site list', lambda: hosts_lines(hosts) == one)
        let_step_end()
        ui.close(sites, "the site list", "alt+r", "Return")

        # Added again, then deleted from the main window.
        go(ui, main, CDN)
        wait_for(f'"{CDN}" added again', lambda: hosts_lines(hosts) == both)
        let_step_end()
        ui.press(main, "", "Delete Server", role="radio button")
        go(ui, main, CDN)
        wait_for(f'"{CDN}" deleted from the main window', lambda: hosts_lines(hosts) == one)
        let_step_end()

        ui.press(main, "alt+x", "Exit")
        try:
            code = program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("Exit did not end the program")
        if code != 0:
            raise Failure(f"the program ended with code {code}")
        if hosts_lines(hosts) != one:
            raise Failure("the hosts file changed after the delete: " + repr(hosts_lines(hosts)))

        with open(protocol, errors="replace") as log:
            app_ids = set(re.findall(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', log.read()))
        if app_ids != {APP_ID}:
            raise Failure(f"the windows' Wayland app ids are {sorted(app_ids)}, not {APP_ID}")
        print("app id:", APP_ID)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
