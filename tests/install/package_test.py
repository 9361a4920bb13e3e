#!/usr/bin/python3
"""Makes the Debian package from the build with CPack, in a temporary folder, and checks it
without installing it: its file list, its control fields, that its dependencies cover every
shared library the program and the hosts helper link (Qt, c-ares, curl and sodium by name) and
pkexec, the polkit action naming the helper under /usr, Debian's hardening of every program
and plugin, and lintian.

Usage: package_test.py --build BUILD_DIR --version VERSION --png-icons 0|1
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layout import (HELPER, LINK, LINK_TARGET, PLUGINS, POLICY,  # noqa: E402
                    VERIFY_SYSTEM_SERVICE, VERIFY_SYSTEM_TIMER, WINDOW, Failure, check, check_policy,
                    check_verify_services, installed_files)

PACKAGE = "velocitor"
# Libraries the package must depend on by name, as the regular expression of their Debian
# package. The others the program links are checked through readelf below.
NAMED_DEPENDENCIES = {
    "Qt": r"libqt6widgets6",
    "c-ares": r"libc-ares2",
    "curl": r"libcurl4|libcurl3-gnutls",
    "sodium": r"libsodium23",
    "pkexec, which runs the hosts helper": r"pkexec",
    "deb-systemd-helper, which enables the daily verify": r"init-system-helpers",
}


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=300, **kwargs)
    check(result.returncode == 0, f"{' '.join(args)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def depends_packages(depends):
    """Package names of a Depends field ("a (>= 1), b | c" gives a, b, c)."""
    return {re.split(r"[\s(:]", alternative.strip())[0]
            for item in depends.split(",") for alternative in item.split("|")}


def owning_packages(soname):
    """The Debian packages that hold a shared library of this name on this machine (libm.so.6
    is in libc6 and in libc6-i386)."""
    output = run("dpkg-query", "-S", "*/" + soname)
    return {line.split(":")[0].strip() for line in output.splitlines()}


def check_contents(deb, png_icons):
    listing = run("dpkg-deb", "--contents", deb)
    entries = {}
    for line in listing.splitlines():
        # drwxr-xr-x root/root 0 2026-01-01 00:00 ./usr/bin/ [-> target]
        fields = line.split(None, 5)
        mode, owner, path = fields[0], fields[1], fields[5]
        target = None
        if " -> " in path:
            path, target = path.split(" -> ", 1)
        check(owner == "root/root", f"{path} is owned by {owner}")
        if not mode.startswith("d"):
            entries[path[len("./usr/"):]] = (mode, target)

    expected = installed_files(png_icons, manual="share/man/man1/velocitor.1.gz")
    expected |= {f"share/doc/{PACKAGE}/copyright", f"share/doc/{PACKAGE}/changelog.gz"}
    check(set(entries) == expected, "package contents differ:\n  missing: "
          f"{sorted(expected - set(entries))}\n  unexpected: {sorted(set(entries) - expected)}")
    mode, target = entries[LINK]
    check(mode.startswith("l") and target == os.path.relpath(LINK_TARGET, "bin"),
          f"/usr/{LINK} is {mode} -> {target}")
    for program in (LINK_TARGET, WINDOW, HELPER):
        check(entries[program][0] == "-rwxr-xr-x", f"/usr/{program} has mode "
              f"{entries[program][0]}")
    for plugin in PLUGINS:
        check(entries[plugin][0] == "-rw-r--r--", f"/usr/{plugin} has mode {entries[plugin][0]}")


def check_control(deb, version, unpacked):
    field = lambda name: run("dpkg-deb", "--field", deb, name).strip()  # noqa: E731
    info = run("dpkg-deb", "--info", deb)
    depends_line = next((l.strip() for l in info.splitlines() if l.strip().startswith(
        "Depends:")), "")
    print(depends_line)
    check(field("Package") == PACKAGE, "Package: " + field("Package"))
    check(field("Version") == version, "Version: " + field("Version"))
    check(field("Recommends") == "libnss-velocitor", "Recommends: " + field("Recommends"))
    check(re.fullmatch(r".+ <[^@\s]+@[^@\s]+>", field("Maintainer")),
          "Maintainer: " + field("Maintainer"))
    description = field("Description").splitlines()
    check(len(description) > 2 and description[0], "the description lacks a summary or text")

    depends = depends_packages(depends_line[len("Depends:"):])
    for what, pattern in NAMED_DEPENDENCIES.items():
        check([p for p in depends if re.fullmatch(pattern, p)],
              f"the dependencies name no package of {what}: {sorted(depends)}")

    # Every shared library the program, its helper and its plugins link must come from a
    # package it depends on.
    sonames = []
    for elf in (LINK_TARGET, WINDOW, HELPER, *PLUGINS):
        dynamic = run("readelf", "-d", os.path.join(unpacked, "usr", elf))
        linked = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
        check(linked, f"{elf} links no shared library?")
        sonames += [s for s in linked if s not in sonames]
    owners = {s: owning_packages(s) for s in sonames}
    uncovered = {s: sorted(p) for s, p in owners.items() if not p & depends}
    check(not uncovered, f"linked libraries whose packages are not dependencies: {uncovered}")


def hardening_faults(path, program):
    """What path lacks of Debian's hardening (dpkg-buildflags with hardening=+all), read from
    the file as lintian and hardening-check read it: read-only relocations bound at start
    (-z relro -z now), the stack protector, and for a program PIE and the fortified libc
    calls (_FORTIFY_SOURCE). A plugin may call no function that can be fortified."""
    elf = run("readelf", "-W", "--file-header", "--program-headers", "--dynamic",
              "--dyn-syms", path)
    imported = set(re.findall(r"\sUND\s+(\w+)", elf))
    needs = {
        "-z relro": re.search(r"^\s*GNU_RELRO\s", elf, re.M),
        "-z now": re.search(r"\(FLAGS\)\s.*\bBIND_NOW\b|\(FLAGS_1\)\s.*\bNOW\b", elf),
        "-fstack-protector-strong": "__stack_chk_fail" in imported,
    }
    if program:
        needs["PIE"] = re.search(r"^\s*Type:\s+DYN\b", elf, re.M)
        needs["-D_FORTIFY_SOURCE=2"] = [s for s in imported
                                         if re.fullmatch(r"__\w+_chk", s) and
                                         s != "__stack_chk_fail"]
    return sorted(what for what, present in needs.items() if not present)


def check_hardening(unpacked):
    """Every ELF file in the package; a program is one that the system's loader starts (it
    names an interpreter), a plugin one that is loaded into it."""
    faults = {}
    for folder, _, files in os.walk(unpacked):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            program = "Requesting program interpreter" in run("readelf", "-W",
                                                              "--program-headers", path)
            lacks = hardening_faults(path, program)
            if lacks:
                faults[os.path.relpath(path, unpacked)] = lacks
    check(not faults, f"built without Debian's hardening: {faults}")


def check_maintainer_scripts(deb, folder, unpacked):
    """The maintainer scripts do for the daily verify's system timer what Debian does for a
    package's timer: run by dpkg's steps with deb-systemd-helper on the unpacked package as
    the root (DPKG_ROOT, so that the machine's own systemd is neither read nor changed), the
    first install enables the timer and not the service, an upgrade keeps a timer the
    administrator disabled disabled, a removal masks it and a purge leaves nothing behind.
    Nothing else is run: the plugins are private to the program's folder, so not even
    ldconfig."""
    control = os.path.join(folder, "control")
    run("dpkg-deb", "--control", deb, control)
    scripts = sorted(set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm",
                                                  "triggers"})
    check(scripts == ["postinst", "postrm", "prerm"], f"the package has maintainer scripts "
          f"{scripts}, not postinst, prerm and postrm")
    for script in scripts:
        mode = os.stat(os.path.join(control, script)).st_mode & 0o777
        check(mode == 0o755, f"{script} has mode {mode:o}")

    # As dpkg runs them: deb-systemd-helper does nothing for a caller that is not dpkg.
    env = dict(os.environ, DPKG_ROOT=unpacked, DPKG_MAINTSCRIPT_PACKAGE=PACKAGE)
    timer_link = os.path.join(unpacked, "etc/systemd/system/timers.target.wants",
                              os.path.basename(VERIFY_SYSTEM_TIMER))
    mask = os.path.join(unpacked, "etc/systemd/system", os.path.basename(VERIFY_SYSTEM_TIMER))

    def step(script, *args):
        run("sh", "-e", os.path.join(control, script), *args,
            env=dict(env, DPKG_MAINTSCRIPT_NAME=script))

    def under(*bases):
        return sorted(os.path.relpath(os.path.join(d, f), unpacked)
                      for base in bases
                      for d, _, files in os.walk(os.path.join(unpacked, base)) for f in files)

    def enabled():
        return under("etc/systemd")

    step("postinst", "configure")
    check(enabled() == [os.path.relpath(timer_link, unpacked)],
          f"the first install enabled {enabled()}")
    check(os.readlink(timer_link) == "/usr/" + VERIFY_SYSTEM_TIMER,
          f"the timer's link leads to {os.readlink(timer_link)}")
    # The administrator disables the timer (systemctl disable); an upgrade keeps that.
    os.unlink(timer_link)
    step("postinst", "configure", "4.21")
    check(enabled() == [], f"the upgrade enabled {enabled()} again")
    os.symlink("/usr/" + VERIFY_SYSTEM_TIMER, timer_link)
    step("postinst", "configure", "4.21")

    step("prerm", "remove")
    for unit in (VERIFY_SYSTEM_SERVICE, VERIFY_SYSTEM_TIMER):
        os.unlink(os.path.join(unpacked, "usr", unit))  # dpkg removes the files
    step("postrm", "remove")
    check(os.path.islink(mask) and os.readlink(mask) == "/dev/null",
          "the removed package's timer is not masked")
    step("postrm", "purge")
    left = under("etc/systemd", "var/lib/systemd")
    check(not left, f"the purge left {left}")


def check_lintian(deb):
    result = subprocess.run(["lintian", "--display-info", "--pedantic", deb],
                            capture_output=True, text=True, timeout=300)
    print("lintian:", result.stdout.strip() or "no tags")
    # Warnings fail as errors do; an override in the package is the way to keep one that is
    # wrong for it. So does any hardening tag, at whatever level lintian gives it.
    tags = [l for l in result.stdout.splitlines()
            if l.startswith(("E:", "W:")) or re.match(r"\w: \S+: hardening-", l)]
    check(not tags, "lintian reports errors, warnings or missing hardening:\n" +
          "\n".join(tags))


def make_and_check(config, package, version, prefix, checks):
    """Makes the package with CPack from the configuration file config in a temporary folder,
    checks that it is the one .deb of package at version, unpacks it, calls
    checks(deb, folder, unpacked) and runs lintian on it. Returns the test's exit code."""
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        run("cpack", "--config", config, "-B", folder)
        architecture = run("dpkg", "--print-architecture").strip()
        debs = glob.glob(os.path.join(folder, "*.deb"))
        check(debs == [os.path.join(folder, f"{package}_{version}_{architecture}.deb")],
              f"CPack made {debs}")
        unpacked = os.path.join(folder, "unpacked")
        run("dpkg-deb", "--extract", debs[0], unpacked)
        checks(debs[0], folder, unpacked)
        check_lintian(debs[0])
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--png-icons", type=int, choices=(0, 1), required=True)
    options = parser.parse_args()

    def checks(deb, folder, unpacked):
        check_contents(deb, options.png_icons)
        check_control(deb, options.version, unpacked)
        check_hardening(unpacked)
        check_policy(os.path.join(unpacked, "usr", POLICY), "/usr/" + HELPER)
        check_verify_services(os.path.join(unpacked, "usr"), "/usr/" + LINK)
        check_maintainer_scripts(deb, folder, unpacked)

    return make_and_check(os.path.join(options.build, "CPackConfig.cmake"), PACKAGE,
                          options.version, "velocitor-package-", checks)


if __name__ == "__main__":
    sys.exit(main())
