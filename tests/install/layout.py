"""What the install layout holds, shared by the install test and the package test."""

import configparser
import os
import re
import struct
import xml.etree.ElementTree as ET

APP_ID = "org.velocitor.Velocitor"
PROGRAM_DIR = "lib/velocitor"
LINK = "bin/velocitor"
# The commands' program, without Qt, which starts the window's executable beside it.
LINK_TARGET = PROGRAM_DIR + "/velocitor"
WINDOW = PROGRAM_DIR + "/Velocitor"
HELPER = PROGRAM_DIR + "/velocitor-hosts-helper"
POLICY = f"share/polkit-1/actions/{APP_ID}.policy"
# The daily verify: a systemd user service and timer for Velocitor's own file (not enabled),
# and a system service and timer of the same names for /etc/hosts (the package enables that
# timer).
VERIFY_SERVICE = "lib/systemd/user/velocitor-verify.service"
VERIFY_TIMER = "lib/systemd/user/velocitor-verify.timer"
VERIFY_SYSTEM_SERVICE = "lib/systemd/system/velocitor-verify.service"
VERIFY_SYSTEM_TIMER = "lib/systemd/system/velocitor-verify.timer"
# What each service runs, as its unit file says it: systemd takes a backslash as an escape, so
# the user service's doubled ones give the program C:\WINDOWS\hosts.
VERIFY_COMMANDS = {
    VERIFY_SERVICE: "{program} --hosts-file C:\\\\WINDOWS\\\\hosts verify",
    VERIFY_SYSTEM_SERVICE: "{program} --hosts-file /etc/hosts verify",
}
ACTION_ID = APP_ID + ".write-hosts"
# Loaded by the program on first use, from its own folder: the FTP client and the shell calls.
PLUGINS = (PROGRAM_DIR + "/velocitor-curl-ftp.so", PROGRAM_DIR + "/velocitor-gio-shell.so")
ICON_SIZES = (48, 128)
# The NSS module and the systemd units and program that keep its index: the package
# libnss-velocitor, and installed by cmake --install too.
INDEX_PROGRAM = PROGRAM_DIR + "/velocitor-hosts-index"
INDEX_SERVICE = "lib/systemd/system/velocitor-hosts-index.service"
INDEX_PATH_UNIT = "lib/systemd/system/velocitor-hosts-index.path"


def nss_module(multiarch):
    """The module in the multiarch library folder (lib/x86_64-linux-gnu/...)."""
    return f"lib/{multiarch}/libnss_velocitor.so.2"


def nss_files(multiarch):
    return {nss_module(multiarch), INDEX_PROGRAM, INDEX_SERVICE, INDEX_PATH_UNIT}


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def installed_files(with_png_icons, manual="share/man/man1/velocitor.1"):
    """Every file and link under the prefix (no folders)."""
    files = {
        LINK,
        LINK_TARGET,
        WINDOW,
        HELPER,
        PROGRAM_DIR + "/license.txt",
        POLICY,
        VERIFY_SERVICE,
        VERIFY_TIMER,
        VERIFY_SYSTEM_SERVICE,
        VERIFY_SYSTEM_TIMER,
        *PLUGINS,
        f"share/applications/{APP_ID}.desktop",
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        f"share/metainfo/{APP_ID}.metainfo.xml",
        manual,
    }
    if with_png_icons:
        files |= {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    return files


def check_policy(path, helper_path):
    """The helper's polkit action: pkexec runs the helper at helper_path under it, an
    administrator's password is asked for (kept for a while in an active session), and the
    message says which file and why."""
    actions = ET.parse(path).getroot().findall("action")
    check([a.get("id") for a in actions] == [ACTION_ID],
          f"{path} declares {[a.get('id') for a in actions]}, not [{ACTION_ID}]")
    action = actions[0]
    annotations = {a.get("key"): a.text for a in action.findall("annotate")}
    exec_path = annotations.get("org.freedesktop.policykit.exec.path")
    check(exec_path == helper_path, f"the action runs {exec_path}, not {helper_path}")
    defaults = {d.tag: d.text for d in action.find("defaults")}
    check(defaults == {"allow_any": "auth_admin", "allow_inactive": "auth_admin",
                       "allow_active": "auth_admin_keep"}, f"the action's defaults: {defaults}")
    message = action.findtext("message") or ""
    check("/etc/hosts" in message and "Velocitor" in message,
          f"the message does not say which file and why: {message!r}")


def check_index_service(path, program_path):
    """The index's service runs the installed rebuild program."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    check(f"ExecStart={program_path}" in lines, f"{path} does not run {program_path}: {lines}")


def check_verify_services(root, program_path):
    """Both verify services under root run the program at program_path on their own hosts
    file, and count a day on which nothing could be checked (exit status 5) as done."""
    for service, command in VERIFY_COMMANDS.items():
        path = os.path.join(root, service)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        wanted = "ExecStart=" + command.format(program=program_path)
        check(wanted in lines and "SuccessExitStatus=5" in lines,
              f"{path} lacks {wanted!r} or SuccessExitStatus=5: {lines}")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry


def settings_keys(readme):
    """The settings keys of the README's example settings file (the block that starts with
    [Paths])."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"```\n(\[Paths\]\n.*?)```", text, re.S)
    check(block, "no example settings file in the README")
    return re.findall(r"^(\w+)=", block.group(1), re.M)
