#!/usr/bin/python3
"""The Favorites import of the real Velocitor executable on an Xvfb display.

A tree of .url files in C:\\WINDOWS\\Favorites (nested folders, a hidden one, a file: shortcut,
a repeated host) is scanned through Import -> Internet Explorer with a loopback dnsmasq
answering; the hosts file must then hold the names that resolved. Leaves a screenshot of the
importer and the main window must come back when it closes.

Usage: import_favorites_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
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

RECORDS = {"www.example.org": "192.0.2.10", "daily.example": "192.0.2.13"}


def shortcut(url):
    return ("[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n"
            f"[InternetShortcut]\r\nIDList=\r\nURL={url}\r\nIconIndex=0\r\n")


SHORTCUTS = {
    "Example.url": shortcut("https://www.example.org/start"),
    "Links/Again.url": shortcut("https://www.example.org/other"),
    "News/Deep/Daily.url": shortcut("http://daily.example"),
    "News/Local.url": shortcut("file:///C:/My%20Documents/page.htm"),
    ".private/Secret.url": shortcut("http://secret.example/"),
    "Gone.url": shortcut("http://nowhere.example/"),
}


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
        write_hosts(folder, HEADER)
        favorites = os.path.join(os.path.dirname(hosts_file(folder)), "Favorites")
        for name, content in SHORTCUTS.items():
            path = os.path.join(favorites, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", newline="") as f:
                f.write(content)
        program = start_program(session, display, binary, folder, port)
        hosts = hosts_file(folder)

        main = display.find_window(MAIN_TITLE)
        open_import_entry(display, main, "i")
        window = display.find_window("Velocitor Favorites Importer")
        wait_for("the main window to hide", lambda: display.gone(main))

        display.keys(window, "alt+s")
        question = display.find_window("Resolve now?")
        display.keys(question, "Return")  # Yes is the default button
        done = display.find_window("Complete!")
        wait_for("the new entries in the hosts file",
                 lambda: hosts_lines(hosts) == HEADER + ["192.0.2.10 www.example.org",
                                                         "192.0.2.13 daily.example", ""])
        display.close_with(done, 'the "Complete!" box', "Return")
        display.screenshot("import-favorites.png", window)

        display.close_with(window, "the importer", "alt+r")
        main = display.find_window(MAIN_TITLE)
        exit_program(display, program, main)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
