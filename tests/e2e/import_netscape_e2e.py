#!/usr/bin/python3
"""The bookmark import of the real Velocitor executable on an Xvfb display.

A browser-style bookmark export (nested folders, icon data, a place: query, a repeated host,
a stored host) is imported through Import -> Netscape with a loopback dnsmasq answering; the
hosts file must then hold the names that resolved. Leaves a screenshot of the import window
and the main window must come back when it closes.

Usage: import_netscape_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, MAIN_TITLE, Display, Session, exit_program,  # noqa: E402
                         hosts_file, hosts_lines, run_main, start_dnsmasq, start_program,
                         start_xvfb, wait_for, write_hosts)

RECORDS = {"www.example.org": "192.0.2.10", "shop.example.com": "192.0.2.11",
           "stored.example": "192.0.2.12"}
ICON = "data:image/png;base64," + "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAB//8AAP//" * 400
EXPORT = f"""<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>

<DL><p>
    <DT><H3 ADD_DATE="1690000000" LAST_MODIFIED="1700000000">Daily</H3>
    <DL><p>
        <DT><A HREF="https://www.example.org/news/" ADD_DATE="1690000001" ICON="{ICON}">News</A>
        <DT><A HREF="https://me@shop.example.com:8443/cart" ADD_DATE="1690000002">Shop</A>
        <DT><A HREF="https://www.example.org/weather" ADD_DATE="1690000003">Weather</A>
        <DT><A HREF="https://stored.example/" ADD_DATE="1690000004">Stored</A>
    </DL><p>
    <DT><A HREF="place:sort=8&maxResults=10" ADD_DATE="1690000005">Most Visited</A>
    <HR>
    <DT><A HREF="https://nowhere.example/" ADD_DATE="1690000006">Gone</A>
</DL><p>
"""


def open_import_entry(display, main, key):
    """Import (Alt+I) pops up the menu, a window of its own; the key picks the entry."""
    before = set(display.xdotool("search", "--onlyvisible", "--class", "."))
    display.keys(main, "alt+i")
    wait_for("the Import menu",
             lambda: set(display.xdotool("search", "--onlyvisible", "--class", ".")) - before)
    display.run("xdotool", "key", key)


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        port = start_dnsmasq(session, folder, RECORDS)
        stored = HEADER + ["192.0.2.12 stored.example"]
        write_hosts(folder, stored)
        export = os.path.join(folder, "bookmarks.html")
        with open(export, "w") as f:
            f.write(EXPORT)
        program = start_program(session, display, binary, folder, port)
        hosts = hosts_file(folder)

        main = display.find_window(MAIN_TITLE)
        open_import_entry(display, main, "n")
        window = display.find_window("Velocitor Import Bookmarks")
        wait_for("the main window to hide", lambda: display.gone(main))

        display.type(window, export)
        display.keys(window, "alt+i")
        question = display.find_window("Add Servers Now?")
        display.keys(question, "Return")  # Yes is the default button
        done = display.find_window("Operation Comlete")
        wait_for("the new entries in the hosts file",
                 lambda: hosts_lines(hosts) == HEADER + ["192.0.2.10 www.example.org",
                                                         "192.0.2.11 shop.example.com",
                                                         "192.0.2.12 stored.example", ""])
        display.close_with(done, 'the "Operation Comlete" box', "Return")
        display.screenshot("import-bookmarks.png", window)

        display.close_with(window, "the import window", "alt+r")
        main = display.find_window(MAIN_TITLE)
        exit_program(display, program, main)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
