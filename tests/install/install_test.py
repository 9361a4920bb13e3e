#!/usr/bin/python3
"""Installs the build into a temporary prefix and checks what a desktop expects there: the
program's folder with the executable and its licence, the link in bin, the desktop entry, the
icons, the AppStream metadata and the manual page, with the ecosystem's own validators. Then
starts bin/velocitor from the prefix on an Xvfb display and reads its windows through the
accessibility bus.

Usage: install_test.py --build BUILD_DIR --source SOURCE_DIR --executable BUILT_EXECUTABLE
                       --version VERSION --png-icons 0|1 --artifacts ARTIFACT_DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The end-to-end tests' support module: Xvfb, the program with its own settings, xdotool.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
# The accessibility reader that the window tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e_support  # noqa: E402
from accessibility import Accessibility, start_bus  # noqa: E402
from layout import (APP_ID, HELPER, ICON_SIZES, INDEX_PROGRAM, INDEX_SERVICE,  # noqa: E402
                    LINK, LINK_TARGET, POLICY, PROGRAM_DIR, WINDOW, Failure, check,
                    check_index_service, check_policy, check_verify_services, installed_files,
                    nss_files, nss_module, png_size, read_desktop_entry, settings_keys)
from gi.repository import GLib  # noqa: E402


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kwargs)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(prefix):
    found = set()
    for folder, dirs, files in os.walk(prefix):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            found.add(os.path.relpath(os.path.join(folder, name), prefix))
    return found


def check_licence_copies(options):
    licence = read_bytes(os.path.join(options.source, "LICENSE"))
    check(read_bytes(os.path.join(options.source, "assets", "license.txt")) == licence,
          "assets/license.txt differs from LICENSE")
    beside = os.path.join(os.path.dirname(options.executable), "license.txt")
    check(os.path.isfile(beside), f"no license.txt beside the built executable ({beside})")
    check(read_bytes(beside) == licence, f"{beside} differs from LICENSE")
    return licence


def multiarch():
    result = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH")
    check(result.returncode == 0, "dpkg-architecture failed: " + result.stderr)
    return result.stdout.strip()


def check_layout(prefix, options, licence):
    expected = installed_files(options.png_icons) | nss_files(multiarch())
    found = files_under(prefix)
    check(found == expected, "install layout differs:\n  missing: "
          f"{sorted(expected - found)}\n  unexpected: {sorted(found - expected)}")

    link = os.path.join(prefix, LINK)
    check(os.path.islink(link), f"{LINK} is not a symbolic link")
    target = os.readlink(link)
    check(not os.path.isabs(target), f"{LINK} points at an absolute path: {target}")
    program = os.path.join(prefix, LINK_TARGET)
    check(os.path.realpath(link) == os.path.realpath(program),
          f"{LINK} leads to {os.path.realpath(link)}, not to {LINK_TARGET}")
    for elf in (LINK_TARGET, WINDOW):
        path = os.path.join(prefix, elf)
        check(os.access(path, os.X_OK) and read_bytes(path)[:4] == b"\x7fELF",
              f"{elf} is not an executable program")
    check(read_bytes(os.path.join(prefix, PROGRAM_DIR, "license.txt")) == licence,
          f"{PROGRAM_DIR}/license.txt differs from LICENSE")

    # The hosts helper: a program with the ordinary mode (root only through pkexec, never by a
    # setuid bit), and the polkit action that names it where it was installed.
    helper = os.path.join(prefix, HELPER)
    mode = os.stat(helper).st_mode & 0o7777
    check(mode == 0o755 and read_bytes(helper)[:4] == b"\x7fELF",
          f"{HELPER} is not a program of mode 755 (mode {mode:o})")
    check_policy(os.path.join(prefix, POLICY), os.path.join(prefix, HELPER))
    check_verify_services(prefix, os.path.join(prefix, LINK))
    check_index_service(os.path.join(prefix, INDEX_SERVICE), os.path.join(prefix, INDEX_PROGRAM))
    # The NSS module: a shared library, not executable, loaded by every program.
    module = os.path.join(prefix, nss_module(multiarch()))
    mode = os.stat(module).st_mode & 0o7777
    check(mode == 0o644 and read_bytes(module)[:4] == b"\x7fELF",
          f"{nss_module(multiarch())} is not a library of mode 644 (mode {mode:o})")

    if options.png_icons:
        for size in ICON_SIZES:
            path = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
            check(png_size(path) == (size, size), f"the {size} px icon is {png_size(path)}")


def check_desktop_entry(prefix):
    path = os.path.join(prefix, "share/applications", APP_ID + ".desktop")
    result = run("desktop-file-validate", path)
    # Hints count too (two main categories put the entry twice in some menus).
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          "desktop-file-validate reports:\n" + result.stdout + result.stderr)

    entry = read_desktop_entry(path)
    main = entry["Desktop Entry"]
    check(main.get("GenericName") == "Hosts File Editor", "GenericName: " +
          str(main.get("GenericName")))
    check(main.get("Categories") == "Network;", "Categories: " + str(main.get("Categories")))
    check(main.get("Keywords"), "no Keywords")
    # The commands and the icon must be what the prefix installs.
    command = main.get("Exec", "").split()
    check(command and os.path.exists(os.path.join(prefix, "bin", command[0])),
          f"Exec names {command[:1]}, which is not in bin/")
    check(main.get("Icon") == APP_ID, f"Icon is {main.get('Icon')}, not {APP_ID}")
    # The main entry opens the system's hosts file, the program's default; one action opens
    # Velocitor's own. The commands as GLib reads them (the key file's escapes, then the
    # quoting), as a desktop starts them.
    check(command == [command[0]], f"the main entry runs {command}, not the program alone")
    keys = GLib.KeyFile()
    keys.load_from_file(path, GLib.KeyFileFlags.NONE)
    actions = {keys.get_string(f"Desktop Action {a}", "Name"):
               GLib.shell_parse_argv(keys.get_string(f"Desktop Action {a}", "Exec"))[1]
               for a in main.get("Actions", "").split(";") if a}
    check(actions == {"Start in the Notification Area": [command[0], "/tray"],
                      "Velocitor's Own Hosts File":
                      [command[0], "--hosts-file", "C:\\WINDOWS\\hosts"]},
          f"the actions are {actions}")


def check_metainfo(prefix, version):
    path = os.path.join(prefix, "share/metainfo", APP_ID + ".metainfo.xml")
    result = run("appstreamcli", "validate", "--no-net", path)
    print(result.stdout, end="")
    check(result.returncode == 0, "appstreamcli validate failed:\n" + result.stdout +
          result.stderr)

    component = ET.parse(path).getroot()
    check(component.findtext("id") == APP_ID, "component id: " + str(component.findtext("id")))
    check(component.findtext("launchable") == APP_ID + ".desktop",
          "launchable: " + str(component.findtext("launchable")))
    check(component.findtext("project_license") == "MIT", "project_license is not MIT")
    releases = [r.get("version") for r in component.iter("release")]
    check(releases == [version], f"releases {releases}, not [{version}]")
    # No screenshot until one is published at a real address.
    images = [i.text for i in component.iter("image")]
    check(not images, f"screenshot images {images}")


def check_manual(prefix, readme):
    path = os.path.join(prefix, "share/man/man1/velocitor.1")
    env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
    result = run("man", "--warnings", "-l", path, env=env)
    check(result.returncode == 0 and not result.stderr.strip(),
          "man reports problems in velocitor.1:\n" + result.stderr)
    text = result.stdout
    wanted = [key + "=" for key in settings_keys(readme)]
    wanted += ["/tray", "VELOCITOR_CONFIG", "Velocitor.ini", "WINDOWS/hosts", "license.txt",
               "lib/velocitor"]
    missing = [w for w in wanted if w not in text]
    check(not missing, f"the manual page does not mention {missing}")


def check_installed_program(prefix, options, licence):
    """bin/velocitor, started from the prefix through its link:
    - its main window's class is the one the desktop entry names, so that docks match the two;
    - its About button opens the About box with the licence text of lib/velocitor/license.txt,
      which it finds through its resolved executable (bin/ holds no license.txt)."""
    entry = read_desktop_entry(os.path.join(prefix, "share/applications", APP_ID + ".desktop"))
    session = e2e_support.Session()
    folder = tempfile.mkdtemp(prefix="velocitor-installed-")
    try:
        display = e2e_support.Display(e2e_support.start_xvfb(session), options.artifacts)
        start_bus(session, display.env)
        e2e_support.write_hosts(folder, e2e_support.HEADER)
        program = e2e_support.start_program(session, display, os.path.join(prefix, LINK),
                                            folder, e2e_support.unused_port())
        main = display.find_window(e2e_support.MAIN_TITLE)
        window_class = display.run("xprop", "-id", main, "WM_CLASS").split('"')[-2:-1]
        wanted = entry["Desktop Entry"].get("StartupWMClass")
        check(window_class == [wanted], f"window class {window_class}, the desktop entry "
              f"names {wanted}")

        # About (access key A); the box's labels as the accessibility bus shows them.
        display.keys(main, "alt+a")
        title = "Velocitor " + options.version
        about = display.find_window(title)
        accessibility = Accessibility(display.env)
        words = licence.decode("latin-1").split()

        def licence_label():
            window = accessibility.window("Velocitor", title)
            labels = accessibility.nodes(window, "label") if window else []
            return [label for label in labels if label.get_name().split() == words]

        e2e_support.wait_for("the licence text in the About box", licence_label)
        display.keys(about, "alt+r")
        e2e_support.wait_for("the About box to close", lambda: display.gone(about))

        e2e_support.exit_program(display, program, main)
    finally:
        session.stop_all()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--executable", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--png-icons", type=int, choices=(0, 1), required=True)
    parser.add_argument("--artifacts", required=True)
    options = parser.parse_args()

    prefix = tempfile.mkdtemp(prefix="velocitor-prefix-")
    try:
        licence = check_licence_copies(options)
        result = run("cmake", "--install", options.build, "--prefix", prefix)
        check(result.returncode == 0, "cmake --install failed:\n" + result.stdout +
              result.stderr)
        check_layout(prefix, options, licence)
        check_desktop_entry(prefix)
        check_metainfo(prefix, options.version)
        check_manual(prefix, os.path.join(options.source, "README.md"))
        check_installed_program(prefix, options, licence)
    except (Failure, e2e_support.Failure) as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
