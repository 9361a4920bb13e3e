#!/usr/bin/python3
"""The notification-area icon of the real Velocitor executable on an Xvfb display.

With trayer as the notification area: "/tray" starts with only the icon; a double-click on
the icon brings back the main window and removes the icon; the main window's Tray button
hides it behind a new icon, and a double-click brings it back again. Without a notification
area, "/tray" shows the main window and a message box. Screenshots go to ARTIFACT_DIR.

Usage: tray_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import ctypes
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HEADER = [
    "# Velocitor IP Database. DO NOT MODIFY!",
    "# You may cause Velocitor to fail parsing this file!",
    "127.0.0.1 localhost",
]
MAIN_SIZE = (466, 208)  # the main window's client area at 96 dpi: 6990 x 3120 twips
TIMEOUT = 20.0


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def unused_port():
    """A loopback UDP port that nothing listens on (the program is never meant to ask it)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        return udp.getsockname()[1]


class Session:
    """Every process started here, stopped by pid, also when the test fails."""

    def __init__(self):
        self.processes = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def stop_all(self):
        for process in reversed(self.processes):
            self.stop(process)


def start_xvfb(session):
    read_end, write_end = os.pipe()
    try:
        session.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        text = b""
        deadline = time.monotonic() + TIMEOUT
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise Failure("Xvfb did not report its display")
            chunk = os.read(read_end, 64)
            if not chunk:
                raise Failure("Xvfb ended without a display")
            text += chunk
        return ":" + text.decode().strip()
    finally:
        os.close(read_end)


class Display:
    def __init__(self, display, artifacts):
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.artifacts = artifacts

    def run(self, *args):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        return result.stdout if result.returncode == 0 else ""

    def visible_program_windows(self):
        """The visible top-level windows titled "Velocitor" (the main window, message boxes)."""
        return self.run("xdotool", "search", "--onlyvisible", "--name", "^Velocitor$").split()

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

    def keys(self, window, *keys):
        # No window manager runs: give the window the input focus ourselves.
        self.run("xdotool", "windowfocus", "--sync", window)
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def screenshot(self, name):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       timeout=TIMEOUT)
        print("screenshot:", path)


def check_stays(what, probe, seconds=1.0):
    """probe must hold for a while, not only at one moment."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not probe():
            raise Failure(what)
        time.sleep(0.1)


def start_program(session, display, binary, folder, argument):
    drive_c = os.path.join(folder, "drive_c")
    os.makedirs(os.path.join(drive_c, "WINDOWS"), exist_ok=True)
    with open(os.path.join(drive_c, "WINDOWS", "hosts"), "wb") as f:
        f.write("".join(line + "\r\n" for line in HEADER).encode())
    config = os.path.join(folder, "Velocitor.ini")
    with open(config, "w") as f:
        f.write(f"[Paths]\nDriveC={drive_c}\n[Resolver]\nDnsServers=127.0.0.1:{unused_port()}\n")
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, 0o700, exist_ok=True)
    env = dict(display.env, VELOCITOR_CONFIG=config, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=runtime)
    env.pop("QT_QPA_PLATFORMTHEME", None)
    return session.start([binary, argument], env=env, cwd=folder)


def exit_program(display, program, main):
    display.keys(main, "alt+x")
    try:
        code = program.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("Exit did not end the program")
    if code != 0:
        raise Failure(f"the program ended with code {code}")


def with_notification_area(session, display, binary, folder):
    trayer = session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                            "pixel", "--width", "200", "--heighttype", "pixel", "--height",
                            "30"], env=display.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    panel = wait_for("the trayer panel", display.tray_panel)
    wait_for("trayer to take the tray selection", display.tray_selection_owned)

    program = start_program(session, display, binary, folder, "/tray")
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
    program = start_program(session, display, binary, folder, "/tray")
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
        display = Display(start_xvfb(session), artifacts)
        with_notification_area(session, display, binary, os.path.join(folder, "with"))
        without_notification_area(session, display, binary, os.path.join(folder, "without"))
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
