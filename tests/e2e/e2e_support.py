"""What the end-to-end tests share: an Xvfb display (or a headless weston), a loopback dnsmasq,
the program started on a temporary drive C: with its own settings, xdotool, and screenshots.

Every process is started through a Session and stopped by its pid in the test's finally. The
program is only ever pointed at DNS servers on 127.0.0.1 that the test owns.
"""

import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

# The system's hosts file in a mount namespace of the test's own
# (tests/support/system-hosts-namespace), changed by the user nobody.
NOBODY = 65534
NAMESPACE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support",
                         "system-hosts-namespace")
SKIP = 77  # the namespace script: no namespace can be made here
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
# /etc/hosts as Debian installs it: the machine's own name, a blank line, the IPv6 lines.
DEBIAN_HOSTS = (b"127.0.0.1\tlocalhost\n"
                b"127.0.1.1\thost.example.org\thost\n"
                b"\n"
                b"# The following lines are desirable for IPv6 capable hosts\n"
                b"::1     localhost ip6-localhost ip6-loopback\n"
                b"ff02::1 ip6-allnodes\n"
                b"ff02::2 ip6-allrouters\n")

# The main window's caption on the hosts file that start_program names.
MAIN_TITLE = "Velocitor - C:\\WINDOWS\\hosts"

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


def let_step_end(seconds=1.0):
    """A Go or a Delete writes the hosts file before its busy step ends, and input that
    reaches the window before the step has ended is dropped, by design. A test that waited
    for the file gives the step time to end before its next key or click."""
    time.sleep(seconds)


def check_stays(what, probe, seconds=1.0):
    """probe must hold for a while, not only at one moment."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not probe():
            raise Failure(what)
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


def unused_port():
    """A loopback UDP port that nothing listens on (the program is never meant to ask it)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        return udp.getsockname()[1]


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
    """Every process started here, stopped by pid at the end, also when the test fails."""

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


def title_pattern(title):
    """The xdotool --name pattern (a POSIX extended regular expression) for windows titled
    title; the "\\" of a Windows path and the "?" of a question are taken as they are."""
    return "^" + title.replace("\\", "\\\\").replace("?", "\\?") + "$"


# The titles of the program's main window and of its boxes, as one xdotool --name pattern.
PROGRAM_TITLES = f"({title_pattern('Velocitor')})|({title_pattern(MAIN_TITLE)})"


def start_xvfb(session, arguments=()):
    """A new Xvfb on a display number it picks itself, with more server options in arguments;
    returns the display name."""
    read_end, write_end = os.pipe()
    try:
        session.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-noreset", *arguments], pass_fds=(write_end,),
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


class Skip(Exception):
    """What the test needs cannot be had here: run_main exits with 77, ctest's skip."""


class NoCompositor(Skip):
    """weston is not installed or cannot start here: a Wayland run is skipped (exit code 77)."""


def start_weston(session, folder):
    """A headless weston, a Wayland compositor without any screen; returns the full path of its
    socket (WAYLAND_DISPLAY may be a full path)."""
    if shutil.which("weston") is None:
        raise NoCompositor("weston is not installed")
    runtime = os.path.join(folder, "weston")
    os.makedirs(runtime, 0o700, exist_ok=True)
    with open(os.path.join(folder, "weston.log"), "w") as log:
        weston = session.start(["weston", "--backend=headless-backend.so",
                                "--socket=wayland-velocitor", "--idle-time=0", "--width=1024",
                                "--height=768"],
                               env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                               stdout=log, stderr=subprocess.STDOUT)
    socket_path = os.path.join(runtime, "wayland-velocitor")
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(socket_path):
        if weston.poll() is not None or time.monotonic() > deadline:
            with open(os.path.join(folder, "weston.log")) as log:
                raise NoCompositor("weston did not start:\n" + log.read())
        time.sleep(0.1)
    return socket_path


