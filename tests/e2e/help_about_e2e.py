#!/usr/bin/python3
"""The help window and the About box of the real Velocitor executable on an Xvfb display.

HTML files are associated with a fake browser (XDG folders inside the test's folder) that
records its arguments. Help opens the help window; a click on the help desk link must start
the browser with the page's exact address and leave no probe file on drive C:. About opens
the About box, whose strip must scroll. Screenshots of both windows go to ARTIFACT_DIR.

Usage: help_about_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, MAIN_TITLE, Display, Failure, Session, exit_program,  # noqa: E402
                         run_main, start_program, start_xvfb, unused_port, wait_for, write_hosts)

SERVER = "www.example.org"
HELP_DESK = f"http://{SERVER}/~tolvar/helpdesk/velo4x.html"


def install_fake_browser(folder, display):
    """text/html opens a script that writes its arguments to folder/launches/."""
    records = os.path.join(folder, "launches")
    applications = os.path.join(folder, "data", "applications")
    config = os.path.join(folder, "config")
    for path in (records, applications, config):
        os.makedirs(path, exist_ok=True)
    os.symlink("/usr/share/mime", os.path.join(folder, "data", "mime"))
    recorder = os.path.join(folder, "browser.sh")
    with open(recorder, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{records}/launch.$$.part"\n'
                f'mv "{records}/launch.$$.part" "{records}/launch.$$"\n')
    os.chmod(recorder, stat.S_IRWXU)
    with open(os.path.join(applications, "fake-browser.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Fake Browser\n"
                f"MimeType=text/html;\nExec={recorder} %u\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/html=fake-browser.desktop\n")
    # start_program points XDG_CONFIG_HOME and XDG_DATA_HOME into folder; hide the machine's
    # own applications and associations as well.
    display.env.update(XDG_DATA_DIRS=os.path.join(folder, "data"), XDG_CONFIG_DIRS=config)
    display.env.pop("XDG_CURRENT_DESKTOP", None)
    return records


def launches(records):
    found = []
    for name in sorted(os.listdir(records)):
        if not name.endswith(".part"):
            with open(os.path.join(records, name)) as f:
                found.append(f.read().splitlines())
    return found


def pixels(path):
    return subprocess.run(["convert", path, "rgb:-"], capture_output=True, check=True,
                          timeout=20).stdout


def click(display, window, x, y):
    """A left click at pixel x, y of the window's client area."""
    display.xdotool("mousemove", "--window", window, str(x), str(y))
    time.sleep(0.2)
    display.xdotool("click", "1")


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        records = install_fake_browser(folder, display)
        write_hosts(folder, HEADER)
        program = start_program(session, display, binary, folder, unused_port(),
                                settings=f"[Help]\nWebServer={SERVER}\n")
        main = display.find_window(MAIN_TITLE)

        display.keys(main, "alt+h")
        help_window = display.find_window("Velocitor Help.")
        time.sleep(0.5)
        display.screenshot("help-window.png", help_window)
        # LblHelpDesk: 360, 855 twips (24, 57 pixels), 825 x 285 twips.
        click(display, help_window, 24 + 20, 57 + 8)
        wait_for("the browser to be started", lambda: launches(records))
        if launches(records) != [[HELP_DESK]]:
            raise Failure("the browser was started with " + repr(launches(records)))
        drive_c = os.path.join(folder, "drive_c")
        if any(name.lower().endswith(".htm") for name in os.listdir(drive_c)):
            raise Failure("a probe file was left on drive C: " + repr(os.listdir(drive_c)))
        display.close_with(help_window, "the help window", "alt+r")

        display.keys(main, "alt+a")
        about = display.find_window("Velocitor 4.22")
        # The strip comes in from below at about 27 pixels a second: the title picture is in
        # view after 8 s, the banner and the start of the licence text after 14 s.
        time.sleep(8)
        first = display.screenshot("about-box-artwork.png", about)
        time.sleep(6)
        second = display.screenshot("about-box-license.png", about)
        if pixels(first) == pixels(second):
            raise Failure("the About box did not scroll")
        display.close_with(about, "the About box", "alt+r")

        exit_program(display, program, main)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
