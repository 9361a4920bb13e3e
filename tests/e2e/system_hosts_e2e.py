#!/usr/bin/python3
"""The real Velocitor window on the system's hosts file, run as the user nobody.

Each run happens in a mount namespace of its own (tests/support/system-hosts-namespace): /etc
is an overlay whose hosts file has Debian's layout, with a private system bus, polkitd, the
build tree's polkit action and a rule for the user nobody. The program is started there as
uid 65534 through `velocitor` on an Xvfb that only holders of its cookie may use, asking a
loopback dnsmasq; its settings name no hosts file.

1. Rule YES, started with no argument (the system's file is the default): the caption is
   "Velocitor"; no "Create New Database?" at the start; a Go stores the name through pkexec
   and the hosts helper, and `getent hosts` in the namespace answers its address; Debian's
   lines stay byte for byte; a Go with Delete checked takes it out again. The main window's
   screenshot goes to ARTIFACT_DIR/system-hosts.png.
2. Rule NO, with "--hosts-file /etc/hosts": a Go shows one stop box saying that /etc/hosts was
   not changed, and how to use Velocitor's own file instead; a second Go's box says the first
   part only. The file is byte for byte as it was. The boxes' text is read over the
   accessibility bus, by a reader that runs as nobody too (the buses of a user let only that
   user in).
3. With "--hosts-file C:\\WINDOWS\\hosts": the caption names that file, and a Go stores the
   name there, not in /etc/hosts.

The program must run as uid 65534 throughout, and the machine's own /etc/hosts must be byte
for byte the same after the test. Exit code 77 (a skip) only when no such namespace can be
made here.

Usage: system_hosts_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
(the polkit action file in the environment variable VELOCITOR_HOSTS_POLICY)
       system_hosts_e2e.py --windows   (the reader: the program's windows as JSON)
"""

import json
import os
import secrets
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (AS_NOBODY, DEBIAN_HOSTS, HEADER, MAIN_TITLE, NAMESPACE,  # noqa: E402
                         NOBODY, SKIP, TIMEOUT, Display, Failure, Session, check_stays,
                         hosts_lines, start_dnsmasq, start_xvfb, title_pattern, wait_for)

NAME = "www.velocitor.test"
ADDRESS = "192.0.2.77"
WITH_NAME = DEBIAN_HOSTS + f"# BEGIN Velocitor\n{ADDRESS} {NAME}\n# END Velocitor\n".encode()
EMPTY_BLOCK = DEBIAN_HOSTS + b"# BEGIN Velocitor\n# END Velocitor\n"


class Skip(Exception):
    pass


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_nobodys(path, mode=0o755):
    os.makedirs(path, mode, exist_ok=True)
    os.chmod(path, mode)
    os.chown(path, NOBODY, NOBODY)
    return path


def write_xauthority(path):
    """A cookie for any display of this machine (FamilyWild), readable by nobody only; the
    test's own X clients run as root and read it too."""
    def field(data):
        return struct.pack(">H", len(data)) + data
    entry = (struct.pack(">H", 0xFFFF) + field(b"") + field(b"") +
             field(b"MIT-MAGIC-COOKIE-1") + field(secrets.token_bytes(16)))
    with open(path, "wb") as f:
        f.write(entry)
    os.chmod(path, 0o600)
    os.chown(path, NOBODY, NOBODY)