def start_dnsmasq(session, folder, records):
    """dnsmasq on 127.0.0.1 answering only records ({name: address}); returns its port once it
    answers the first name."""
    path = os.path.join(folder, "records")
    with open(path, "w") as f:
        f.writelines(f"{address} {name}\n" for name, address in records.items())
    port = free_port()
    session.start(["dnsmasq", "--no-daemon", "--conf-file=/dev/null", f"--port={port}",
                   "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv",
                   "--no-hosts", "--local=/#/", f"--addn-hosts={path}", "--pid-file",
                   "--user=" + (os.environ.get("USER") or "root")],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("dnsmasq", lambda: dns_answers(port, next(iter(records))))
    return port


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_session_bus(session, folder):
    """A session bus of the test's own, as a desktop session has one; returns its address.
    Its configuration is the session bus's without the service folders, so that nothing
    installed on the machine is started on it."""
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(folder=folder))
    bus = session.start(["dbus-daemon", "--nofork", "--print-address", "--config-file=" + config],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ready, _, _ = select.select([bus.stdout], [], [], TIMEOUT)
    address = bus.stdout.readline().strip() if ready else ""
    if not address:
        raise Failure("dbus-daemon did not print its address")
    return address


class Display:
    def __init__(self, display, artifacts, bus=None):
        """bus: the address of the test's session bus; without one the programs on this
        display see no session bus (never the one of the machine's own session)."""
        self.env = dict(os.environ, DISPLAY=display)
        if bus:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = bus
        else:
            self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.artifacts = artifacts

    def run(self, *args):
        """The standard output of a command on this display; "" when it fails."""
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        return result.stdout if result.returncode == 0 else ""

    def xdotool(self, *args):
        return self.run("xdotool", *args).split()

    def find_window(self, title):
        """The visible window with exactly this title."""
        found = wait_for(f'a window titled "{title}"',
                         lambda: self.xdotool("search", "--onlyvisible", "--name",
                                              title_pattern(title)))
        return found[-1]

    def find_other_window(self, title, besides):
        """A visible window with exactly this title that is not the window besides (a box
        with its owner's caption)."""
        pattern = title_pattern(title)
        found = wait_for(f'a second window titled "{title}"', lambda: [
            w for w in self.xdotool("search", "--onlyvisible", "--name", pattern)
            if w != besides])
        return found[-1]

    def gone(self, window):
        return window not in self.xdotool("search", "--onlyvisible", "--name", ".*")

    def keys(self, window, *keys):
        # No window manager runs: give the window the input focus ourselves.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def close_with(self, window, what, *keys):
        """Presses keys in a window and waits until it is gone ("what to close")."""
        self.keys(window, *keys)
        wait_for(f"{what} to close", lambda: self.gone(window))

    def type(self, window, text):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("type", "--delay", "20", text)

    def screenshot(self, name, window="root"):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name)
        subprocess.run(["import", "-window", window, path], env=self.env, check=True,
                       timeout=TIMEOUT)
        print("screenshot:", path)
        return path


class WaylandDisplay(Display):
    """A Wayland compositor's socket: the programs on it get no X display. Nothing outside a
    Wayland client can send it input or find its windows, so the tests drive the program over
    the accessibility bus there."""

    def __init__(self, socket_path, artifacts, bus=None):
        super().__init__("", artifacts, bus)
        self.env.pop("DISPLAY", None)
        self.env["WAYLAND_DISPLAY"] = socket_path

    def screenshot(self, name, window="root"):
        print("no screenshot on Wayland:", name)
        return None


def hosts_file(folder):
    """The native path of C:\\WINDOWS\\hosts for a program started on folder."""
    return os.path.join(folder, "drive_c", "WINDOWS", "hosts")


def hosts_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1").split("\r\n")
    except OSError:
        return None


def write_hosts(folder, lines):
    path = hosts_file(folder)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())


def start_program(session, display, binary, folder, dns_port, *arguments, settings="",
                  runtime=None, **popen):
    """The program with drive C: in folder and its hosts file C:\\WINDOWS\\hosts there (named by
    the setting WindowsDir: never the system's), its own settings (more sections in settings),
    asking 127.0.0.1:dns_port, and its configuration, data, cache and runtime folders inside
    folder too (runtime: another runtime and temporary folder, as another session has).
    popen goes to subprocess.Popen (preexec_fn to set a limit, or cwd to start it in another
    folder than folder, for example)."""
    drive_c = os.path.join(folder, "drive_c")
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "Velocitor.ini")
    with open(config, "w") as f:
        f.write(f"[Paths]\nDriveC={drive_c}\nWindowsDir=C:\\WINDOWS\n"
                f"[Resolver]\nDnsServers=127.0.0.1:{dns_port}\n")
        f.write(settings)
    runtime = runtime or os.path.join(folder, "runtime")
    os.makedirs(runtime, 0o700, exist_ok=True)
    platform = "wayland" if "WAYLAND_DISPLAY" in display.env else "xcb"
    env = dict(display.env, VELOCITOR_CONFIG=config, QT_QPA_PLATFORM=platform,
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=runtime)
    if runtime != os.path.join(folder, "runtime"):
        env["TMPDIR"] = runtime
    env.pop("QT_QPA_PLATFORMTHEME", None)
    return session.start([binary, *arguments], env=env, **{"cwd": folder, **popen})


def exit_program(display, program, main):
    """Leaves through Exit (access key X); the program must end with code 0."""
    display.keys(main, "alt+x")
    try:
        code = program.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("Exit did not end the program")
    if code != 0:
        raise Failure(f"the program ended with code {code}")


def run_main(run, usage):
    """The command line of a test script: run(binary, artifacts), exit code 0 when it passed,
    77 (a skip) when it needs what cannot be had here (a Wayland compositor that cannot
    start, a mount namespace)."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if len(sys.argv) != 3:
        print(usage, file=sys.stderr)
        return 2
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except Skip as reason:
        print("SKIPPED:", reason, file=sys.stderr)
        return 77
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    print("passed")
    return 0
