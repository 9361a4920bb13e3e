#!/usr/bin/python3
"""The real Velocitor executable driven by the keyboard alone (xdotool on Xvfb), with the
focus read over the accessibility bus as a screen reader follows it.

The main window and the bookmark importer are walked with Tab: the focus must visit every
control in the window's order and come round again, and each control must look different
with the focus than without it (the focus is visible, also over the dark artwork). Then every
button of the main window is pressed with Space (Go with Enter, the option buttons with the
arrow keys), and the window each one opens is closed with its own buttons by key.

Usage: keyboard_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from accessibility import Accessibility, start_bus  # noqa: E402
from e2e_support import (HEADER, MAIN_TITLE, TIMEOUT, Display, Failure, Session,  # noqa: E402
                         hosts_file, hosts_lines, run_main, start_dnsmasq, start_program,
                         start_xvfb, wait_for, write_hosts)

APP = "Velocitor"
RECORDS = {"www.example.org": "192.0.2.10", "shop.example.com": "192.0.2.11"}

MAIN_ORDER = [
    ("text", "Server"),
    ("push button", "Go"),
    ("radio button", "Add/Modify Server"),
    ("push button", "Import"),
    ("push button", "View Sites"),
    ("push button", "About"),
    ("push button", "Net Update"),
    ("push button", "Help"),
    ("push button", "Verify All"),
    ("push button", "Exit"),
    ("push button", "Tray"),
]
# Import stays disabled, and out of the walk, until there is a file name.
IMPORTER_ORDER = [
    ("text", "Bookmark File"),
    ("push button", "Browse"),
    ("push button", "Return"),
]


class Keyboard:
    def __init__(self, display, access, artifacts):
        self.display = display
        self.access = access
        self.artifacts = artifacts
        self.window = None

    def on(self, window):
        """The window that keys go to; it gets the input focus (no window manager runs)."""
        self.window = window
        self.display.xdotool("windowfocus", "--sync", window)
        return self

    def press(self, *keys):
        self.display.keys(self.window, *keys)

    def focus(self):
        node = self.access.focused(APP)
        return (node.get_role_name(), node.get_name()) if node is not None else None

    def wait_focus(self, wanted, after):
        try:
            return wait_for(f"the focus on {wanted}", lambda: self.focus() == wanted, timeout=5)
        except Failure:
            raise Failure(f"after {after} the focus is on {self.focus()}, not on {wanted}")

    def focus_to(self, wanted, limit=20):
        """Tabs until the focus is on wanted."""
        for _ in range(limit):
            if self.focus() == wanted:
                return
            self.press("Tab")
            wait_for("the focus to settle", lambda: self.focus() is not None, timeout=5)
        self.display.screenshot("keyboard-lost.png")
        raise Failure(f"Tab never reached {wanted}; the focus is on {self.focus()}")

    def picture(self, node, name):
        """The control's place on the screen, as a PNG."""
        box = node.get_extents(self.access.atspi.CoordType.SCREEN)
        path = os.path.join(self.artifacts, "keyboard", name + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # A margin: a focus frame may be drawn around the control.
        subprocess.run(["import", "-window", "root", "-crop",
                        f"{box.width + 6}x{box.height + 6}+{box.x - 3}+{box.y - 3}", path],
                       env=self.display.env, check=True, timeout=TIMEOUT)
        return path

    def walk(self, title, order):
        """Tab from the first control: the focus visits order and comes round again; each
        control looks different with the focus."""
        frame = self.access.window(APP, title)
        unfocused = {}
        for role, name in order:
            nodes = self.access.nodes(frame, role, name)
            if len(nodes) != 1:
                raise Failure(f'{len(nodes)} "{role}" named "{name}" in "{title}"')
            unfocused[(role, name)] = (nodes[0], None)
        self.wait_focus(order[0], "opening " + title)
        for index in range(len(order) + 1):
            wanted = order[index % len(order)]
            if index > 0:
                self.press("Tab")
                self.wait_focus(wanted, f'Tab from {order[index - 1]} in "{title}"')
            if index < len(order):
                node = unfocused[wanted][0]
                slug = f"{title}-{index}".replace(" ", "_")
                focused = self.picture(node, slug + "-focused")
                # Away (Shift+Tab back) and the same place without the focus.
                self.press("shift+Tab")
                wait_for("the focus to leave", lambda: self.focus() != wanted, timeout=5)
                plain = self.picture(node, slug + "-plain")
                self.press("Tab")
                self.wait_focus(wanted, f'Tab back to {wanted} in "{title}"')
                changed = differing_pixels(focused, plain)
                if changed < 20:
                    raise Failure(f'the focus on {wanted} in "{title}" is not visible: '
                                  f"{changed} pixels change (see {focused})")


def differing_pixels(first, second):
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                            capture_output=True, text=True, timeout=TIMEOUT)
    return int(float(result.stderr.split()[0]))


def close_by_key(keyboard, title, button, key="space"):
    """Tabs to button in the window titled title and presses it; the window must go."""
    window = keyboard.display.find_window(title)
    keyboard.on(window).focus_to(("push button", button))
    keyboard.press(key)
    wait_for(f'"{title}" to close', lambda: keyboard.display.gone(window))


