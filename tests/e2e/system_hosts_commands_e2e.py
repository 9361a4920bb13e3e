#!/usr/bin/python3
"""The commands on the system's hosts file, run as the user nobody through pkexec and the hosts
helper, as a user types them in a terminal.

Each run happens in a mount namespace of its own (tests/support/system-hosts-namespace): /etc
is an overlay whose hosts file has Debian's layout, with a private system bus, polkitd, the
build tree's polkit action and a rule for the user nobody. Names are looked up at a loopback
dnsmasq.

1. Rule YES: add, with settings that name no hosts file (the system's is the default),
   stores the name in Velocitor's block (getent answers it), list prints it, a delete of a
   name not stored says so (status 1), verify fixes a moved address, delete takes the name
   out; Debian's lines stay byte for byte.
2. Rule YES: disable keeps the entry in the block behind its mark and getent no longer answers
   it; verify leaves it as it is; enable brings it back with its old address. A name that the
   block cannot hold is refused (status 2) with the window's words.
3. Rule NO: add exits with status 4, says how to use Velocitor's own file instead, and the
   file is as it was.

The machine's own /etc/hosts must be byte for byte the same after the test. Exit code 77 (a
skip) only when no such namespace can be made here.

Usage: system_hosts_commands_e2e.py VELOCITOR_BINARY ARTIFACT_DIR
(the polkit action file in the environment variable VELOCITOR_HOSTS_POLICY)
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (AS_NOBODY, DEBIAN_HOSTS, NAMESPACE, NOBODY, SKIP,  # noqa: E402
                         Failure, Session, Skip, run_main, start_dnsmasq)

NAME = "www.velocitor.test"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def block(*lines):
    return DEBIAN_HOSTS + b"# BEGIN Velocitor\n" + b"".join(
        line.encode() + b"\n" for line in lines) + b"# END Velocitor\n"


def run_in_namespace(folder, policy, rule, env, steps, content=DEBIAN_HOSTS):
    """Runs each step (a command line of the program, as nobody; or "getent NAME", as root) in
    a namespace of its own whose /etc/hosts holds content; returns [(status, output)] in
    order, and the hosts file as seen from outside."""
    layers = tempfile.mkdtemp(prefix="ns-" + rule + "-", dir=folder)
    os.makedirs(os.path.join(layers, "etc"), 0o755, exist_ok=True)
    hosts = os.path.join(layers, "etc", "hosts")
    with open(hosts, "wb") as f:
        f.write(content)
    os.chmod(hosts, 0o644)
    script = []
    for step in steps:
        if step[0] == "getent":
            command = shlex.join(["getent", "hosts", step[1]])
        else:
            command = shlex.join([*AS_NOBODY, *step])
        script.append(f"{command} 2>&1; echo \"@@ $?\"")
    result = subprocess.run([NAMESPACE, "--polkit", policy, "--rule", rule, layers, "--",
                             "bash", "-c", "\n".join(script)],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode == SKIP:
        raise Skip(result.stderr.decode(errors="replace"))
    if result.returncode != 0:
        raise Failure(f"the namespace ended with {result.returncode}: {result.stderr!r}")
    answers = []
    output = ""
    for line in result.stdout.decode(errors="replace").splitlines(keepends=True):
        if line.startswith("@@ "):
            answers.append((int(line[3:]), output))
            output = ""
        else:
            output += line
    return answers, hosts


def run(binary, artifacts):
    if os.geteuid() != 0:
        raise Skip("needs root for a mount namespace and to run the program as nobody")
    policy = os.environ.get("VELOCITOR_HOSTS_POLICY", "")
    if not os.path.isfile(policy):
        raise Failure(f"no polkit action file in VELOCITOR_HOSTS_POLICY ({policy!r})")
    machine_hosts = read("/etc/hosts")
    session = Session()
    folder = tempfile.mkdtemp(prefix="velocitor-e2e-")
    try:
        os.chmod(folder, 0o755)
        home = os.path.join(folder, "home")
        os.makedirs(home, 0o755)
        os.chown(home, NOBODY, NOBODY)
        port = start_dnsmasq(session, folder, {NAME: "192.0.2.77"})
        dns = session.processes[-1]
        config = os.path.join(home, "Velocitor.ini")
        with open(config, "w") as f:
            f.write(f"[Paths]\nDriveC={home}/drive_c\n[Resolver]\nDnsServers=127.0.0.1:{port}\n")
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=home, VELOCITOR_CONFIG=config, XDG_CONFIG_HOME=f"{home}/config",
                   XDG_DATA_HOME=f"{home}/data", XDG_RUNTIME_DIR=home)
        program = [binary, "--hosts-file", "/etc/hosts"]

        # Rule YES. The address moves before verify: dnsmasq reads its records again.
        answers, hosts = run_in_namespace(folder, policy, "yes", env, [
            [binary, "add", NAME],
            ["getent", NAME],
            [*program, "list"],
            [*program, "delete", "nothere.test"],
        ])
        expected = [(0, ""), (0, f"192.0.2.77      {NAME}\n"), (0, f"192.0.2.77 {NAME}\n"),
                    (1, "velocitor: Could not find nothere.test!\n")]
        if answers != expected:
            raise Failure(f"rule yes: {answers!r}")
        if read(hosts) != block(f"192.0.2.77 {NAME}"):
            raise Failure(f"rule yes, after add: {read(hosts)!r}")

        with open(os.path.join(folder, "records"), "w") as f:
            f.write(f"192.0.2.78 {NAME}\n")
        dns.send_signal(signal.SIGHUP)
        answers, hosts = run_in_namespace(folder, policy, "yes", env, [
            [*program, "verify"],
            [*program, "delete", NAME],
        ], read(hosts))
        if [code for code, _ in answers] != [0, 0] or "Fixed Servers: 1" not in answers[0][1]:
            raise Failure(f"rule yes, verify and delete: {answers!r}")
        if read(hosts) != DEBIAN_HOSTS + b"# BEGIN Velocitor\n# END Velocitor\n":
            raise Failure(f"rule yes, after delete: {read(hosts)!r}")

        # Switched off, the block holds the entry behind its mark and getent does not answer
        # it; a verify meanwhile leaves it as it is, though its address has moved; switched on,
        # getent answers it again with its old address.
        with open(os.path.join(folder, "records"), "w") as f:
            f.write(f"192.0.2.77 {NAME}\n")
        dns.send_signal(signal.SIGHUP)
        answers, hosts = run_in_namespace(folder, policy, "yes", env, [
            [*program, "add", NAME],
            [*program, "disable", NAME],
            ["getent", NAME],
            [*program, "list"],
            [*program, "enable", "nothere.test"],
            [*program, "add", "two words.test"],
        ])
        # A name the block cannot hold: the words the window's box gives, nothing written.
        refused = ("velocitor: The system's hosts file /etc/hosts was not changed.\n"
                   "velocitor: The change was refused. \"two words.test\" cannot be a host name "
                   "in this file (a server name cannot hold a space).\n")
        expected = [(0, ""), (0, ""), (2, ""), (0, f"192.0.2.77 {NAME}\t(off)\n"),
                    (1, "velocitor: Could not find nothere.test!\n"), (2, refused)]
        if answers != expected:
            raise Failure(f"switched off: {answers!r}")
        if read(hosts) != block(f"#off# 192.0.2.77 {NAME}"):
            raise Failure(f"switched off: {read(hosts)!r}")
        with open(os.path.join(folder, "records"), "w") as f:
            f.write(f"192.0.2.79 {NAME}\n")
        dns.send_signal(signal.SIGHUP)
        answers, hosts = run_in_namespace(folder, policy, "yes", env, [
            [*program, "verify"],
            [*program, "enable", NAME],
            ["getent", NAME],
        ], read(hosts))
        expected = [(0, "Correct Servers: 0\nFixed Servers: 0\nErrors: 0\n"), (0, ""),
                    (0, f"192.0.2.77      {NAME}\n")]
        if answers != expected:
            raise Failure(f"switched on again: {answers!r}")
        if read(hosts) != block(f"192.0.2.77 {NAME}"):
            raise Failure(f"switched on again: {read(hosts)!r}")

        # Rule NO: not authorized, nothing changed.
        answers, hosts = run_in_namespace(folder, policy, "no", env, [[*program, "add", NAME]])
        if (answers[0][0] != 4 or "not authorized" not in answers[0][1] or
                "--hosts-file 'C:\\WINDOWS\\hosts'" not in answers[0][1]):
            raise Failure(f"rule no: {answers!r}")
        strangers = [line for line in answers[0][1].splitlines()
                     if not line.startswith("velocitor: ")]
        if strangers:
            raise Failure(f"rule no: lines without the program's name: {strangers}")
        if read(hosts) != DEBIAN_HOSTS:
            raise Failure(f"rule no changed the file: {read(hosts)!r}")
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)
        if read("/etc/hosts") != machine_hosts:
            raise Failure("the machine's own /etc/hosts changed")


if __name__ == "__main__":
    sys.exit(run_main(run, __doc__))
