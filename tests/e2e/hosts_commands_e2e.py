#!/usr/bin/python3
"""The installed program's commands (add, delete, disable, enable, list, verify) as a user or
a script types them, against a loopback dnsmasq, with no display at all.

Each case runs bin/velocitor with its own settings file (VELOCITOR_CONFIG), which names the
hosts file C:\\WINDOWS\\hosts through WindowsDir, and checks its exit status, what it printed
(results alone on standard output; every line on standard error begins with "velocitor: ") and
what the hosts file holds afterwards: a missing file, a file that is not a database, another
hosts file by --hosts-file, misuse (one line, no window), a verify run that fixes and fails
names, the program's own libraries while it runs (no Qt), two command lines at once, the lock
that every writer takes (held, waited for, a signal during the wait), a verify killed in its
middle or answered by nobody, and the copy a killed Verify All left.

Usage: hosts_commands_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
"""

import fcntl
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (HEADER, Failure, Session, hosts_file, run_main,  # noqa: E402
                         start_dnsmasq, wait_for)


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode()


def database(entries):
    """The file as a change writes it: the header and the entries in one sorted list."""
    return crlf(sorted(HEADER + entries, key=str.lower))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class Commands:
    def __init__(self, binary, folder, dns_port):
        self.binary = binary
        self.folder = folder
        self.config = os.path.join(folder, "Velocitor.ini")
        os.makedirs(folder, exist_ok=True)
        with open(self.config, "w") as f:
            f.write(f"[Paths]\nDriveC={os.path.join(folder, 'drive_c')}\nWindowsDir=C:\\WINDOWS\n"
                    f"[Resolver]\nDnsServers=127.0.0.1:{dns_port}\nDnsTimeoutMs=1500\n")
        # No display of any kind: the commands need none.
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update(VELOCITOR_CONFIG=self.config,
                        XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_DATA_HOME=os.path.join(folder, "data"),
                        XDG_RUNTIME_DIR=os.path.join(folder, "runtime"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], 0o700, exist_ok=True)
        self.hosts = hosts_file(folder)

    def run(self, *arguments):
        done = subprocess.run([self.binary, *arguments], env=self.env, cwd=self.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def expect(self, arguments, code, out=None, err_has=(), err_empty=False):
        got, stdout, stderr = self.run(*arguments)
        what = "velocitor " + " ".join(arguments)
        if got != code:
            raise Failure(f"{what}: exit status {got}, not {code}\n{stdout}{stderr}")
        if out is not None and stdout != out:
            raise Failure(f"{what}: printed {stdout!r}, not {out!r}")
        for part in err_has:
            if part not in stderr:
                raise Failure(f"{what}: standard error lacks {part!r}: {stderr!r}")
        if err_empty and stderr:
            raise Failure(f"{what}: said {stderr!r}")
        strangers = [line for line in stderr.splitlines() if not line.startswith("velocitor: ")]
        if strangers:
            raise Failure(f"{what}: lines on standard error without the program's name: "
                          f"{strangers}")
        return stdout, stderr


def set_record(records_path, dns, records):
    with open(records_path, "w") as f:
        f.writelines(f"{address} {name}\n" for name, address in records.items())
    dns.send_signal(signal.SIGHUP)


class HeldLock:
    """The hosts file's lock, held by this test's process (a writer the command must wait
    for) until released."""

    def __init__(self, hosts):
        self.fd = os.open(hosts + ".write-lock", os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(self.fd, fcntl.LOCK_EX)

    def release(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def silent_dns():
    """A loopback UDP socket that takes queries and never answers: a dead DNS server."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    return sock, sock.getsockname()[1]


def stamp(path):
    st = os.stat(path)
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def locked_and_killed(binary, folder, session):
    """One lock per hosts file: a command that finds it held waits a bounded time, then
    changes nothing (exit 3); a signal ends the wait without writing; a holder that lets go
    within the wait is waited for. A verify run killed at any moment leaves the database
    whole; a copy left by a killed Verify All is put back by the next command. A verify that
    no DNS server answered keeps the file as it is and exits with 5."""
    dead, dead_port = silent_dns()
    try:
        os.makedirs(os.path.join(folder, "locks"))
        c = Commands(binary, os.path.join(folder, "locks"), dead_port)
        names = [f"n{i:02}.test" for i in range(20)]
        entries = [f"10.2.0.{i} {name}" for i, name in enumerate(names)]
        os.makedirs(os.path.dirname(c.hosts))
        with open(c.hosts, "wb") as f:
            f.write(database(entries))
        before = read(c.hosts)

        # Held for longer than a command waits.
        held = HeldLock(c.hosts)
        started = time.monotonic()
        c.expect(["list"], 3, out="", err_has=["Another Velocitor is using the database"])
        if time.monotonic() - started < 4.5:
            raise Failure("list did not wait for the lock")
        # A signal while it waits: it ends at once and writes nothing.
        for end in (signal.SIGTERM, signal.SIGINT):
            command = session.start([binary, "add", "beta.test"], env=c.env, cwd=c.folder,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            time.sleep(0.5)
            sent = time.monotonic()
            command.send_signal(end)
            _, stderr = command.communicate(timeout=10)
            if command.returncode != 3 or time.monotonic() - sent > 2:
                raise Failure(f"add stopped by {end.name} while waiting: status "
                              f"{command.returncode}, {stderr!r}")
            if read(c.hosts) != before:
                raise Failure(f"add stopped by {end.name} while waiting wrote the file")
        # Let go within the wait: the command goes on.
        command = session.start([binary, "delete", "n01.test"], env=c.env, cwd=c.folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        time.sleep(1)
        held.release()
        stdout, stderr = command.communicate(timeout=30)
        if command.returncode != 0 or b"n01.test" in read(c.hosts):
            raise Failure(f"delete after the lock was let go: {command.returncode}, {stderr!r}")
        entries.remove("10.2.0.1 n01.test")
        before = read(c.hosts)

        # Killed in the middle of its lookups (none answers): the file stays whole, no copy.
        command = session.start([binary, "verify"], env=c.env, cwd=c.folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(0.7)
        if read(c.hosts) != before:
            raise Failure("verify changed the file while it looked names up")
        command.kill()
        command.wait(10)
        if read(c.hosts) != before or os.path.exists(c.hosts + ".verify-backup"):
            raise Failure(f"a killed verify left {read(c.hosts)!r}")

        # Asked to end in the middle of its lookups: it ends at once and writes nothing.
        command = session.start([binary, "verify"], env=c.env, cwd=c.folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        time.sleep(0.3)
        sent = time.monotonic()
        command.send_signal(signal.SIGTERM)
        _, stderr = command.communicate(timeout=10)
        if command.returncode != 3 or time.monotonic() - sent > 1 or read(c.hosts) != before:
            raise Failure(f"verify ended by SIGTERM: status {command.returncode} after "
                          f"{time.monotonic() - sent:.1f} s, {stderr!r}")

        # To its end without any answer: nothing checked, the file not even written.
        old = stamp(c.hosts)
        stdout, _ = c.expect(["verify"], 5, err_has=["velocitor: 19 servers could not be checked"])
        if "Errors: 19" not in stdout or stamp(c.hosts) != old:
            raise Failure(f"verify without answers: {stdout!r}, {read(c.hosts)!r}")

        # What a Verify All killed in its middle leaves: the header lines and the copy. The
        # next command puts the database back before it reads, says so, and goes on.
        with open(c.hosts + ".verify-backup", "wb") as f:
            f.write(before)
        os.chmod(c.hosts + ".verify-backup", 0o644)
        with open(c.hosts, "wb") as f:
            f.write(crlf(HEADER))
        stdout, stderr = c.expect(["list"], 0, err_has=["has been put back"])
        if stdout.splitlines() != sorted(entries, key=str.lower) or stderr.count("\n") != 1:
            raise Failure(f"list after a killed run: {stdout!r}, {stderr!r}")
        if os.path.exists(c.hosts + ".verify-backup") or read(c.hosts) != before:
            raise Failure(f"the copy was not put back: {read(c.hosts)!r}")
    finally:
        dead.close()


def run(binary, artifacts):
    session = Session()
    try:
        with tempfile.TemporaryDirectory() as folder:
            records = {"alpha.test": "10.0.0.1", "gamma.test": "10.0.0.3"}
            port = start_dnsmasq(session, folder, records)
            dns = session.processes[-1]
            records_path = os.path.join(folder, "records")
            c = Commands(binary, folder, port)

            # No hosts file: list and delete create nothing; add creates the database.
            c.expect(["list"], 0, out="", err_empty=True)
            c.expect(["delete", "alpha.test"], 1, out="",
                     err_has=["velocitor: Could not find alpha.test!\n"])
            if read(c.hosts) is not None:
                raise Failure("list or delete created the hosts file")
            c.expect(["add", "alpha.test", "beta.test"], 1, err_has=["beta.test"])
            if read(c.hosts) != database(["0.0.0.0 beta.test", "10.0.0.1 alpha.test"]):
                raise Failure(f"after add: {read(c.hosts)!r}")
            c.expect(["list"], 0, out="0.0.0.0 beta.test\n10.0.0.1 alpha.test\n")

            # A name that moved is modified in place; delete takes names out.
            set_record(records_path, dns, {"alpha.test": "10.0.0.11", "gamma.test": "10.0.0.3"})
            c.expect(["add", "alpha.test", "gamma.test"], 0, out="", err_empty=True)
            c.expect(["delete", "beta.test", "nothere.test"], 1,
                     err_has=["velocitor: Could not find nothere.test!\n"])
            c.expect(["list"], 0, out="10.0.0.11 alpha.test\n10.0.0.3 gamma.test\n")

            # verify: one fixed, one that no longer resolves; the counts are printed.
            set_record(records_path, dns, {"alpha.test": "10.0.0.12"})
            stdout, _ = c.expect(["verify"], 1)
            for line in ("Correct Servers: 0", "Fixed Servers: 1", "Errors: 1"):
                if line not in stdout:
                    raise Failure(f"verify printed {stdout!r}")
            # One change at the end, sorted as every change writes the file.
            if read(c.hosts) != database(["10.0.0.12 alpha.test", "0.0.0.0 gamma.test"]):
                raise Failure(f"after verify: {read(c.hosts)!r}")
            if os.path.exists(c.hosts + ".verify-backup"):
                raise Failure("verify left its copy")
            set_record(records_path, dns, {"alpha.test": "10.0.0.12", "gamma.test": "10.0.0.3"})
            stdout, _ = c.expect(["verify"], 0)
            if "Correct Servers: 1" not in stdout or "Fixed Servers: 1" not in stdout:
                raise Failure(f"second verify printed {stdout!r}")

            # Switched off and on, on a file of its own: the off form keeps the address; list
            # marks it; a name not stored is told (status 1); verify leaves an off entry as it
            # is and does not count it; add and delete treat it as stored.
            switched = os.path.join(folder, "switched-hosts")
            h = ["--hosts-file", switched]
            set_record(records_path, dns, {"alpha.test": "10.0.0.1", "gamma.test": "10.0.0.3"})
            c.expect(h + ["add", "alpha.test", "gamma.test"], 0)
            c.expect(h + ["disable", "alpha.test"], 0, out="", err_empty=True)
            if read(switched) != database(["#off# 10.0.0.1 alpha.test", "10.0.0.3 gamma.test"]):
                raise Failure(f"after disable: {read(switched)!r}")
            c.expect(h + ["list"], 0, out="10.0.0.1 alpha.test\t(off)\n10.0.0.3 gamma.test\n")
            c.expect(h + ["disable", "alpha.test"], 0, err_empty=True)
            c.expect(h + ["enable", "nothere.test"], 1, err_has=["Could not find nothere.test!"])
            c.expect(h + ["disable", "nothere.test", "gamma.test"], 1,
                     err_has=["Could not find nothere.test!"])
            c.expect(h + ["enable", "gamma.test"], 0, err_empty=True)
            set_record(records_path, dns, {"alpha.test": "10.0.0.21", "gamma.test": "10.0.0.3"})
            stdout, _ = c.expect(h + ["verify"], 0)
            if "Correct Servers: 1\nFixed Servers: 0\nErrors: 0\n" not in stdout:
                raise Failure(f"verify with an off entry printed {stdout!r}")
            # Nothing changed, so nothing was written.
            if read(switched) != database(["#off# 10.0.0.1 alpha.test", "10.0.0.3 gamma.test"]):
                raise Failure(f"verify changed an off entry: {read(switched)!r}")
            c.expect(h + ["enable", "alpha.test"], 0, err_empty=True)
            c.expect(h + ["list"], 0, out="10.0.0.1 alpha.test\n10.0.0.3 gamma.test\n")
            c.expect(h + ["disable", "alpha.test", "gamma.test"], 0)
            c.expect(h + ["add", "alpha.test"], 0)
            c.expect(h + ["delete", "gamma.test"], 0)
            if read(switched) != database(["10.0.0.21 alpha.test"]):
                raise Failure(f"add and delete of off entries: {read(switched)!r}")

            # What the window can store, the commands store, list and delete too: a name with
            # inner spaces, and leading and trailing ones, as typed. What the window refuses,
            # add refuses with the window's words.
            c.expect(h + ["add", "two words.test", " lead.test "], 1, err_has=["has no address"])
            c.expect(h + ["list"], 0,
                     out="0.0.0.0  lead.test \n0.0.0.0 two words.test\n10.0.0.21 alpha.test\n")
            c.expect(h + ["disable", "two words.test"], 0, err_empty=True)
            c.expect(h + ["delete", "two words.test", " lead.test "], 0, err_empty=True)
            if read(switched) != database(["10.0.0.21 alpha.test"]):
                raise Failure(f"names with spaces not deleted: {read(switched)!r}")
            for name, words in (
                    ("line\nbreak.test",
                     "A server name cannot hold a line break or any other control character!"),
                    ("", "Must Enter a server to add or delete!")):
                c.expect(h + ["add", "alpha.test", name], 2, out="", err_has=[words])
            if read(switched) != database(["10.0.0.21 alpha.test"]):
                raise Failure("a refused add changed the file")
            set_record(records_path, dns, {"alpha.test": "10.0.0.12", "gamma.test": "10.0.0.3"})

            # Misuse: one line on standard error with the way to the help, status 2, nothing
            # changed. A word that is not a command starts no window: it ends at once, with no
            # display to ask for.
            before = read(c.hosts)
            hint = "; see 'velocitor --help'\n"
            for arguments, problem in (
                    (["add"], "add needs at least one name"),
                    (["delete"], "delete needs at least one name"),
                    (["disable"], "disable needs at least one name"),
                    (["enable"], "enable needs at least one name"),
                    (["list", "extra"], "list takes no name"),
                    (["verify", "x"], "verify takes no name"),
                    (["--bogus", "list"], "unknown option --bogus"),
                    (["add", "--bogus"], "unknown option --bogus"),
                    (["lsit"], "'lsit' is not a command"),
                    (["help"], "'help' is not a command"),
                    (["ADD", "alpha.test"], "'ADD' is not a command"),
                    (["--hosts-file", c.hosts, "tray"], "'tray' is not a command")):
                _, stderr = c.expect(arguments, 2, out="")
                if stderr != "velocitor: " + problem + hint:
                    raise Failure(f"velocitor {' '.join(arguments)}: said {stderr!r}")
            if read(c.hosts) != before:
                raise Failure("a misuse changed the hosts file")

            # While it runs (a verify waiting for a server that never answers), the program has
            # c-ares and no Qt library mapped.
            quiet = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            quiet.bind(("127.0.0.1", 0))
            silent = Commands(binary, os.path.join(folder, "silent"), quiet.getsockname()[1])
            os.makedirs(os.path.dirname(silent.hosts))
            with open(silent.hosts, "wb") as f:
                f.write(crlf(HEADER + ["10.0.0.1 slow.test"]))
            verify = session.start([binary, "verify"], env=silent.env, cwd=silent.folder,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

            def mapped():
                try:
                    with open(f"/proc/{verify.pid}/maps") as f:
                        libraries = {os.path.basename(line.split()[-1])
                                     for line in f if "/" in line}
                except OSError:
                    return None
                return libraries if any(n.startswith("libcares") for n in libraries) else None
            libraries = wait_for("verify to map c-ares", mapped)
            qt = sorted(n for n in libraries if n.startswith("libQt"))
            if qt:
                raise Failure(f"the commands' program maps {qt}")
            verify.wait(60)
            quiet.close()
            if read(silent.hosts) != crlf(HEADER + ["10.0.0.1 slow.test"]):
                raise Failure(f"verify without an answer changed the file: "
                              f"{read(silent.hosts)!r}")

            # Another hosts file, native path; and one that is not a database.
            other = os.path.join(folder, "other-hosts")
            c.expect(["--hosts-file", other, "add", "alpha.test"], 0)
            if read(other) != database(["10.0.0.12 alpha.test"]):
                raise Failure(f"--hosts-file: {read(other)!r}")
            broken = crlf(["127.0.0.1 localhost", "", "10.0.0.1 alpha.test"])
            with open(other, "wb") as f:
                f.write(broken)
            for arguments in (["add", "gamma.test"], ["delete", "alpha.test"], ["list"],
                              ["verify"]):
                c.expect(["--hosts-file", other, *arguments], 3, out="",
                         err_has=["empty line"])
            if read(other) != broken:
                raise Failure("a command changed a file that is not a database")
            os.remove(other)
            os.mkdir(other)
            c.expect(["--hosts-file", other, "list"], 3, err_has=["could not read"])

            # Two command lines at once, again and again: neither loses the other's name.
            for round_ in range(8):
                names = [f"a{round_}.test", f"b{round_}.test"]
                set_record(records_path, dns, {name: "10.1.0.1" for name in names})
                results = {}

                def add(name):
                    results[name] = c.run("add", name)

                threads = [threading.Thread(target=add, args=(name,)) for name in names]
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join()
                for name in names:
                    if results[name][0] != 0:
                        raise Failure(f"add {name} at once: {results[name]}")
                listed = c.run("list")[1]
                for name in names:
                    if f"10.1.0.1 {name}\n" not in listed:
                        raise Failure(f"two adds at once lost {name}: {listed!r}")

            locked_and_killed(binary, folder, session)
    finally:
        session.stop_all()


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
