#!/usr/bin/python3
"""The daily verify's systemd units (the build tree's copies, whose services name the program
built there): the user units for Velocitor's own file and the system units for /etc/hosts pass
systemd-analyze verify as what they are; each timer is daily, persistent and spread by a
random delay; each service runs `verify` on its own hosts file, as systemd hands the program
its arguments (read back from systemd's own parse of the unit), and counts exit status 5
(nothing could be checked) as done; and a user can tell the two apart by their descriptions.
The user service's command, run as systemd would run it, fixes a moved address in Velocitor's
own file (C:\\WINDOWS\\hosts in the default drive C: folder) against a loopback dnsmasq.

Usage: units_test.py USER_UNITS_FOLDER SYSTEM_UNITS_FOLDER PROGRAM
"""

import configparser
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import HEADER, Session, start_dnsmasq  # noqa: E402

SERVICE = "velocitor-verify.service"
TIMER = "velocitor-verify.timer"
NOBODY = 65534


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def read_unit(path):
    unit = configparser.ConfigParser(interpolation=None, strict=False)
    unit.optionxform = str
    unit.read(path, encoding="utf-8")
    return unit


def analyze_verify(mode, folder, runtime):
    # A runtime folder of the test's own: no session or running manager is needed.
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    result = subprocess.run(["systemd-analyze", mode, "verify", "--man=no",
                             os.path.join(folder, SERVICE), os.path.join(folder, TIMER)],
                            env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0 and not result.stdout and not result.stderr,
          f"systemd-analyze {mode} verify {folder}: {result.returncode}\n"
          f"{result.stdout}{result.stderr}")


def parsed_command(folder, scratch):
    """The service's ExecStart as systemd parsed it (unquoted, escapes resolved): a user
    manager in test mode loads the unit and dumps it, as nobody in a folder of its own."""
    units = os.path.join(scratch, "units")
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(units)
    os.makedirs(runtime)
    shutil.copy(os.path.join(folder, SERVICE), units)
    for path in (scratch, units, runtime):
        os.chown(path, NOBODY, NOBODY)
    # The trailing colon keeps systemd's own unit folders after the test's.
    env = dict(os.environ, SYSTEMD_UNIT_PATH=units + ":", XDG_RUNTIME_DIR=runtime,
               HOME=scratch)
    result = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                             "--clear-groups", "/lib/systemd/systemd", "--user", "--test",
                             "--no-pager", f"--unit={SERVICE}"],
                            env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"systemd --test: {result.returncode}\n{result.stderr}")
    lines = result.stdout.splitlines()
    start = lines.index(f"\t-> Unit {SERVICE}:") if f"\t-> Unit {SERVICE}:" in lines else None
    check(start is not None, f"systemd's dump has no {SERVICE}")
    for line in lines[start + 1:]:
        if line.startswith("\t-> Unit "):
            break
        if line.strip().startswith("Command Line: "):
            # systemd quotes it with C escapes, as a POSIX shell reads double quotes.
            return shlex.split(line.strip()[len("Command Line: "):])
    raise Failure(f"systemd's dump of {SERVICE} has no command line")


def check_units(mode, folder, program, hosts_file, scratch):
    analyze_verify(mode, folder, scratch)
    timer = read_unit(os.path.join(folder, TIMER))
    wanted = {"OnCalendar": "daily", "Persistent": "true"}
    got = {key: timer["Timer"].get(key) for key in wanted}
    check(got == wanted and timer["Timer"].get("RandomizedDelaySec") and
          timer["Install"].get("WantedBy") == "timers.target",
          f"the {mode} timer: {dict(timer['Timer'])}")
    service = read_unit(os.path.join(folder, SERVICE))
    check("5" in service["Service"].get("SuccessExitStatus", "").split(),
          f"the {mode} service does not count exit status 5 as done: "
          f"{dict(service['Service'])}")
    command = parsed_command(folder, os.path.join(scratch, mode.strip("-")))
    check(command == [program, "--hosts-file", hosts_file, "verify"],
          f"the {mode} service runs {command}")
    return command, (service["Unit"]["Description"], timer["Unit"]["Description"])


def check_user_service_runs(command, scratch):
    """The user service's command verifies Velocitor's own file, the hosts file of the
    default drive C: folder."""
    session = Session()
    try:
        port = start_dnsmasq(session, scratch, {"alpha.test": "192.0.2.7"})
        data = os.path.join(scratch, "data")
        hosts = os.path.join(data, "Velocitor", "drive_c", "WINDOWS", "hosts")
        os.makedirs(os.path.dirname(hosts))
        with open(hosts, "wb") as f:
            f.write("".join(line + "\r\n" for line in HEADER + ["192.0.2.1 alpha.test"])
                    .encode())
        config = os.path.join(scratch, "Velocitor.ini")
        with open(config, "w") as f:
            f.write(f"[Resolver]\nDnsServers=127.0.0.1:{port}\n")
        runtime = os.path.join(scratch, "runtime")
        os.makedirs(runtime, 0o700)
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(VELOCITOR_CONFIG=config, XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        done = subprocess.run(command, env=env, cwd=scratch, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        with open(hosts, "rb") as f:
            lines = f.read().decode().split("\r\n")
        check(done.returncode == 0 and "192.0.2.7 alpha.test" in lines and
              "192.0.2.1 alpha.test" not in lines,
              f"the user service's command: exit status {done.returncode}, "
              f"{done.stdout}{done.stderr}; Velocitor's own file holds {lines}")
    finally:
        session.stop_all()


def main():
    user_folder, system_folder, program = sys.argv[1:4]
    scratch = tempfile.mkdtemp(prefix="velocitor-units-")
    os.chmod(scratch, 0o755)  # nobody's manager reaches its folders below
    try:
        command, described = check_units("--user", user_folder, program, "C:\\WINDOWS\\hosts",
                                         scratch)
        described += check_units("--system", system_folder, program, "/etc/hosts", scratch)[1]
        run_folder = os.path.join(scratch, "run")
        os.makedirs(run_folder)
        check_user_service_runs(command, run_folder)
        check(len(set(described)) == 4, f"the units are not told apart: {described}")
        check(all("/etc/hosts" in text for text in described[2:]) and
              all("own hosts file" in text for text in described[:2]),
              f"the descriptions do not say which file: {described}")
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
