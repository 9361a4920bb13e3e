#!/usr/bin/python3
"""Net Update of the real Velocitor executable on an Xvfb display, against a loopback FTP
server that holds a release signed with minisign.

Opens the update window from the main window, presses Go, answers "Update Available!" with
Yes, and checks that the verified executable is in C:\\WINDOWS\\temp and that c:\\autoexec.bat
got the NetUpdate section. Screenshots of the update window go to ARTIFACT_DIR.

Usage: net_update_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

# The shared module sits next to this script; ctest runs it from the build folder.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2e_support import (HEADER, MAIN_TITLE, TIMEOUT, Display, Failure, Session,  # noqa: E402
                         exit_program, run_main, start_program, start_xvfb, unused_port, wait_for,
                         write_hosts)

FTP_SERVER = os.path.join(HERE, "..", "support", "ftp_server.py")
USER, PASSWORD = "velocitor", "e2e-Secret-9"
EXE = b"MZ new Velocitor " + bytes(range(256)) * 40


def start_ftp(session, folder):
    """The FTP server on 127.0.0.1 serving folder/root; returns its port."""
    port_file = os.path.join(folder, "ftp.port")
    session.start(["/usr/bin/python3", FTP_SERVER, "--root", os.path.join(folder, "root"),
                   "--user", USER, "--password", PASSWORD, "--port-file", port_file],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def port():
        try:
            with open(port_file) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None
    return wait_for("the FTP server", port)


def publish(folder):
    """A release in folder/root, signed with a new key; returns the public key line."""
    root = os.path.join(folder, "root")
    os.makedirs(root)
    keys = os.path.join(folder, "keys")
    os.makedirs(keys)
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(keys, "pub"), "-s",
                    os.path.join(keys, "key")], check=True, capture_output=True, timeout=TIMEOUT)
    with open(os.path.join(root, "updates.txt"), "wb") as f:
        f.write(b"9.1\r\nmake lookups faster still\r\nVelocitor-9.1.exe\r\n")
    exe = os.path.join(root, "Velocitor-9.1.exe")
    with open(exe, "wb") as f:
        f.write(EXE)
    subprocess.run(["minisign", "-S", "-s", os.path.join(keys, "key"), "-m", exe], check=True,
                   capture_output=True, timeout=TIMEOUT)
    with open(os.path.join(keys, "pub")) as f:
        return f.read().splitlines()[1]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session), artifacts)
        key = publish(folder)
        port = start_ftp(session, folder)
        write_hosts(folder, HEADER)
        drive_c = os.path.join(folder, "drive_c")
        with open(os.path.join(drive_c, "autoexec.bat"), "wb") as f:
            f.write(b"@echo off\r\nPATH C:\\WINDOWS\r\n")
        program = start_program(
            session, display, binary, folder, unused_port(),
            settings=f"[Update]\nHost=127.0.0.1\nPort={port}\nUser={USER}\n"
                     f"Password={PASSWORD}\nTls=off\nPublisherKey={key}\n")

        main = display.find_window(MAIN_TITLE)
        display.keys(main, "alt+u")
        update = display.find_window("Velocitor NetUpdate")
        display.keys(update, "alt+g")

        # The question box carries the program's title, as the main window does.
        def question():
            return [w for w in display.xdotool("search", "--onlyvisible", "--name",
                                               "^Velocitor$") if w != main]
        box = wait_for('the "Update Available!" box', question)[-1]
        display.keys(box, "Return")  # Yes is the default button

        restart = display.find_window("System must be restarted")
        display.screenshot("net-update-restart.png")
        display.close_with(restart, "the restart box", "Return")
        display.screenshot("net-update.png", update)

        temp_exe = os.path.join(drive_c, "WINDOWS", "temp", "Velocitor.exe")
        if read(temp_exe) != EXE:
            raise Failure("C:\\WINDOWS\\temp\\Velocitor.exe is not the published executable")
        if sorted(os.listdir(os.path.dirname(temp_exe))) != ["Velocitor.exe"]:
            raise Failure("other files in C:\\WINDOWS\\temp: "
                          + repr(os.listdir(os.path.dirname(temp_exe))))
        program_folder = "Z:" + os.path.dirname(os.path.realpath(binary)).replace("/", "\\")
        expected = ("@echo off\r\n"
                    "REM Added by Velocitor NetUpdate\r\n"
                    "if exist C:\\WINDOWS\\temp\\Velocitor.exe del "
                    f"{program_folder}\\Velocitor.exe\r\n"
                    "if exist C:\\WINDOWS\\temp\\Velocitor.exe move "
                    f"C:\\WINDOWS\\temp\\Velocitor.exe {program_folder}\r\n"
                    "PATH C:\\WINDOWS\r\n"
                    "REM End of NetUpdate Section.\r\n").encode()
        autoexec = read(os.path.join(drive_c, "autoexec.bat"))
        if autoexec != expected:
            raise Failure("c:\\autoexec.bat is " + repr(autoexec))

        display.close_with(update, "the update window", "alt+r")
        exit_program(display, program, main)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
