#!/usr/bin/python3
"""libnss-velocitor's maintainer scripts on copies of /etc/nsswitch.conf (under DPKG_ROOT, the
root dpkg installs into, so the machine's own file is never read or changed, and systemd is left
alone: fake systemd helpers first on PATH record any call, and none may come): postinst puts
velocitor before files on the hosts line and on no other, once; postrm takes it off again on
remove and purge, unless another architecture's copy stays; every other byte of the file stays.

Usage: nsswitch_edit_test.py FOLDER_OF_THE_SCRIPTS
"""

import os
import stat
import subprocess
import sys
import tempfile

# Debian 12's /etc/nsswitch.conf as a new system has it.
DEBIAN = """# /etc/nsswitch.conf
#
# Example configuration of GNU Name Service Switch functionality.
# If you have the `glibc-doc-reference' and `info' packages installed, try:
# `info libc "Name Service Switch"' for information about this file.

passwd:         files systemd
group:          files systemd
shadow:         files
gshadow:        files

hosts:          files dns
networks:       files

protocols:      db files
services:       db files
ethers:         db files
rpc:            db files

netgroup:       nis
"""


def debian_with(hosts):
    return DEBIAN.replace("hosts:          files dns", hosts)


# (what, file before, after postinst configure (None: unchanged), after postrm remove)
CASES = [
    ("Debian's file", DEBIAN, debian_with("hosts:          velocitor files dns"), DEBIAN),
    ("mDNS and myhostname after files",
     debian_with("hosts:          files mdns4_minimal [NOTFOUND=return] dns myhostname"),
     debian_with("hosts:          velocitor files mdns4_minimal [NOTFOUND=return] dns myhostname"),
     None),
    ("files after another module, a tab", "hosts:\tresolve [!UNAVAIL=return]\tfiles\n",
     "hosts:\tresolve [!UNAVAIL=return]\tvelocitor files\n", None),
    ("no files on the hosts line: nothing to put it before", debian_with("hosts:          dns"),
     None, None),
    ("velocitor there already, with an action", "hosts: velocitor [NOTFOUND=return] files dns\n",
     None, "hosts: files dns\n"),
    ("velocitor last", "hosts: files dns velocitor\n", None, "hosts: files dns\n"),
    ("comments and other databases that name velocitor are not the hosts line",
     "#hosts: velocitor files\nnetworks: velocitor files\nhosts: files\n",
     "#hosts: velocitor files\nnetworks: velocitor files\nhosts: velocitor files\n",
     "#hosts: velocitor files\nnetworks: velocitor files\nhosts: files\n"),
    ("a word that only begins with files", "hosts: filesystem files\n",
     "hosts: filesystem velocitor files\n", None),
]


def main():
    scripts = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        fakes = os.path.join(folder, "bin")
        calls = os.path.join(folder, "calls")
        os.mkdir(fakes)
        for program in ("deb-systemd-helper", "deb-systemd-invoke", "systemctl"):
            path = os.path.join(fakes, program)
            with open(path, "w", encoding="utf-8") as f:
                f.write(f'#!/bin/sh\necho "{program} $*" >>"{calls}"\n')
            os.chmod(path, 0o755)
        root = os.path.join(folder, "root")
        conf = os.path.join(root, "etc", "nsswitch.conf")

        def run(script, argument, refcount="1"):
            env = dict(os.environ, DPKG_ROOT=root, PATH=fakes + ":" + os.environ["PATH"],
                       DPKG_MAINTSCRIPT_PACKAGE_REFCOUNT=refcount)
            result = subprocess.run(["/bin/sh", os.path.join(scripts, script), argument],
                                    env=env, capture_output=True, text=True, timeout=30)
            if result.returncode != 0:
                failures.append(f"{script} {argument}: exit {result.returncode} {result.stderr}")

        def content():
            with open(conf, encoding="utf-8") as f:
                return f.read()

        for what, before, installed, removed in CASES:
            installed = before if installed is None else installed
            removed = before if removed is None else removed
            os.makedirs(os.path.dirname(conf), exist_ok=True)
            with open(conf, "w", encoding="utf-8") as f:
                f.write(before)
            os.chmod(conf, 0o644)
            for round in (1, 2):
                run("postinst", "configure")
                if content() != installed:
                    failures.append(f"{what}: postinst configure #{round} gave\n{content()!r}")
            if stat.S_IMODE(os.stat(conf).st_mode) != 0o644:
                failures.append(f"{what}: the file's mode changed")
            run("postrm", "remove", refcount="2")
            if content() != installed:
                failures.append(f"{what}: removing one of two architectures' copies changed it")
            for argument in ("remove", "purge"):
                run("postrm", argument)
                if content() != removed:
                    failures.append(f"{what}: postrm {argument} gave\n{content()!r}")

        # No file at all: nothing made, nothing failed.
        os.remove(conf)
        for script, argument in (("postinst", "configure"), ("prerm", "remove"),
                                 ("postrm", "remove"), ("postrm", "purge")):
            run(script, argument)
        if os.path.exists(conf):
            failures.append("a missing nsswitch.conf was made")
        if os.path.exists(calls):
            with open(calls, encoding="utf-8") as f:
                failures.append("systemd was called under DPKG_ROOT:\n" + f.read())
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures:
        print("passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
