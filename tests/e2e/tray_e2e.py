#!/usr/bin/python3
"""The notification-area icon of the real Velocitor executable on an Xvfb display.

The display has a session bus without a D-Bus notification area on it (dbus_tray_e2e.py tests
that one). With trayer as the notification area: "/tray -reverse" (an option Qt takes for itself) shows the
main window and no icon; "/tray" starts with only the icon; a double-click on
the icon brings back the main window and removes the icon; the main window's Tray button
hides it behind a new icon, and a double-click brings it back again. Without a notification
area, "/tray" shows the main window and a message box. Screenshots go to ARTIFACT_DIR.

Usage: tray_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The shared module sits next to this script; ctest runs it from the build folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
from e2e_support import (HEADER, Failure, Session, check_stays, exit_program,  # noqa: E402
                         run_main, start_session_bus, start_xvfb, unused_port, wait_for,
                         write_hosts)

MAIN_SIZE = (466, 208)  # the main window's client area at 96 dpi: 6990 x 3120 twips


class Display(e2e_support.Display):
    """The display with what it takes to find the tray, its icons and the main window."""

    def visible_program_windows(self):
        """The visible top-level windows of the program: the main window and message boxes
        (titled "Velocitor")."""
        return self.xdotool("search", "--onlyvisible", "--name", e2e_support.PROGRAM_TITLES)

    def size(self, window):
        match = re.search(r"Geometry: (\d+)x(\d+)",
                          self.run("xdotool", "getwindowgeometry", window))
        return (int(match.group(1)), int(match.group(2))) if match else None

    def main_window(self):
        for window in self.visible_program_windows():
            if self.size(window) == MAIN_SIZE:
                return window
        return None

    def tray_selection_owned(self):
        """True when a notification area holds the tray selection of screen 0: what Qt asks
        before it puts an icon there."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not connection:
            raise Failure("cannot open the display")
        try:
            atom = x11.XInternAtom(connection, b"_NET_SYSTEM_TRAY_S0", 0)
            return x11.XGetSelectionOwner(connection, atom) != 0
        finally:
            x11.XCloseDisplay(connection)

    def tray_panel(self):
        match = re.search(r"^\s*(0x[0-9a-f]+) \"panel\": \(\"panel\" \"trayer\"\)",
                          self.run("xwininfo", "-root", "-tree"), re.MULTILINE)
        return match.group(1) if match else None

    def tray_icons(self, panel):
        """The program's icons embedded in the tray: windows of Velocitor inside the panel."""
        tree = self.run("xwininfo", "-id", panel, "-tree")
        return re.findall(r"^\s*(0x[0-9a-f]+) \"Velocitor\"", tree, re.MULTILINE)

    def double_click(self, window):
        self.run("xdotool", "mousemove", "--window", window, "10", "12", "click", "--repeat",
                 "2", "--delay", "80", "1")


def start_program(session, display, binary, folder, dns_port, *arguments):
    # An existing database: the start asks nothing.
    write_hosts(folder, HEADER)
    return e2e_support.start_program(session, display, binary, folder, dns_port, *arguments)


def with_notification_area(session, display, binary, folder):
    trayer = session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                            "pixel", "--width", "200", "--heighttype", "pixel", "--height",
                            "30"], env=display.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    panel = wait_for("the trayer panel", display.tray_panel)
    wait_for("trayer to take the tray selection", display.tray_selection_owned)

    # "-reverse" is an option Qt takes for itself; the argument text is still not "/tray".
    program = start_program(session, display, binary, folder, unused_port(), "/tray", "-reverse")
    main = wait_for("the main window after /tray -reverse", display.main_window)
    check_stays("an icon came with /tray -reverse", lambda: not display.tray_icons(panel))
    exit_program(display, program, main)

    program = start_program(session, display, binary, folder, unused_port(), "/tray")
    icon = wait_for("the icon in the tray", lambda: display.tray_icons(panel))[0]
    check_stays("a window is visible after the start with /tray",
                lambda: not display.visible_program_windows())
    display.screenshot("tray-1-started-with-tray.png")

    display.double_click(icon)
    main = wait_for("the main window after the double-click", display.main_window)
    wait_for("the icon to go", lambda: not display.tray_icons(panel))
    display.screenshot("tray-2-back-from-tray.png")

    # The Tray button (access key T) hides the window behind a new icon.
    display.keys(main, "alt+t")
    wait_for("the main window to hide", lambda: not display.visible_program_windows())
    icon = wait_for("the icon after the Tray button", lambda: display.tray_icons(panel))[0]
    check_stays("the icon went away by itself", lambda: display.tray_icons(panel))
    display.screenshot("tray-3-tray-button.png")

    display.double_click(icon)
    main = wait_for("the main window after the second double-click", display.main_window)
    wait_for("the second icon to go", lambda: not display.tray_icons(panel))
    if program.poll() is not None:
        raise Failure("the program ended while it was in the tray")

    exit_program(display, program, main)
    session.stop(trayer)
    wait_for("the tray selection to go", lambda: not display.tray_selection_owned())


def without_notification_area(session, display, binary, folder):
    if display.tray_selection_owned():
        raise Failure("a notification area is still there")
    program = start_program(session, display, binary, folder, unused_port(), "/tray")
    # The main window and, over it, the box saying the notification area is missing.
    windows = wait_for("the main window and the message box",
                       lambda: (w := display.visible_program_windows()) and len(w) == 2 and w)
    main = display.main_window()
    if main is None:
        raise Failure("the main window is not visible")
    box = next(w for w in windows if w != main)
    display.screenshot("tray-4-no-notification-area.png")

    display.keys(box, "Return")
    wait_for("the message box to close", lambda: display.visible_program_windows() == [main])
    check_stays("the program ended after the message box",
                lambda: program.poll() is None and display.main_window() == main)
    exit_program(display, program, main)


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-tray-e2e-")
    try:
        # A session bus as desktops have one, with no D-Bus notification area on it: Qt looks
        # there first, then falls back to the XEmbed tray.
        bus = start_session_bus(session, os.path.join(folder, "bus"))
        display = Display(start_xvfb(session), artifacts, bus)
        with_notification_area(session, display, binary, os.path.join(folder, "with"))
        without_notification_area(session, display, binary, os.path.join(folder, "without"))
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
