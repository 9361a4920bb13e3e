#!/usr/bin/python3
"""One window of the real Velocitor executable read over the accessibility bus, as a screen
reader reads it: the window and every node in it as (role, name, states), compared with the
window's table. Where the window shows a run's progress, the run is started and the changes
must arrive over the bus as events.

On X11 (Xvfb) the windows are driven by their keys; under a headless weston (the last
argument "wayland") nothing outside a Wayland client can send it keys, so the controls are
pressed and filled through the accessibility bus. The importers are reached through the
Import button's pop-up menu, which Qt leaves off the bus: they are read on X11 only.

Usage: accessibility_e2e.py VELOCITOR_BINARY ARTIFACT_DIR WINDOW [wayland]
WINDOW is one of: main, sites, verify, netscape, favorites, update, help, about, tray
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
                         WaylandDisplay, check_stays, exit_program, hosts_file, hosts_lines,
                         run_main, start_dnsmasq, start_program, start_weston, start_xvfb,
                         unused_port, wait_for, write_hosts)

APP = "Velocitor"
RECORDS = {"www.example.org": "192.0.2.10", "shop.example.com": "192.0.2.11"}
# www.example.org is stored with an old address: the verify run fixes it.
STORED = HEADER + ["192.0.2.99 www.example.org"]

# States, as rows show them.
BUTTON = "enabled focusable showing"
LABEL = "enabled read-only showing"
EDIT = "enabled focusable editable showing"
# A text box that the program fills and the user only reads.
LOCKED = "enabled focusable read-only showing"

MAIN = [
    ("frame", MAIN_TITLE, "enabled showing"),
    ("label", "Server", LABEL),
    ("text", "Server", EDIT),
    ("push button", "Go", BUTTON),
    ("panel", "Action", "enabled showing"),
    ("radio button", "Add/Modify Server", "enabled focusable checked showing"),
    ("radio button", "Delete Server", BUTTON),
    ("push button", "Import", BUTTON),
    ("push button", "View Sites", BUTTON),
    ("push button", "About", BUTTON),
    ("push button", "Net Update", BUTTON),
    ("push button", "Help", BUTTON),
    ("push button", "Verify All", BUTTON),
    ("push button", "Exit", BUTTON),
    ("push button", "Tray", BUTTON),
]


def check_table(access, title, expected):
    """The window titled title reads as expected, row for row."""
    def matches():
        window = access.window(APP, title)
        return window is not None and access.rows(window) == expected

    try:
        wait_for(f'the accessibility table of "{title}"', matches, timeout=10)
    except Failure:
        window = access.window(APP, title)
        actual = access.rows(window) if window is not None else []
        lines = [f"  {'  ' if row in expected else '+ '}{row}" for row in actual]
        lines += [f"  - {row}" for row in expected if row not in actual]
        raise Failure(f'"{title}" over AT-SPI differs from its table (+ extra, - missing):\n' +
                      "\n".join(lines))


def node(access, title, role, name):
    window = access.window(APP, title)
    found = access.nodes(window, role, name) if window is not None else []
    if len(found) != 1:
        raise Failure(f'{len(found)} nodes "{role}" named "{name}" in "{title}"')
    return found[0]


def check_description(access, title, role, name, description):
    got = node(access, title, role, name).get_description()
    if got != description:
        raise Failure(f'"{name}" in "{title}" is described as "{got}", not "{description}"')


def wait_event(access, events, what, wanted):
    """wanted(type, source name, source role, data) holds for one recorded event."""
    def arrived():
        access.pump()
        return any(wanted(*event) for event in events)

    try:
        wait_for(what, arrived)
    except Failure:
        raise Failure(f"no event over AT-SPI for {what}; events: {events[-15:]}")


class KeysDriver:
    """X11: windows found by title with xdotool, driven by their keys."""

    def __init__(self, ctx):
        self.display = ctx.display

    def find(self, title, besides=None, timeout=TIMEOUT):
        if besides is None:
            return self.display.find_window(title)
        return self.display.find_other_window(title, besides)

    def press(self, window, keys, name):
        self.display.keys(window, keys)

    def close(self, window, what, keys, name):
        self.display.close_with(window, what, keys)

    def type(self, window, field, text):
        self.display.type(window, text)

    def menu_entry(self, main, key, entry):
        """Import (Alt+I) pops up the menu, a window of its own; the key picks the entry."""
        display = self.display
        before = set(display.xdotool("search", "--onlyvisible", "--class", "."))
        display.keys(main, "alt+i")
        wait_for("the Import menu",
                 lambda: set(display.xdotool("search", "--onlyvisible", "--class", ".")) - before)
        display.run("xdotool", "key", key)


class BusDriver:
    """Wayland: windows found over the accessibility bus, controls pressed by their action and
    text boxes filled through their editable text."""

    def __init__(self, ctx):
        self.access = ctx.access

    def showing_windows(self, title):
        """(window, role) of each window titled title that shows; one that closes as it is
        read is not among them."""
        access = self.access
        app = access.application(APP)
        found = []
        for window in access.children(app) if app is not None else []:
            role = access.read(window, lambda w: w.get_role_name() if w.get_name() == title and
                               access.showing(w) else None)
            if role is not None:
                found.append((window, role))
        return found

    def find(self, title, besides=None, timeout=TIMEOUT):
        def other():
            found = [w for w, role in self.showing_windows(title)
                     if besides is None or role != besides.get_role_name()]
            return found[-1] if found else None
        try:
            return wait_for(f'a window titled "{title}" over AT-SPI', other, timeout)
        except Failure:
            app = self.access.application(APP)
            shown = [self.access.read(w, self.access.row)
                     for w in (self.access.children(app) if app is not None else [])]
            raise Failure(f'no window titled "{title}" shows over AT-SPI; the windows: {shown}')

    def control(self, window, role, name):
        found = wait_for(f'"{name}" in "{window.get_name()}"',
                         lambda: self.access.nodes(window, role, name))
        return found[0]

    def press(self, window, keys, name, role="push button"):
        self.control(window, role, name).get_action_iface().do_action(0)

    def close(self, window, what, keys, name):
        title, role = window.get_name(), window.get_role_name()
        self.press(window, keys, name)
        wait_for(f"{what} to close", lambda: not [
            w for w, shown_role in self.showing_windows(title) if shown_role == role])

    def type(self, window, field, text):
        self.control(window, "text", field).get_editable_text_iface().set_text_contents(text)


def check_list_focus(ctx, window, title):
    """The site list's item reports "focused" only while the list has the focus: in the list,
    Down and Space make it current and selected, Tab leaves the list (the item stays
    selected), Shift+Tab comes back."""
    access = ctx.access
    focused = ctx.access.atspi.StateType.FOCUSED
    selected = ctx.access.atspi.StateType.SELECTED

    def item_states():
        states = node(access, title, "list item", "www.example.org").get_state_set()
        return states.contains(focused), states.contains(selected)

    def list_has_focus():
        return node(access, title, "list", "Velocitor Servers").get_state_set().contains(focused)

    node(access, title, "list", "Velocitor Servers").get_component_iface().grab_focus()
    ctx.display.keys(window, "Down", "space")
    wait_for("the item focused and selected in the focused list",
             lambda: list_has_focus() and item_states() == (True, True))
    ctx.display.keys(window, "Tab")
    try:
        wait_for("the item no longer focused after Tab",
                 lambda: not list_has_focus() and item_states() == (False, True), timeout=5)
    except Failure:
        raise Failure(f"after Tab the item reads (focused, selected) = {item_states()}")
    ctx.display.keys(window, "shift+Tab")
    wait_for("the item focused again after Shift+Tab",
             lambda: list_has_focus() and item_states() == (True, True))


def check_entry_menu(ctx, window, title):
    """The selected entry's context menu, by the Menu key and then by Shift+F10: its one item
    switches the entry off and on again. Qt keeps pop-up menus out of the tree, so the menu is
    read as a screen reader hears it, by the events of its item taking the focus; then the
    entry's new name is read, and the hosts file holds the off form, then the entry as it
    was."""
    access, display = ctx.access, ctx.display
    steps = (("Menu", "Switch Off", "www.example.org, switched off",
              "#off# 192.0.2.99 www.example.org"),
             ("shift+F10", "Switch On", "www.example.org", "192.0.2.99 www.example.org"))
    for keys, item, name, line in steps:
        events = access.record_events("object:state-changed:focused")
        display.keys(window, keys)
        # The menu holds the keyboard: its keys go to it, not to a window.
        display.run("xdotool", "key", "Down")
        wait_event(access, events, f'the menu item "{item}" taking the focus',
                   lambda kind, source, role, data: role == "menu item" and source == item)
        display.run("xdotool", "key", "Return")
        wait_for(f'the entry read as "{name}"',
                 lambda: access.nodes(access.window(APP, title), "list item", name))
        wait_for(f'"{line}" in the hosts file', lambda: line in hosts_lines(hosts_file(ctx.folder)))


# ---- The windows ---------------------------------------------------------------------------

def main_window(ctx):
    check_table(ctx.access, MAIN_TITLE, MAIN)
    check_description(ctx.access, MAIN_TITLE, "text", "Server",
                      "Enter the domain address here (eg www.example.com)")


def sites(ctx):
    access = ctx.access
    ctx.ui.press(ctx.main, "alt+s", "View Sites")
    title = "Velocitor - View Sites"
    window = ctx.ui.find(title)
    check_table(access, title, [
        ("dialog", title, "enabled showing"),
        ("label", "Velocitor Servers:", LABEL),
        ("list", "Velocitor Servers", "enabled focusable showing"),
        ("list item", "www.example.org", "enabled focusable showing"),
        ("label", "Actions", LABEL),
        ("push button", "Delete", BUTTON),
        ("push button", "Verify", BUTTON),
        ("push button", "Return", BUTTON),
    ])
    if not ctx.wayland:
        check_list_focus(ctx, window, title)
        check_entry_menu(ctx, window, title)
    ctx.ui.close(window, "the site list", "alt+r", "Return")


def verify(ctx):
    access = ctx.access
    ctx.ui.press(ctx.main, "alt+v", "Verify All")
    title = "Velocitor Verify All"
    window = ctx.ui.find(title)
    rows = [
        ("frame", title, "enabled showing"),
        ("label", "Details:", LABEL),
        ("label", "Site:", LABEL),
        ("text", "Site", LOCKED),
        ("label", "Stored IP:", LABEL),
        ("text", "Stored IP", LOCKED),
        ("label", "Actual IP:", LABEL),
        ("text", "Actual IP", LOCKED),
        ("label", "Current Stats:", LABEL),
        # Each counter is read once, with its caption: the caption alone is not read.
        ("label", "Correct Servers: 0", LABEL),
        ("label", "Fixed Servers: 0", LABEL),
        ("label", "Errors: 0", LABEL),
        ("progress bar", "Progress", LABEL),
        ("label", "Progress: 0%", LABEL),
        ("push button", "Start", BUTTON),
        ("push button", "Return", BUTTON),
        ("push button", "Tray", BUTTON),
    ]
    check_table(access, title, rows)
    check_description(access, title, "progress bar", "Progress",
                      "Fills from the left as the servers are verified")
    progress = node(access, title, "progress bar", "Progress").get_value_iface()
    if (progress.get_minimum_value(), progress.get_maximum_value(),
            progress.get_current_value()) != (0, 100, 0):
        raise Failure("the progress bar is not a value from 0 to 100 at 0")

    # The run: what a sighted user watches change must reach the bus.
    events = access.record_events("object:property-change:accessible-name",
                                  "object:text-changed:insert")
    ctx.ui.press(window, "alt+s", "Start")
    wait_event(access, events, '"Working..." in Actual IP',
               lambda kind, name, role, data: kind.startswith("object:text-changed") and
               name == "Actual IP" and data == "Working...")
    wait_event(access, events, "the fixed counter going to 1",
               lambda kind, name, role, data: kind.startswith("object:property-change") and
               data == "Fixed Servers: 1")
    wait_event(access, events, "the percentage reaching 100%",
               lambda kind, name, role, data: kind.startswith("object:property-change") and
               data == "Progress: 100%")
    wait_for("the progress bar at 100",
             lambda: node(access, title, "progress bar", "Progress").get_value_iface()
             .get_current_value() == 100)
    # The run ends with its box; closed before the window, so that it takes no later key.
    ctx.ui.close(ctx.ui.find("Success!"), "the done box", "Return", "OK")
    ctx.ui.close(window, "the verify window", "alt+r", "Return")


def netscape(ctx):
    access = ctx.access
    ctx.ui.menu_entry(ctx.main, "n", "Netscape")
    title = "Velocitor Import Bookmarks"
    window = ctx.ui.find(title)
    check_table(access, title, [
        ("frame", title, "enabled showing"),
        ("label", "Bookmark File:", LABEL),
        ("text", "Bookmark File", EDIT),
        ("push button", "Browse", BUTTON),
        ("label", "Status: Waiting for input.", LABEL),
        ("push button", "Import", "focusable showing"),
        ("push button", "Return", BUTTON),
    ])
    check_description(access, title, "text", "Bookmark File",
                      "The location and filename of your bookmark.htm file.")

    export = os.path.join(ctx.folder, "bookmarks.html")
    with open(export, "w") as f:
        f.write('<DT><A HREF="http://shop.example.com/">Shop</A>\n')
    events = access.record_events("object:property-change:accessible-name")
    ctx.ui.type(window, "Bookmark File", export)
    ctx.ui.press(window, "alt+i", "Import")
    question = ctx.ui.find("Add Servers Now?")
    wait_event(access, events, "the import status",
               lambda kind, name, role, data: data == "Status: Found 1 unique Servers.")
    ctx.ui.press(question, "Return", "Yes")
    ctx.ui.close(ctx.ui.find("Operation Comlete"), "the done box", "Return", "OK")
    ctx.ui.close(window, "the import window", "alt+r", "Return")


def favorites(ctx):
    access = ctx.access
    favourites = os.path.join(ctx.folder, "drive_c", "Windows", "Favorites")
    os.makedirs(os.path.join(favourites, "Links"))
    with open(os.path.join(favourites, "Shop.url"), "w") as f:
        f.write("[InternetShortcut]\r\nURL=http://shop.example.com/\r\n")
    # The open folder, the folders above it (one row each, indented by depth) and below it.
    parts = ["/"] + favourites.strip("/").split("/") + ["Links"]
    folders = [("list item", "  " * depth + part, "enabled focusable showing")
               for depth, part in enumerate(parts)]
    ctx.ui.menu_entry(ctx.main, "i", "Internet Explorer")
    title = "Velocitor Favorites Importer"
    window = ctx.ui.find(title)
    check_table(access, title, [
        ("frame", title, "enabled showing"),
        ("label", "Please select the directory where Velocitor should start its search.",
         LABEL),
        ("list", "Folder", "enabled focusable showing"),
    ] + folders + [
        ("label", "Number of Bookmarks found: 0", LABEL),
        ("label", "Number of Unique Domains: 0", LABEL),
        ("label", "Resolving domain: 0", "enabled read-only"),  # hidden until it resolves
        ("push button", "Scan", BUTTON),
        ("push button", "Return", BUTTON),
    ])
    check_description(access, title, "list", "Folder",
                      "Please select the directory where Velocitor should start its search.")

    events = access.record_events("object:property-change:accessible-name")
    ctx.ui.press(window, "alt+s", "Scan")
    question = ctx.ui.find("Resolve now?")
    for text in ("Number of bookmarks found: 1", "Number of Unique Domains: 1"):
        wait_event(access, events, f'"{text}"',
                   lambda kind, name, role, data, text=text: data == text)
    ctx.ui.press(question, "Return", "Yes")
    wait_event(access, events, "the name being resolved",
               lambda kind, name, role, data: data == "Resolving Domain: 1")
    ctx.ui.close(ctx.ui.find("Complete!"), "the done box", "Return", "OK")
    ctx.ui.close(window, "the import window", "alt+r", "Return")


def update(ctx):
    access = ctx.access
    ctx.ui.press(ctx.main, "alt+u", "Net Update")
    title = "Velocitor NetUpdate"
    window = ctx.ui.find(title)
    check_table(access, title, [
        ("dialog", title, "enabled showing"),
        ("label", "Status:", LABEL),
        ("text", "Status", LOCKED),
        ("push button", "Go", BUTTON),
        ("push button", "Return", BUTTON),
    ])

    # Go against a loopback port where no server listens: the status changes before the
    # failure is told.
    events = access.record_events("object:text-changed:insert")
    ctx.ui.press(window, "alt+g", "Go")
    wait_event(access, events, '"Connecting to Server..." in Status',
               lambda kind, name, role, data: name == "Status" and
               data == "Connecting to Server...")
    box = ctx.ui.find("Velocitor", besides=ctx.main)
    ctx.ui.close(box, "the failure box", "Return", "OK")
    ctx.ui.close(window, "the update window", "alt+r", "Return")


def help_window(ctx):
    access = ctx.access
    ctx.ui.press(ctx.main, "alt+h", "Help")
    title = "Velocitor Help."
    window = ctx.ui.find(title)
    link = "enabled focusable showing"
    # Each link is named by what it opens, so that a list of links tells them apart.
    lines = ["to visit the Velocitor 4 helpdesk. This should answer most of your questions "
             "regarding Velocitor.", "to visit the technical support section of our web site.",
             "to search our web site for your answers."]
    check_table(access, title, [
        ("dialog", title, "enabled showing"),
        ("image", "Velocitor", LABEL),
        ("image", "Help Desk", LABEL),
        ("link", "Click Here " + lines[0], link),
        ("label", lines[0], LABEL),
        ("link", "Click Here " + lines[1], link),
        ("label", lines[1], LABEL),
        ("link", "Click Here " + lines[2], link),
        ("label", lines[2], LABEL),
        ("label", "NOTE!  All of the above needs an active Internet Connection.", LABEL),
        ("push button", "Return", BUTTON),
    ])
    # The window goes away as it closes. Nodes of it that a test still holds (read as the
    # window closed) are gone: read, they give nothing, and that is no failure.
    held = [access.window(APP, title), node(access, title, "push button", "Return")]
    ctx.ui.close(window, "the help window", "alt+r", "Return")
    wait_for("the help window to leave the bus", lambda: access.window(APP, title) is None)
    read = [(access.nodes(held_node), access.rows(held_node), access.showing(held_node))
            for held_node in held]
    if read != [([], [], False)] * len(held):
        raise Failure(f"the closed help window still reads as {read}")


def about(ctx):
    access = ctx.access
    ctx.ui.press(ctx.main, "alt+a", "About")
    title = "Velocitor " + ctx.version
    window = ctx.ui.find(title)
    wait_for("the About box over AT-SPI", lambda: access.window(APP, title))
    frame = access.window(APP, title)
    # The strip scrolls: what shows changes; roles, names and states do not. Its parts are
    # drawn as one picture, yet each is read as showing, and the version is read beside the
    # caption.
    rows = access.rows(frame)
    licence = [row for row in rows if row[0] == "label" and row[1].startswith("MIT License")]
    expected = [
        ("dialog", title, "enabled showing"),
        ("filler", "", "enabled showing"),
        ("filler", "", "enabled showing"),
        ("image", "Velocitor, faster names for your browser", LABEL),
        ("label", "by", LABEL),
        ("image", "the Velocitor developers", LABEL),
    ] + licence + [
        ("label", "Version " + ctx.version, LABEL),
        ("push button", "Return", BUTTON),
    ]
    if rows != expected or len(licence) != 1 or licence[0][2] != LABEL:
        raise Failure(f"the About box reads as {rows}")
    ctx.ui.close(window, "the About box", "alt+r", "Return")


def tray(ctx):
    """The Tray button hides the main window behind the icon. The hidden window that owns the
    icon is never shown: nothing of it is on the bus (a nameless frame, its text), and the
    program lists only its main window, hidden, until the icon brings it back."""
    access = ctx.access
    tray_text = "Tray Icon.  If you see this, please let us know!!!"

    def windows():
        app = access.application(APP)
        if app is None:
            return [], []
        rows = [access.read(window, access.row) for window in access.children(app)]
        return [row for row in rows if row is not None], access.nodes(app, name=tray_text)

    shown = windows()[0]
    if [row[0] for row in shown] != ["frame"]:
        raise Failure(f"before the Tray button the program reads as {shown}")
    title = shown[0][1]
    ctx.ui.press(ctx.main, "alt+t", "Tray")
    item = wait_for("the icon on the notification area", ctx.host.items)[0]
    hidden = [("frame", title, "enabled")]
    try:
        wait_for("the main window hidden, alone on the bus", lambda: windows() == (hidden, []))
        check_stays("the main window hidden, alone on the bus", lambda: windows() == (hidden, []))
    except Failure:
        rows, found = windows()
        raise Failure(f"behind the icon the program reads as {rows}, with {len(found)} nodes "
                      f'named "{tray_text}"')
    ctx.host.click(item, "Activate")
    ctx.main = ctx.ui.find(title)
    wait_for("the main window back, alone on the bus", lambda: windows() == (shown, []))


WINDOWS = {"main": main_window, "sites": sites, "verify": verify, "netscape": netscape,
           "favorites": favorites, "update": update, "help": help_window, "about": about,
           "tray": tray}


class Context:
    pass


def run_window(window_name, wayland):
    def run(binary, artifacts):
        session = Session()
        ctx = Context()
        ctx.wayland = wayland
        ctx.folder = tempfile.mkdtemp(prefix="velocitor-a11y-")
        try:
            if wayland:
                ctx.display = WaylandDisplay(start_weston(session, ctx.folder), artifacts)
            else:
                ctx.display = Display(start_xvfb(session), artifacts)
            start_bus(session, ctx.display.env)
            if window_name == "tray":
                # A D-Bus notification area on the same session bus, before the program asks
                # for one.
                from dbus_tray_e2e import Host
                ctx.host = Host(session, ctx.display.env["DBUS_SESSION_BUS_ADDRESS"])
            port = start_dnsmasq(session, ctx.folder, RECORDS)
            write_hosts(ctx.folder, STORED)
            # The update server, if asked, is a loopback port where nothing listens.
            settings = (f"[Update]\nHost=127.0.0.1\nPort={unused_port()}\nUser=velocitor\n"
                        "Password=none\nTls=off\n")
            program = start_program(session, ctx.display, binary, ctx.folder, port,
                                    settings=settings)
            ctx.version = os.environ.get("VELOCITOR_VERSION", "")
            ctx.access = Accessibility(ctx.display.env)
            ctx.ui = BusDriver(ctx) if wayland else KeysDriver(ctx)
            # A loaded machine may take a while to bring the program onto the bus.
            ctx.main = ctx.ui.find(MAIN_TITLE, timeout=60)
            WINDOWS[window_name](ctx)
            if program.poll() is not None:
                raise Failure(f"the program ended with code {program.returncode} in the test")
            ctx.display.screenshot(f"accessibility-{window_name}.png")
            if wayland:
                ctx.ui.press(ctx.ui.find(MAIN_TITLE), "alt+x", "Exit")
                try:
                    code = program.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    raise Failure("Exit did not end the program")
                if code != 0:
                    raise Failure(f"the program ended with code {code}")
            else:
                exit_program(ctx.display, program, ctx.display.find_window(MAIN_TITLE))
        finally:
            session.stop_all()
            shutil.rmtree(ctx.folder, ignore_errors=True)
    return run


if __name__ == "__main__":
    wayland = len(sys.argv) == 5 and sys.argv[4] == "wayland"
    if wayland:
        sys.argv.pop()
    if len(sys.argv) != 4 or sys.argv[3] not in WINDOWS:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    window_name = sys.argv.pop()
    sys.exit(run_main(run_window(window_name, wayland), __doc__))
