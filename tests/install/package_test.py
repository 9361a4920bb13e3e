#!/usr/bin/python3
"""Makes the Debian package from the build with CPack, in a temporary folder, and checks it
without installing it: its file list, its control fields, that its dependencies cover every
shared library the program and the hosts helper link (Qt, c-ares, curl and sodium by name) and
pkexec, the polkit action naming the helper under /usr, and lintian.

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
from layout import (HELPER, LINK, LINK_TARGET, PLUGINS, POLICY, VERIFY_SERVICE,  # noqa: E402
                    Failure, check, check_policy, check_verify_service, installed_files)

PACKAGE = "velocitor"
# Libraries the package must depend on by name, as the regular expression of their Debian
# package. The others the program links are checked through readelf below.
NAMED_DEPENDENCIES = {
    "Qt": r"libqt6widgets6",
    "c-ares": r"libc-ares2",
    "curl": r"libcurl4|libcurl3-gnutls",
    "sodium": r"libsodium23",
    "pkexec, which runs the hosts helper": r"pkexec",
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
    for program in (LINK_TARGET, HELPER):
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
    for elf in (LINK_TARGET, HELPER, *PLUGINS):
        dynamic = run("readelf", "-d", os.path.join(unpacked, "usr", elf))
        linked = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
        check(linked, f"{elf} links no shared library?")
        sonames += [s for s in linked if s not in sonames]
    owners = {s: owning_packages(s) for s in sonames}
    uncovered = {s: sorted(p) for s, p in owners.items() if not p & depends}
    check(not uncovered, f"linked libraries whose packages are not dependencies: {uncovered}")


def check_maintainer_scripts(deb, folder):
    # Nothing to run at install or removal: the plugins are private to the program's folder,
    # so not even ldconfig.
    control = os.path.join(folder, "control")
    run("dpkg-deb", "--control", deb, control)
    scripts = sorted(set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm",
                                                  "triggers"})
    check(not scripts, f"the package has maintainer scripts {scripts}")


def check_lintian(deb):
    result = subprocess.run(["lintian", "--display-info", "--pedantic", deb],
                            capture_output=True, text=True, timeout=300)
    print("lintian:", result.stdout.strip() or "no tags")
    # Warnings fail as errors do; an override in the package is the way to keep one that is
    # wrong for it.
    tags = [l for l in result.stdout.splitlines() if l.startswith(("E:", "W:"))]
    check(not tags, "lintian reports errors or warnings:\n" + "\n".join(tags))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--png-icons", type=int, choices=(0, 1), required=True)
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="velocitor-package-")
    try:
        run("cpack", "--config", os.path.join(options.build, "CPackConfig.cmake"), "-B", folder)
        debs = glob.glob(os.path.join(folder, "*.deb"))
        check(debs == [os.path.join(folder, f"{PACKAGE}_{options.version}_"
                                    f"{run('dpkg', '--print-architecture').strip()}.deb")],
              f"CPack made {debs}")
        unpacked = os.path.join(folder, "unpacked")
        run("dpkg-deb", "--extract", debs[0], unpacked)
        check_contents(debs[0], options.png_icons)
        check_control(debs[0], options.version, unpacked)
        check_policy(os.path.join(unpacked, "usr", POLICY), "/usr/" + HELPER)
        check_verify_service(os.path.join(unpacked, "usr", VERIFY_SERVICE), "/usr/" + LINK)
        check_maintainer_scripts(debs[0], folder)
        check_lintian(debs[0])
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