def open_by_key(keyboard, main, button, title):
    keyboard.on(main).focus_to(("push button", button))
    keyboard.press("space")
    return keyboard.display.find_window(title)


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-keys-")
    try:
        display = Display(start_xvfb(session), artifacts)
        start_bus(session, display.env)
        port = start_dnsmasq(session, folder, RECORDS)
        write_hosts(folder, HEADER)
        hosts = hosts_file(folder)
        program = start_program(session, display, binary, folder, port)
        main = display.find_window(MAIN_TITLE)
        access = Accessibility(display.env)
        keys = Keyboard(display, access, artifacts).on(main)

        keys.walk(MAIN_TITLE, MAIN_ORDER)

        # Go: the name, then Enter.
        keys.focus_to(("text", "Server"))
        display.type(main, "shop.example.com")
        keys.press("Return")
        wait_for("the name in the hosts file",
                 lambda: hosts_lines(hosts) == HEADER + ["192.0.2.11 shop.example.com", ""])
        # The option buttons: arrows move the choice; Delete and Go take the name out again.
        keys.focus_to(("radio button", "Add/Modify Server"))
        keys.press("Down")
        keys.wait_focus(("radio button", "Delete Server"), "Down on Add/Modify Server")
        keys.focus_to(("text", "Server"))
        display.type(main, "shop.example.com")
        keys.focus_to(("push button", "Go"))
        keys.press("space")
        wait_for("the name out of the hosts file", lambda: hosts_lines(hosts) == HEADER + [""])
        keys.focus_to(("radio button", "Delete Server"))
        keys.press("Up")
        keys.wait_focus(("radio button", "Add/Modify Server"), "Up on Delete Server")

        # Import: the menu by Space, the entry by arrow and Enter; the importer by Tab alone.
        keys.focus_to(("push button", "Import"))
        before = set(display.xdotool("search", "--onlyvisible", "--class", "."))
        keys.press("space")
        wait_for("the Import menu", lambda: set(
            display.xdotool("search", "--onlyvisible", "--class", ".")) - before)
        display.run("xdotool", "key", "Down", "Return")
        importer = display.find_window("Velocitor Import Bookmarks")
        keys.on(importer).walk("Velocitor Import Bookmarks", IMPORTER_ORDER)
        export = os.path.join(folder, "bookmarks.html")
        with open(export, "w") as f:
            f.write('<DT><A HREF="http://www.example.org/">Example</A>\n')
        # Browse opens the file dialog; Escape leaves it.
        keys.focus_to(("push button", "Browse"))
        keys.press("space")
        wait_for("the file dialog", lambda: access.nodes(access.application(APP), "dialog"))
        display.run("xdotool", "key", "Escape")
        wait_for("the file dialog to close",
                 lambda: not access.nodes(access.application(APP), "dialog"))
        keys.on(importer)
        keys.focus_to(("text", "Bookmark File"))
        display.type(importer, export)
        keys.focus_to(("push button", "Import"))
        keys.press("space")
        question = display.find_window("Add Servers Now?")
        display.keys(question, "Return")  # Yes is the default button
        done = display.find_window("Operation Comlete")
        display.close_with(done, 'the "Operation Comlete" box', "Return")
        wait_for("the imported name in the hosts file",
                 lambda: hosts_lines(hosts) == HEADER + ["192.0.2.10 www.example.org", ""])
        # The run leaves the file name, Browse and Import disabled: Return is left.
        close_by_key(keys, "Velocitor Import Bookmarks", "Return")

        main = display.find_window(MAIN_TITLE)
        # Each button that opens a window; each window closed by its own button.
        open_by_key(keys, main, "View Sites", "Velocitor - View Sites")
        close_by_key(keys, "Velocitor - View Sites", "Return")
        open_by_key(keys, main, "Net Update", "Velocitor NetUpdate")
        close_by_key(keys, "Velocitor NetUpdate", "Return")
        help_window = open_by_key(keys, main, "Help", "Velocitor Help.")
        # The three links are stops of their own before Return.
        keys.on(help_window)
        links = 0
        for _ in range(6):
            keys.press("Tab")
            wait_for("the focus", lambda: keys.focus() is not None, timeout=5)
            focus = keys.focus()
            if focus and focus[0] == "link" and focus[1].startswith("Click Here to "):
                links += 1
        if links < 3:
            raise Failure(f"Tab reached {links} of the help window's three links")
        close_by_key(keys, "Velocitor Help.", "Return")
        about = open_by_key(keys, main, "About", "Velocitor " + os.environ["VELOCITOR_VERSION"])
        keys.on(about).wait_focus(("push button", "Return"), "opening the About box")
        keys.press("space")
        wait_for("the About box to close", lambda: display.gone(about))

        verify = open_by_key(keys, main, "Verify All", "Velocitor Verify All")
        keys.on(verify).focus_to(("push button", "Start"))
        keys.press("space")
        wait_for("the run to count the imported name as correct", lambda: access.nodes(
            access.window(APP, "Velocitor Verify All"), "label", "Correct Servers: 1"))
        display.close_with(display.find_window("Success!"), 'the "Success!" box', "Return")
        close_by_key(keys, "Velocitor Verify All", "Return")

        # Tray without a notification area: the box says so and the window stays.
        main = display.find_window(MAIN_TITLE)
        keys.on(main).focus_to(("push button", "Tray"))
        keys.press("space")
        wait_for("the notification-area box", lambda: access.nodes(
            access.application(APP), "label",
            "The notification area is not available, so Velocitor stays in its window."))
        box = display.find_other_window("Velocitor", besides=main)
        keys.on(box).press("Return")
        wait_for("the box to close", lambda: not access.nodes(
            access.application(APP), "label",
            "The notification area is not available, so Velocitor stays in its window."))

        keys.on(main).focus_to(("push button", "Exit"))
        keys.press("space")
        try:
            code = program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("Space on Exit did not end the program")
        if code != 0:
            raise Failure(f"the program ended with code {code}")
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
