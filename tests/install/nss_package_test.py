#!/usr/bin/python3
"""Makes the package libnss-velocitor from the build with CPack, in a temporary folder, and
checks it without installing it: its files (the module in the multiarch library folder, not
executable; the index's rebuild program; its systemd units, the service naming the program
under /usr), its control fields and dependencies, its maintainer scripts (the source's own, an
ldconfig trigger, the shlibs entry of the module), the module linking libc alone, Debian's
hardening of both, and lintian.

Usage: nss_package_test.py --build BUILD_DIR --source SOURCE_DIR --version VERSION
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layout import (INDEX_PROGRAM, INDEX_SERVICE, check,  # noqa: E402
                    check_index_service, nss_files, nss_module)
from package_test import (check_hardening, depends_packages, make_and_check,  # noqa: E402
                          owning_packages, run)

PACKAGE = "libnss-velocitor"


def check_contents(deb, multiarch):
    entries = {}
    for line in run("dpkg-deb", "--contents", deb).splitlines():
        fields = line.split(None, 5)
        mode, owner, path = fields[0], fields[1], fields[5]
        check(owner == "root/root", f"{path} is owned by {owner}")
        if not mode.startswith("d"):
            entries[path[len("./usr/"):]] = mode
    expected = nss_files(multiarch) | {f"share/doc/{PACKAGE}/copyright",
                                        f"share/doc/{PACKAGE}/changelog.gz",
                                        f"share/lintian/overrides/{PACKAGE}"}
    check(set(entries) == expected, "package contents differ:\n  missing: "
          f"{sorted(expected - set(entries))}\n  unexpected: {sorted(set(entries) - expected)}")
    check(entries[nss_module(multiarch)] == "-rw-r--r--",
          f"the module has mode {entries[nss_module(multiarch)]}")
    check(entries[INDEX_PROGRAM] == "-rwxr-xr-x", f"the program has mode {entries[INDEX_PROGRAM]}")


def check_control(deb, version, unpacked, multiarch):
    field = lambda name: run("dpkg-deb", "--field", deb, name).strip()  # noqa: E731
    check(field("Package") == PACKAGE, "Package: " + field("Package"))
    check(field("Version") == version, "Version: " + field("Version"))
    check(field("Section") == "admin", "Section: " + field("Section"))
    depends = depends_packages(field("Depends"))
    check("init-system-helpers" in depends, "deb-systemd-helper's package is not in Depends")
    for elf in (nss_module(multiarch), INDEX_PROGRAM):
        dynamic = run("readelf", "-d", os.path.join(unpacked, "usr", elf))
        for soname in (line.split("[")[1].rstrip("]") for line in dynamic.splitlines()
                       if "(NEEDED)" in line):
            check(owning_packages(soname) & depends,
                  f"{elf} links {soname}, whose package is not in Depends: {sorted(depends)}")
    run(sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                     "nss_module_test.py"),
        os.path.join(unpacked, "usr", nss_module(multiarch)))


def check_maintainer_scripts(deb, folder, source):
    control = os.path.join(folder, "control")
    run("dpkg-deb", "--control", deb, control)
    for script in ("postinst", "prerm", "postrm"):
        with open(os.path.join(control, script), "rb") as shipped, \
                open(os.path.join(source, "packaging/debian", PACKAGE, script), "rb") as own:
            check(shipped.read() == own.read(), f"the package's {script} is not the source's")
        check(os.stat(os.path.join(control, script)).st_mode & 0o777 == 0o755,
              f"{script} is not of mode 755")
    with open(os.path.join(control, "triggers"), encoding="utf-8") as f:
        check("activate-noawait ldconfig" in f.read().splitlines(), "no ldconfig trigger")
    with open(os.path.join(control, "shlibs"), encoding="utf-8") as f:
        shlibs = f.read().split()
    check(shlibs[:3] == ["libnss_velocitor", "2", PACKAGE], f"shlibs: {shlibs}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    options = parser.parse_args()

    def checks(deb, folder, unpacked):
        multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
        check_contents(deb, multiarch)
        check_control(deb, options.version, unpacked, multiarch)
        check_index_service(os.path.join(unpacked, "usr", INDEX_SERVICE), "/usr/" + INDEX_PROGRAM)
        check_maintainer_scripts(deb, folder, options.source)
        check_hardening(unpacked)

    return make_and_check(os.path.join(options.build, "CPackNssConfig.cmake"), PACKAGE,
                          options.version, "velocitor-nss-package-", checks)


if __name__ == "__main__":
    sys.exit(main())
