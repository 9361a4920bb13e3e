"""What the install layout holds, shared by the install test and the package test."""

import configparser
import re
import struct

APP_ID = "org.velocitor.Velocitor"
PROGRAM_DIR = "lib/velocitor"
LINK = "bin/velocitor"
LINK_TARGET = PROGRAM_DIR + "/Velocitor"
# Loaded by the program on first use, from its own folder: the FTP client and the shell calls.
PLUGINS = (PROGRAM_DIR + "/velocitor-curl-ftp.so", PROGRAM_DIR + "/velocitor-gio-shell.so")
ICON_SIZES = (48, 128)
# The screenshot that the end-to-end test of the main window leaves in test-artifacts/.
SCREENSHOT = "main-window.png"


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
        PROGRAM_DIR + "/license.txt",
        *PLUGINS,
        f"share/applications/{APP_ID}.desktop",
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        f"share/metainfo/{APP_ID}.metainfo.xml",
        manual,
    }
    if with_png_icons:
        files |= {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    return files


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
