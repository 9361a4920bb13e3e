#!/usr/bin/python3
"""The real Velocitor executable on an Xvfb display, driven with xdotool.

First start on an empty drive folder (answers "Create New Database?" with Yes), adds a name
that a loopback dnsmasq resolves, checks the hosts file, runs Go with an empty name (the
"Error!" box), saves a screenshot of the main window and leaves through Exit.

Usage: main_window_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

NAME = "e2e.velocitor.test"
ADDRESS = "192.0.2.45"
HEADER = [
    "# Velocitor IP Database. DO NOT MODIFY!",
    "# You may cause Velocitor to fail parsing this file!",
    "127.0.0.1 localhost",
]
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


def free_port():
    # A port that is free for both UDP and TCP on loopback (dnsmasq binds both).
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind(("127.0.0.1", 0))
            port = udp.getsockname()[1]
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
                try:
                    tcp.bind(("127.0.0.1", port))
                except OSError:
                    continue
            return port
    raise Failure("no free port")


def dns_answers(port, name):
    """True when the server on 127.0.0.1:port answers an A query for name."""
    query = struct.pack(">HHHHHH", 0x5645, 0x0100, 1, 0, 0, 0)
    for label in name.split("."):
        query += bytes([len(label)]) + label.encode()
    query += b"\0" + struct.pack(">HH", 1, 1)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.settimeout(0.3)
        try:
            sock.sendto(query, ("127.0.0.1", port))
            reply = sock.recv(512)
        except OSError:
            return False
    return len(reply) >= 12 and struct.unpack(">H", reply[6:8])[0] > 0


class Session:
    """Every process started here, stopped by pid at the end, whatever happened."""

    def __init__(self):
        self.processes = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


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


def start_dnsmasq(session, folder):
    records = os.path.join(folder, "records")
    with open(records, "w") as f:
        f.write(f"{ADDRESS} {NAME}\n")
    port = free_port()
    session.start(["dnsmasq", "--no-daemon", "--conf-file=/dev/null", f"--port={port}",
                   "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv",
                   "--no-hosts", "--local=/#/", f"--addn-hosts={records}", "--pid-file",
                   "--user=" + (os.environ.get("USER") or "root")],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("dnsmasq", lambda: dns_answers(port, NAME))
    return port


class Display:
    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                text=True, timeout=TIMEOUT)
        return result.stdout.split() if result.returncode == 0 else []

    def find_window(self, title):
        """The visible window with exactly this title."""
        found = wait_for(f'a window titled "{title}"',
                         lambda: self.xdotool("search", "--onlyvisible", "--name",
                                              "^" + title.replace("?", "\\?") + "$"))
        return found[-1]

    def gone(self, window):
        return window not in self.xdotool("search", "--onlyvisible", "--name", ".*")

    def keys(self, window, *keys):
        # No window manager runs: give the window the input focus ourselves.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, window, text):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("type", "--delay", "20", text)


def hosts_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1").split("\r\n")
    except OSError:
        return None


def run(binary, artifacts):
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        display = Display(start_xvfb(session))
        port = start_dnsmasq(session, folder)

        drive_c = os.path.join(folder, "drive_c")
        config = os.path.join(folder, "Velocitor.ini")
        with open(config, "w") as f:
            f.write(f"[Paths]\nDriveC={drive_c}\n[Resolver]\nDnsServers=127.0.0.1:{port}\n")
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(display.env, VELOCITOR_CONFIG=config, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=runtime)
        program = session.start([binary], env=env, cwd=folder)
        hosts = os.path.join(drive_c, "WINDOWS", "hosts")

        # First start: no hosts file yet.
        prompt = display.find_window("Create New Database?")
        display.keys(prompt, "Return")  # Yes is the default button
        main = display.find_window("Velocitor")
        wait_for("the new hosts file", lambda: hosts_lines(hosts) == HEADER + [""])

        display.type(main, NAME)
        display.keys(main, "Return")
        wait_for(f'"{ADDRESS} {NAME}" in the hosts file',
                 lambda: hosts_lines(hosts) == HEADER + [f"{ADDRESS} {NAME}", ""])

        os.makedirs(artifacts, exist_ok=True)
        screenshot = os.path.join(artifacts, "main-window.png")
        subprocess.run(["import", "-window", main, screenshot], env=display.env, check=True,
                       timeout=TIMEOUT)

        # The text box was emptied by the add: Go now has no name.
        display.keys(main, "Return")
        error = display.find_window("Error!")
        display.keys(error, "Return")
        wait_for('the "Error!" box to close', lambda: display.gone(error))

        display.keys(main, "alt+x")
        try:
            code = program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("Exit did not end the program")
        if code != 0:
            raise Failure(f"the program ended with code {code}")
        if hosts_lines(hosts) != HEADER + [f"{ADDRESS} {NAME}", ""]:
            raise Failure("the hosts file changed after the add: " + repr(hosts_lines(hosts)))
        print("screenshot:", screenshot)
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
