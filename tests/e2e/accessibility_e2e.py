#!/usr/bin/python3
"""One window of the real Velocitor executable read over the accessibility bus, as a screen
reader reads it: the window and every node in it as (role, name, states), compared with the
window's table. Where the window shows a run's progress, the run is started and the changes
must arrive over the bus as events.

Usage: accessibility_e2e.py VELOCITOR_BINARY ARTIFACT_DIR WINDOW
WINDOW is one of: main, sites, verify, netscape, favorites, update, help, about
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from accessibility import Accessibility, start_bus  # noqa: E402
from e2e_support import (HEADER, Display, Failure, Session, exit_program,  # noqa: E402
                         run_main, start_dnsmasq, start_program, start_xvfb, unused_port,
                         wait_for, write_hosts)

APP = "Velocitor"
RECORDS = {"www.example.org": "192.0.2.10", "shop.example.com": "192.0.2.11"}
# www.example.org is stored with an old address: the verify run fixes it.
STORED = HEADER + ["192.0.2.99 www.example.org"]

# States, as rows show them.
BUTTON = "enabled focusable showing"
LABEL = "enabled read-only showing"
EDIT = "enabled focusable editable showing"
# Qt reads a read-only text box as "editable read-only".
LOCKED = "enabled focusable editable read-only showing"

MAIN = [
    ("frame", "Velocitor", "enabled showing"),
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


def open_import_entry(display, main, key):
    """Import (Alt+I) pops up the menu, a window of its own; the key picks the entry."""
    before = set(display.xdotool("search", "--onlyvisible", "--class", "."))
    display.keys(main, "alt+i")
    wait_for("the Import menu",
             lambda: set(display.xdotool("search", "--onlyvisible", "--class", ".")) - before)
    display.run("xdotool", "key", key)


# ---- The windows ---------------------------------------------------------------------------

def main_window(ctx):
    check_table(ctx.access, "Velocitor", MAIN)
    check_description(ctx.access, "Velocitor", "text", "Server",
                      "Enter the domain address here (eg www.example.com)")


def sites(ctx):
    display, access = ctx.display, ctx.access
    display.keys(ctx.main, "alt+s")
    title = "Velocitor - View Sites"
    window = display.find_window(title)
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
    display.close_with(window, "the site list", "alt+r")


def verify(ctx):
    display, access = ctx.display, ctx.access
    display.keys(ctx.main, "alt+v")
    title = "Velocitor Verify All"
    window = display.find_window(title)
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
        ("label", "Correct Servers:", LABEL),
        ("label", "Correct Servers: 0", LABEL),
        ("label", "Fixed Servers:", LABEL),
        ("label", "Fixed Servers: 0", LABEL),
        ("label", "Errors:", LABEL),
        ("label", "Errors: 0", LABEL),
        ("image", "Progress", LABEL),
        ("label", "Progress: 0%", LABEL),
        ("push button", "Start", BUTTON),
        ("push button", "Return", BUTTON),
        ("push button", "Tray", BUTTON),
    ]
    check_table(access, title, rows)
    check_description(access, title, "image", "Progress",
                      "Fills from the left as the servers are verified")

    # The run: what a sighted user watches change must reach the bus.
    events = access.record_events("object:property-change:accessible-name",
                                  "object:text-changed:insert")
    display.keys(window, "alt+s")
    wait_event(access, events, '"Working..." in Actual IP',
               lambda kind, name, role, data: kind.startswith("object:text-changed") and
               name == "Actual IP" and data == "Working...")
    wait_event(access, events, "the fixed counter going to 1",
               lambda kind, name, role, data: kind.startswith("object:property-change") and
               data == "Fixed Servers: 1")
    wait_event(access, events, "the percentage reaching 100%",
               lambda kind, name, role, data: kind.startswith("object:property-change") and
               data == "Progress: 100%")
    display.close_with(window, "the verify window", "alt+r")


def netscape(ctx):
    display, access = ctx.display, ctx.access
    open_import_entry(display, ctx.main, "n")
    title = "Velocitor Import Bookmarks"
    window = display.find_window(title)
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
    display.type(window, export)
    display.keys(window, "alt+i")
    question = display.find_window("Add Servers Now?")
    wait_event(access, events, "the import status",
               lambda kind, name, role, data: data == "Status: Found 1 unique Servers.")
    display.keys(question, "Return")  # Yes
    display.close_with(display.find_window("Operation Comlete"), "the done box", "Return")
    display.close_with(window, "the import window", "alt+r")


def favorites(ctx):
    display, access = ctx.display, ctx.access
    favourites = os.path.join(ctx.folder, "drive_c", "Windows", "Favorites")
    os.makedirs(os.path.join(favourites, "Links"))
    with open(os.path.join(favourites, "Shop.url"), "w") as f:
        f.write("[InternetShortcut]\r\nURL=http://shop.example.com/\r\n")
    # The open folder, the folders above it (one row each, indented by depth) and below it.
    parts = ["/"] + favourites.strip("/").split("/") + ["Links"]
    folders = [("list item", "  " * depth + part, "enabled focusable showing")
               for depth, part in enumerate(parts)]
    open_import_entry(display, ctx.main, "i")
    title = "Velocitor Favorites Importer"
    window = display.find_window(title)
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
    display.keys(window, "alt+s")
    question = display.find_window("Resolve now?")
    for text in ("Number of bookmarks found: 1", "Number of Unique Domains: 1"):
        wait_event(access, events, f'"{text}"',
                   lambda kind, name, role, data, text=text: data == text)
    display.keys(question, "Return")  # Yes
    wait_event(access, events, "the name being resolved",
               lambda kind, name, role, data: data == "Resolving Domain: 1")
    display.close_with(display.find_window("Complete!"), "the done box", "Return")
    display.close_with(window, "the import window", "alt+r")


def update(ctx):
    display, access = ctx.display, ctx.access
    display.keys(ctx.main, "alt+u")
    title = "Velocitor NetUpdate"
    window = display.find_window(title)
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
    display.keys(window, "alt+g")
    wait_event(access, events, '"Connecting to Server..." in Status',
               lambda kind, name, role, data: name == "Status" and
               data == "Connecting to Server...")
    box = wait_for("the failure box", lambda: [
        w for w in display.xdotool("search", "--onlyvisible", "--name", "^Velocitor$")
        if w != ctx.main])[-1]
    display.close_with(box, "the failure box", "Return")
    display.close_with(window, "the update window", "alt+r")


def help_window(ctx):
    display, access = ctx.display, ctx.access
    display.keys(ctx.main, "alt+h")
    title = "Velocitor Help."
    window = display.find_window(title)
    link = "enabled focusable showing"
    check_table(access, title, [
        ("dialog", title, "enabled showing"),
        ("image", "Velocitor", LABEL),
        ("image", "Help Desk", LABEL),
        ("link", "Click Here", link),
        ("label", "to visit the Velocitor 4 helpdesk. This should answer most of your "
                  "questions regarding Velocitor.", LABEL),
        ("link", "Click Here", link),
        ("label", "to visit the technical support section of our web site.", LABEL),
        ("link", "Click Here", link),
        ("label", "to search our web site for your answers.", LABEL),
        ("label", "NOTE!  All of the above needs an active Internet Connection.", LABEL),
        ("push button", "Return", BUTTON),
    ])
    links = access.nodes(access.window(APP, title), "link")
    described = [item.get_description() for item in links]
    wanted = ["to visit the Velocitor 4 helpdesk. This should answer most of your questions "
              "regarding Velocitor.", "to visit the technical support section of our web site.",
              "to search our web site for your answers."]
    if described != wanted:
        raise Failure(f"the links are described as {described}")
    display.close_with(window, "the help window", "alt+r")


def about(ctx):
    display, access = ctx.display, ctx.access
    display.keys(ctx.main, "alt+a")
    title = "Velocitor " + ctx.version
    window = display.find_window(title)
    wait_for("the About box over AT-SPI", lambda: access.window(APP, title))
    frame = access.window(APP, title)
    # The strip scrolls: what shows changes; roles and names do not.
    rows = [(role, name) for role, name, _ in access.rows(frame)]
    licence = [row for row in rows if row[0] == "label" and row[1].startswith("MIT License")]
    expected = [
        ("dialog", title),
        ("filler", ""),
        ("filler", ""),
        ("image", "Velocitor, faster names for your browser"),
        ("label", "by"),
        ("image", "the Velocitor developers"),
    ] + licence + [("push button", "Return")]
    if rows != expected or len(licence) != 1:
        raise Failure(f"the About box reads as {rows}")
    display.close_with(window, "the About box", "alt+r")


WINDOWS = {"main": main_window, "sites": sites, "verify": verify, "netscape": netscape,
           "favorites": favorites, "update": update, "help": help_window, "about": about}


class Context:
    pass


def run_window(window_name):
    def run(binary, artifacts):
        session = Session()
        ctx = Context()
        ctx.folder = tempfile.mkdtemp(prefix="velocitor-a11y-")
        try:
            ctx.display = Display(start_xvfb(session), artifacts)
            start_bus(session, ctx.display.env)
            port = start_dnsmasq(session, ctx.folder, RECORDS)
            write_hosts(ctx.folder, STORED)
            # The update server, if asked, is a loopback port where nothing listens.
            settings = (f"[Update]\nHost=127.0.0.1\nPort={unused_port()}\nUser=velocitor\n"
                        "Password=none\nTls=off\n")
            program = start_program(session, ctx.display, binary, ctx.folder, port,
                                    settings=settings)
            ctx.version = os.environ.get("VELOCITOR_VERSION", "")
            ctx.main = ctx.display.find_window("Velocitor")
            ctx.access = Accessibility(ctx.display.env)
            WINDOWS[window_name](ctx)
            ctx.display.screenshot(f"accessibility-{window_name}.png")
            exit_program(ctx.display, program, ctx.display.find_window("Velocitor"))
        finally:
            session.stop_all()
            shutil.rmtree(ctx.folder, ignore_errors=True)
    return run


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in WINDOWS:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    window_name = sys.argv.pop()
    sys.exit(run_main(run_window(window_name), __doc__))