class Run:
    """One start of the program as nobody inside its own namespace with the given rule."""

    def __init__(self, session, display, binary, folder, home, policy, rule, bus, name,
                 arguments=()):
        self.session = session
        self.display = display
        self.binary = binary
        self.layers = os.path.join(folder, "ns-" + name)
        # The upper layer's folder gives the namespace's /etc its mode: 0755 as /etc has.
        os.makedirs(os.path.join(self.layers, "etc"), 0o755)
        self.hosts = os.path.join(self.layers, "etc", "hosts")
        with open(self.hosts, "wb") as f:
            f.write(DEBIAN_HOSTS)
        os.chmod(self.hosts, 0o644)
        self.errors_path = os.path.join(folder, f"ns-{name}.stderr")
        runtime = make_nobodys(os.path.join(home, "runtime-" + name), 0o700)
        env = dict(display.env, QT_QPA_PLATFORM="xcb", HOME=home,
                   VELOCITOR_CONFIG=os.path.join(home, "Velocitor.ini"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
                   TMPDIR=runtime, DBUS_SESSION_BUS_ADDRESS=bus,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORMTHEME", None)
        self.env = env
        with open(self.errors_path, "wb") as errors:
            self.process = session.start(
                [NAMESPACE, "--polkit", policy, "--rule", rule, self.layers, "--",
                 *AS_NOBODY, binary, *arguments],
                env=env, cwd=home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=errors)
        self.pid = None

    def errors(self):
        try:
            return read(self.errors_path).decode(errors="replace").strip()
        except OSError:
            return ""

    def check_running(self):
        code = self.process.poll()
        if code == SKIP:
            raise Skip(self.errors())
        if code is not None:
            raise Failure(f"the namespace ended with code {code} before its time:\n{self.errors()}")

    def windows(self, title):
        """The shown windows with this title (a pattern; ".+" for every titled window)."""
        self.check_running()
        return self.display.xdotool("search", "--onlyvisible", "--name",
                                    title_pattern(title))

    def main_window(self, title="Velocitor"):
        """The first window with the main window's title, and the pid of the program that
        shows it: `velocitor` became the window's executable beside it."""
        main = wait_for("the main window", lambda: self.windows(title))[0]
        self.pid = int(self.display.xdotool("getwindowpid", main)[0])
        exe = os.readlink(f"/proc/{self.pid}/exe")
        window = os.path.join(os.path.dirname(os.path.realpath(self.binary)), "Velocitor")
        if exe != window:
            raise Failure(f"the window belongs to {exe}, not to {window}")
        self.check_not_root()
        return main

    def check_not_root(self):
        with open(f"/proc/{self.pid}/status") as f:
            ids = {line.split(":")[0]: line.split()[1:] for line in f
                   if line.startswith(("Uid:", "Gid:"))}
        if ids != {"Uid": [str(NOBODY)] * 4, "Gid": [str(NOBODY)] * 4}:
            raise Failure(f"the program does not run as nobody only: {ids}")

    def getent(self, name):
        """What `getent hosts name` answers inside the program's namespace ("" for nothing)."""
        result = subprocess.run(["nsenter", f"--mount=/proc/{self.pid}/ns/mnt", "getent",
                                 "hosts", name], capture_output=True, text=True,
                                timeout=TIMEOUT)
        if result.returncode not in (0, 2):
            raise Failure(f"getent in the namespace failed: {result.stderr.strip()}")
        return " ".join(result.stdout.split())

    def go(self, main, name):
        # A click into the text box (as a user would), then the name and Return (Go).
        self.display.xdotool("windowfocus", "--sync", main)
        self.display.xdotool("mousemove", "--window", main, "200", "83", "click", "1")
        self.display.keys(main, "ctrl+a")
        self.display.type(main, name)
        self.display.keys(main, "Return")

    def exit(self, main):
        self.display.keys(main, "alt+x")
        try:
            code = self.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("Exit did not end the program")
        if code != 0:
            raise Failure(f"the program ended with code {code}:\n{self.errors()}")


def stores_and_deletes(run):
    main = run.main_window()
    # No box of any title beside the main window: Debian's blank line and comments are the
    # administrator's, not irregular lines.
    check_stays("only the main window is shown at the start",
                lambda: run.windows(".+") == [main] and not run.windows("Create New Database?"))

    run.go(main, NAME)
    wait_for(f"getent hosts {NAME} in the namespace",
             lambda: run.getent(NAME) == f"{ADDRESS} {NAME}")
    if read(run.hosts) != WITH_NAME:
        raise Failure(f"the hosts file after the add: {read(run.hosts)!r}")
    run.check_not_root()
    check_stays("no box after the add", lambda: run.windows(".+") == [main])
    run.display.screenshot("system-hosts.png", main)

    run.display.xdotool("mousemove", "--window", main, "18", "93", "click", "1")  # Delete
    run.go(main, NAME)
    wait_for(f"getent hosts {NAME} to give no answer", lambda: run.getent(NAME) == "")
    if read(run.hosts) != EMPTY_BLOCK:
        raise Failure(f"the hosts file after the delete: {read(run.hosts)!r}")
    if run.getent("host") != "127.0.1.1 host.example.org host":
        raise Failure("the machine's own name no longer resolves in the namespace")
    run.check_not_root()
    run.exit(main)


def read_windows():
    """The reader's side: every window of the program with its role, title and label texts."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                    "support"))
    from accessibility import Accessibility
    access = Accessibility(os.environ)
    app = access.application("Velocitor")
    windows = []
    for i in range(app.get_child_count() if app is not None else 0):
        window = app.get_child_at_index(i)
        if window is not None and access.showing(window):
            windows.append({"role": window.get_role_name(), "title": window.get_name(),
                            "labels": [node.get_name() for node in access.nodes(window, "label")]})
    print(json.dumps(windows))


def shown_windows(run):
    """The program's shown windows as the reader sees them."""
    result = subprocess.run([*AS_NOBODY, sys.executable, os.path.abspath(__file__), "--windows"],
                            env=run.env, capture_output=True, text=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise Failure(f"the accessibility reader failed: {result.stderr.strip()}")
    return json.loads(result.stdout)


OWN_FILE = "Velocitor's Own Hosts File"


def refusal_is_told(run):
    main = run.main_window()
    # The first refusal tells how to use Velocitor's own file; a second one does not again.
    for attempt, own_file_told in ((1, True), (2, False)):
        run.go(main, NAME)
        box = wait_for("the stop box", lambda: [w for w in run.windows("Velocitor") if w != main])
        if len(box) != 1:
            raise Failure(f"{len(box)} boxes instead of one")
        box = box[0]
        boxes = wait_for("the box on the accessibility bus",
                         lambda: [w for w in shown_windows(run) if w["role"] == "alert"])
        if len(boxes) != 1:
            raise Failure(f"{len(boxes)} boxes on the accessibility bus: {boxes}")
        text = "\n".join(boxes[0]["labels"])
        for words in ("The system's hosts file /etc/hosts was not changed.", "not authorized"):
            if words not in text:
                raise Failure(f'box {attempt} does not say "{words}":\n{text}')
        if (OWN_FILE in text) != own_file_told:
            raise Failure(f"box {attempt} {'lacks' if own_file_told else 'repeats'} the way "
                          f"to Velocitor's own file:\n{text}")
        if attempt == 1:
            run.display.screenshot("system-hosts-refused.png", box)
        if read(run.hosts) != DEBIAN_HOSTS:
            raise Failure(f"the refused change altered the hosts file: {read(run.hosts)!r}")
        if run.getent(NAME):
            raise Failure(f"{NAME} resolves after the refusal")
        run.display.close_with(box, "the stop box", "Return")
        check_stays("no second box after the stop box", lambda: run.windows(".+") == [main])
    run.check_not_root()
    run.exit(main)


def own_file_is_named(run, home):
    main = run.main_window(MAIN_TITLE)
    run.go(main, NAME)
    own = os.path.join(home, "drive_c", "WINDOWS", "hosts")
    wait_for("the name in Velocitor's own file",
             lambda: sorted(hosts_lines(own) or []) == sorted(HEADER + [f"{ADDRESS} {NAME}", ""]))
    if read(run.hosts) != DEBIAN_HOSTS:
        raise Failure(f"a Go on Velocitor's own file changed /etc/hosts: {read(run.hosts)!r}")
    run.check_not_root()
    run.exit(main)


def start_accessibility(session, display, home):
    """A session bus and the accessibility bus of nobody's; returns the session bus's
    address."""
    env = dict(display.env, HOME=home)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    bus = session.start([*AS_NOBODY, "dbus-daemon", "--session", "--nofork",
                         "--print-address=1"], env=env, cwd=home, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
    ready, _, _ = select.select([bus.stdout], [], [], TIMEOUT)
    address = bus.stdout.readline().strip() if ready else ""
    if not address:
        raise Failure("the session bus did not print its address")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    session.start([*AS_NOBODY, "/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                  env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return address


def run(binary, artifacts):
    if os.geteuid() != 0:
        raise Skip("needs root for a mount namespace and to start the program as nobody")
    policy = os.environ.get("VELOCITOR_HOSTS_POLICY", "")
    if not os.path.isfile(policy):
        raise Failure(f"no polkit action file in VELOCITOR_HOSTS_POLICY ({policy!r})")
    machine_hosts = read("/etc/hosts")
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        # The folder is root's; nobody gets a home in it (settings, drive, XDG folders).
        os.chmod(folder, 0o755)
        home = make_nobodys(os.path.join(folder, "home"))
        xauthority = os.path.join(folder, "Xauthority")
        write_xauthority(xauthority)
        display = Display(start_xvfb(session, ["-auth", xauthority]), artifacts)
        display.env["XAUTHORITY"] = xauthority
        port = start_dnsmasq(session, folder, {NAME: ADDRESS})
        with open(os.path.join(home, "Velocitor.ini"), "w") as f:
            f.write(f"[Paths]\nDriveC={home}/drive_c\n[Resolver]\nDnsServers=127.0.0.1:{port}\n")

        # Velocitor's own file, for the last run: a database of nobody's with no entry.
        own = os.path.join(make_nobodys(os.path.join(home, "drive_c", "WINDOWS")), "hosts")
        with open(own, "wb") as f:
            f.write("".join(line + "\r\n" for line in HEADER).encode())
        os.chown(own, NOBODY, NOBODY)
        make_nobodys(os.path.join(home, "drive_c"))

        bus = start_accessibility(session, display, home)
        for name, rule, arguments, steps in (
                ("yes", "yes", (), stores_and_deletes),
                ("no", "no", ("--hosts-file", "/etc/hosts"), refusal_is_told),
                ("own", "yes", ("--hosts-file", "C:\\WINDOWS\\hosts"),
                 lambda run: own_file_is_named(run, home))):
            current = Run(session, display, binary, folder, home, policy, rule, bus, name,
                          arguments)
            try:
                steps(current)
            except Failure as failure:
                raise Failure(f"{name}: {failure}\n{current.errors()}")
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)
        if read("/etc/hosts") != machine_hosts:
            raise Failure("the machine's own /etc/hosts changed")


def main():
    # A ctest time-out: the finally blocks stop what was started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if sys.argv[1:] == ["--windows"]:
        read_windows()
        return 0
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except Skip as skip:
        print("skipped:", skip, file=sys.stderr)
        return SKIP
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
