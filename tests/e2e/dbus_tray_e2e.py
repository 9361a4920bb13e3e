#!/usr/bin/python3
"""The notification-area icon of the real Velocitor executable on a D-Bus notification area
(StatusNotifierItem, as on KDE, GNOME with AppIndicator and Wayland panels), on an Xvfb
display with a session bus of the test's own and sni_host.py as the watcher and host.

Such a notification area reports a left click as an activation, never as a double click: the
activation brings the main window back after "/tray" and after the Tray button, and removes
the icon; a right or a middle click does nothing. A notification area that refuses the icon
leaves the program in its window, with a message. Screenshots go to ARTIFACT_DIR.

Usage: dbus_tray_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gi  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from e2e_support import (TIMEOUT, Failure, Session, check_stays, exit_program,  # noqa: E402
                         run_main, start_session_bus, start_xvfb, unused_port, wait_for)
from tray_e2e import Display, start_program  # noqa: E402

HOST_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_host.py")


class Host:
    """sni_host.py on the test's bus, and the test's own connection to ask and click it."""

    def __init__(self, session, bus, refuse=False):
        self.process = session.start(
            ["/usr/bin/python3", HOST_SCRIPT] + (["--refuse"] if refuse else []),
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus), stdout=subprocess.PIPE,
            text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], TIMEOUT)
        if not ready or self.process.stdout.readline().strip() != "ready":
            raise Failure("the notification area did not come up")
        self.connection = Gio.DBusConnection.new_for_address_sync(
            bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, method, parameters=None):
        return self.connection.call_sync("org.kde.StatusNotifierWatcher",
                                         "/StatusNotifierWatcher", "org.velocitor.TestHost",
                                         method, parameters, None, Gio.DBusCallFlags.NONE,
                                         int(TIMEOUT * 1000), None)

    def items(self):
        return self.call("Items").unpack()[0]

    def click(self, item, method):
        self.call("Click", GLib.Variant("(ss)", (item, method)))


def with_status_notifier_host(session, display, binary, folder, bus):
    host = Host(session, bus)
    program = start_program(session, display, binary, folder, unused_port(), "/tray")
    item = wait_for("the icon on the notification area", host.items)[0]
    check_stays("a window is visible after the start with /tray",
                lambda: not display.visible_program_windows())
    display.screenshot("dbus-tray-1-started-with-tray.png")

    for click in ("ContextMenu", "SecondaryActivate"):
        host.click(item, click)
    check_stays("a right or middle click brought a window back",
                lambda: not display.visible_program_windows() and host.items() == [item])

    host.click(item, "Activate")
    main = wait_for("the main window after the icon's activation", display.main_window)
    wait_for("the icon to go", lambda: not host.items())
    display.screenshot("dbus-tray-2-back-from-tray.png")

    # The Tray button (access key T) hides the window behind a new icon.
    display.keys(main, "alt+t")
    wait_for("the main window to hide", lambda: not display.visible_program_windows())
    item = wait_for("the icon after the Tray button", host.items)[0]
    host.click(item, "Activate")
    main = wait_for("the main window after the second activation", display.main_window)
    wait_for("the second icon to go", lambda: not host.items())
    if program.poll() is not None:
        raise Failure("the program ended while it was in the notification area")
    exit_program(display, program, main)
    session.stop(host.process)


def with_refusing_host(session, display, binary, folder, bus):
    host = Host(session, bus, refuse=True)
    program = start_program(session, display, binary, folder, unused_port(), "/tray")
    # The main window and, over it, the box saying the notification area is missing.
    windows = wait_for("the main window and the message box",
                       lambda: (w := display.visible_program_windows()) and len(w) == 2 and w)
    main = display.main_window()
    if main is None:
        raise Failure("the main window is not visible")
    box = next(w for w in windows if w != main)
    display.screenshot("dbus-tray-3-icon-refused.png")
    display.keys(box, "Return")
    wait_for("the message box to close", lambda: display.visible_program_windows() == [main])
    exit_program(display, program, main)
    session.stop(host.process)


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-dbus-tray-e2e-")
    try:
        xvfb = start_xvfb(session)
        bus = start_session_bus(session, os.path.join(folder, "bus"))
        display = Display(xvfb, artifacts, bus)
        with_status_notifier_host(session, display, binary, os.path.join(folder, "host"), bus)
        with_refusing_host(session, display, binary, os.path.join(folder, "refusing"), bus)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
