"""The private Wine prefix the installer's tests work in: Windows programs run to their end,
its registry and shortcuts read, its C: paths found on the Linux side."""

import re
import struct
import subprocess
from pathlib import PureWindowsPath


class UserFolder:
    def __init__(self, unix, windows):
        self.unix, self.windows = unix, windows


def real_user_folders(prefix):
    """The prefix's user, with its Documents, Desktop and the rest made real folders in place
    of links to the Linux home."""
    users = [path for path in (prefix / "drive_c" / "users").iterdir() if path.name != "Public"]
    if len(users) != 1:
        raise RuntimeError(f"the prefix has users {users}, not one")
    for path in users[0].iterdir():
        if path.is_symlink():
            path.unlink()
            path.mkdir()
    return UserFolder(users[0], PureWindowsPath("C:\\users", users[0].name))


class WinePrefix:
    """The prefix of a WineDesktop, its user folders made real ones (a fresh prefix links them
    to the Linux home, where the tests must not write)."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.root = desktop.prefix
        self.user = real_user_folders(self.root)

    def run(self, *args, check=True, wait=True):
        """Runs a Windows program to its end, and every process it left: a silent uninstaller
        copies itself out of the folder it deletes and returns at once, and its copy does the
        work. Without wait, only the program itself, while another keeps running on purpose.
        Returns the exit status and what it printed."""
        done = subprocess.run([self.desktop.wine64, *args], env=self.desktop.env,
                              capture_output=True, timeout=120)
        if wait:
            self.wait()
        if check and done.returncode != 0:
            raise AssertionError(f"{args} ended with {done.returncode}: {done.stderr[-2000:]!r}")
        return done.returncode, done.stdout.decode("utf-8", errors="replace")

    def wait(self):
        """Waits until no program runs in the prefix, and its wineserver has written the
        registry out and gone."""
        subprocess.run([self.desktop.wineserver, "-w"], env=self.desktop.env, timeout=120)

    def unix_path(self, windows_path):
        """The file in the prefix behind a C: path."""
        path = PureWindowsPath(windows_path)
        assert path.drive.upper() == "C:", windows_path
        return self.root.joinpath("drive_c", *path.parts[1:])

    def registry_key(self, key, wait=True):
        """The values of a registry key as {name: text or number}, or None when it is missing.
        Read from reg's export, a UTF-16 file: what reg query prints is in the console's code
        page, which has no Ω."""
        export = self.desktop.home / "key.reg"
        export.unlink(missing_ok=True)
        status, _ = self.run("reg", "export", key, "Z:" + str(export).replace("/", "\\"),
                             check=False, wait=wait)
        if status != 0:
            return None
        values = {}
        for line in export.read_text(encoding="utf-16").splitlines():
            if match := re.fullmatch(r'"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"', line):
                values[match[1]] = re.sub(r"\\(.)", r"\1", match[2])
            elif match := re.fullmatch(r'"((?:[^"\\]|\\.)*)"=dword:([0-9a-f]{8})', line):
                values[match[1]] = int(match[2], 16)
            elif line.startswith('"'):
                raise AssertionError(f"a value of a type the installer does not write: {line}")
        return values


def read_shortcut(path):
    """What a Windows shortcut (.lnk, the Shell Link format) points to: its target's path, its
    working folder and its icon."""
    data = path.read_bytes()
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C or len(data) < header_size:
        raise AssertionError(f"{path.name} is not a shortcut")
    flags, = struct.unpack_from("<I", data, 0x14)
    has_id_list, has_link_info, unicode = flags & 0x1, flags & 0x2, flags & 0x80
    at = header_size
    if has_id_list:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    link = {"icon_index": struct.unpack_from("<i", data, 0x38)[0]}
    if has_link_info:
        size, _, info_flags, _, base_at = struct.unpack_from("<5I", data, at)
        if info_flags & 0x1:  # a local path, in the ANSI code page of the prefix's locale
            link["target"] = data[at + base_at:].split(b"\0")[0].decode("cp1252")
        at += size
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, at)
            width = 2 if unicode else 1
            text = data[at + 2:at + 2 + count * width]
            link[name] = text.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + count * width
    return link


def files_under(folder):
    """Every file and folder below folder, relative to it."""
    return {path.relative_to(folder) for path in folder.rglob("*")}
