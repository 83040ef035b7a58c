#!/usr/bin/env python3
"""Tests of the two Windows artefacts: the portable zip, and the installer under Wine.

The installer runs silently in a private copy of the build tree's Wine prefix whose user
folders are real folders (a fresh prefix links Documents and the others to the Linux home),
with Wine's menu builder off, so nothing reaches the machine outside the copy. The program is
started through the Start-menu shortcut, as a person starts it, on a private Xvfb with openbox.

Usage: windows_packages_test.py BASE_PREFIX WORK_PREFIX WINE64 EXE ZIP INSTALLER VERSION
           STUBBORN [unittest options]
"""

import contextlib
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path, PureWindowsPath

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

from harness import (OPENING_TITLE, PASSAGES, SAVED_FILE, block, command_line,  # noqa: E402
                     run_tests, shot, stop, wait_for)
from harness.wine import WineDesktop  # noqa: E402

TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop")
# What the installer puts in the program's folder.
INSTALLED = {Path(name) for name in ("orvanel.exe", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
                                     "uninstall.exe")}
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanel"

EXE = ZIP = INSTALLER = VERSION = STUBBORN = None  # the artefacts under test, and a helper
DESKTOP = None  # the run's WineDesktop
PREFIX = None  # its private prefix
USER = None  # the prefix's user folder, as Wine sees it and on the Linux side


# --- Wine ------------------------------------------------------------------------------------

def wine(*args, check=True, wait=True):
    """Runs a Windows program to its end, and every process it left: a silent uninstaller
    copies itself out of the folder it deletes and returns at once, and its copy does the work.
    Without wait, only the program itself, while another keeps running on purpose. Returns the
    exit status and what it printed."""
    done = subprocess.run([DESKTOP.wine64, *args], env=DESKTOP.env, capture_output=True,
                          timeout=120)
    if wait:
        wait_for_wine()
    if check and done.returncode != 0:
        raise AssertionError(f"{args} ended with {done.returncode}: {done.stderr[-2000:]!r}")
    return done.returncode, done.stdout.decode("utf-8", errors="replace")


def wait_for_wine():
    """Waits until no program runs in the prefix, and its wineserver has written the registry
    out and gone."""
    subprocess.run([DESKTOP.wineserver, "-w"], env=DESKTOP.env, timeout=120)


def unix_path(windows_path):
    """The file in the prefix behind a C: path."""
    path = PureWindowsPath(windows_path)
    assert path.drive.upper() == "C:", windows_path
    return PREFIX.joinpath("drive_c", *path.parts[1:])


def registry_key(key, wait=True):
    """The values of a registry key as {name: text or number}, or None when it is missing.
    Read from reg's export, a UTF-16 file: what reg query prints is in the console's code
    page, which has no Ω."""
    export = DESKTOP.home / "key.reg"
    export.unlink(missing_ok=True)
    status, _ = wine("reg", "export", key, "Z:" + str(export).replace("/", "\\"), check=False,
                     wait=wait)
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


# --- The zip ---------------------------------------------------------------------------------

def crlf_text(data, name):
    """A text file's bytes as text, after checking that every line ends in CR LF."""
    assert b"\n" not in data.replace(b"\r\n", b""), f"{name}: a line ends without CR LF"
    assert b"\r" not in data.replace(b"\r\n", b""), f"{name}: a CR without LF"
    return data.decode("utf-8")


def copyright_line():
    """The licence's copyright line, and the holder it names: the publisher."""
    line = re.search(r"^Copyright \(c\) [0-9, -]+ (.+)$",
                     (SOURCE_DIR / "LICENSE").read_text(), re.M)
    return line[0], line[1]


def linked_libraries():
    """The file names of the libraries and objects of GCC and mingw-w64 that the link of the
    .exe took something from, as its map lists them."""
    text = (Path(EXE).parent / "orvanel.map").read_text()
    members = re.findall(r"^/\S*/([^/\s(]+\.a)\([^)]+\)$", text.split("\nDiscarded")[0], re.M)
    objects = re.findall(r"^LOAD /\S*/([^/\s]+\.o)$", text, re.M)
    return set(members) | set(objects)


ALL_SYSTEM_LIBRARIES = {path.name for folder in ("/usr/x86_64-w64-mingw32/lib",
                                                 "/usr/lib/gcc/x86_64-w64-mingw32")
                        for path in Path(folder).rglob("*") if path.suffix in (".a", ".o")}


class ZipTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ZIP) as archive:
            cls.names = sorted(archive.namelist())
            cls.files = {name: archive.read(name) for name in cls.names}

    def test_holds_the_program_its_licence_notices_and_a_readme_for_notepad(self):
        self.assertEqual(self.names, ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
                                      "orvanel.exe"])
        self.assertEqual(self.files["orvanel.exe"], Path(EXE).read_bytes())
        text = crlf_text(self.files["README.txt"], "README.txt")
        text.encode("ascii")
        self.assertIn(f"Orvanel {VERSION}", text)
        self.assertIn(SAVED_FILE, text)
        for name in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt", copyright_line()[0]):
            self.assertIn(name, text)
        # Every key of the README's table.
        readme_md = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
        table = readme_md.split("## Using it")[1].split("\n## ")[0]  # that section alone
        keys = {key.strip() for row in re.findall(r"^\|.*\|.*\| (.+) \|$", table, re.M)
                for key in row.split(",")} - {"Keys", ""}
        self.assertGreaterEqual(len(keys), 10, keys)
        for key in keys:
            self.assertRegex(text, rf"\b{re.escape(key)}\b", f"README.txt leaves out {key}")
        for access_key in ("Alt+X", "Alt+V", "Alt+S"):
            self.assertIn(access_key, text)

    def test_licence_is_the_projects(self):
        licence = crlf_text(self.files["LICENSE.txt"], "LICENSE.txt")
        self.assertEqual(licence.replace("\r\n", "\n"), (SOURCE_DIR / "LICENSE").read_text())
        self.assertIn("MIT License", licence)

    def test_notices_name_exactly_the_linked_runtime_and_its_licences(self):
        notices = crlf_text(self.files["THIRD-PARTY-NOTICES.txt"], "THIRD-PARTY-NOTICES.txt")
        linked = linked_libraries()
        # The pieces every static C++ program of this compiler carries.
        self.assertLessEqual({"libstdc++.a", "libgcc.a", "libssp.a", "libpthread.a",
                              "libmingw32.a", "crt2.o", "crtbegin.o"}, linked)
        named = {name for name in ALL_SYSTEM_LIBRARIES
                 if re.search(rf"^  {re.escape(name)} \(Debian package ", notices, re.M)}
        self.assertEqual(named, linked)
        # The start-up code and winpthreads by their sources, under the licences Debian gives.
        self.assertIn("mingw-w64-crt/crt/crtexe.c", notices)
        self.assertIn("mingw-w64-libraries/winpthreads/src/thread.c", notices)
        for text in ("GCC RUNTIME LIBRARY EXCEPTION", "GNU GENERAL PUBLIC LICENSE",
                     "Version 3, 29 June 2007", "2009-2016 the mingw-w64 project",
                     "2011-2016 mingw-w64 project", "Permission is hereby granted"):
            self.assertIn(text, notices)


# --- The installer ---------------------------------------------------------------------------

def start_menu_entry():
    """The installer's Start-menu shortcut, by its Windows path."""
    return USER.windows / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / \
        "Programs" / "Orvanel.lnk"


class InstallerTest(unittest.TestCase):

    def setUp(self):
        self.before = files_under(PREFIX / "drive_c")
        self.addCleanup(self.clean_up)

    def clean_up(self):
        # A failed test must not leave the next one an installed program.
        wait_for_wine()
        if registry_key(UNINSTALL_KEY) is not None:
            wine("reg", "delete", UNINSTALL_KEY, "/f", check=False)

    def install(self, *options):
        wine(INSTALLER, "/S", *options)
        entry = registry_key(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no Apps & Features entry")
        return entry

    def uninstall(self, entry):
        """Runs the entry's quiet uninstall command, as Windows runs it."""
        command = entry["QuietUninstallString"]
        program, options = re.fullmatch(r'"([^"]+)" (.*)', command).groups()
        self.assertEqual(options, "/S")
        wine(program, *options.split())

    def start_from_the_start_menu(self, shortcut):
        """Starts the program the way its Start-menu entry does, and returns the process and
        its window."""
        process = DESKTOP.start(DESKTOP.wine64, "start", "/wait", shortcut)
        try:
            title = f"^{re.escape(OPENING_TITLE)}$"
            window = wait_for(lambda: DESKTOP.windows("--name", title), "the window", 30)[0]
        except BaseException:
            stop(process)
            raise
        return process, window

    def press(self, window, key):
        DESKTOP.activate(window)
        DESKTOP.run("xdotool", "key", key)

    def test_install_run_and_uninstall(self):
        # Installed twice, as an update over the last version is: the second finds the first.
        self.install()
        entry = self.install()
        folder_path = USER.windows / "AppData" / "Local" / "Programs" / "Orvanel"
        folder = unix_path(folder_path)
        exe = str(folder_path / "orvanel.exe")
        uninstaller = str(folder_path / "uninstall.exe")

        # The program, its licence and notices as in the zip, the uninstaller, nothing else.
        self.assertEqual(files_under(folder), INSTALLED)
        self.assertEqual((folder / "orvanel.exe").read_bytes(), Path(EXE).read_bytes())
        with zipfile.ZipFile(ZIP) as archive:
            for name in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
                self.assertEqual((folder / name).read_bytes(), archive.read(name), name)

        # Apps & Features.
        size_kb = sum(-(-(folder / name).stat().st_size // 1024) for name in INSTALLED)
        self.assertEqual(entry, {
            "DisplayName": "Orvanel",
            "DisplayVersion": VERSION,
            "Publisher": copyright_line()[1],
            "DisplayIcon": f"{exe},0",
            "InstallLocation": str(folder_path),
            "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S',
            "NoModify": 1,
            "NoRepair": 1,
            "EstimatedSize": size_kb,
        })

        # The Start-menu shortcut: the program, its icon, and the Documents folder to start in.
        shortcut_path = start_menu_entry()
        shortcut = read_shortcut(unix_path(shortcut_path))
        self.assertEqual(shortcut.get("target"), exe)
        self.assertEqual(shortcut.get("working_dir"), str(USER.windows / "Documents"))
        self.assertEqual((shortcut.get("icon"), shortcut["icon_index"]), (exe, 0))

        # Started from it, the program saves into Documents, and Esc ends it with status 0.
        documents = unix_path(USER.windows / "Documents")
        process, window = self.start_from_the_start_menu(str(shortcut_path))
        try:
            self.press(window, "s")
            saved = wait_for(lambda: (documents / SAVED_FILE).is_file()
                             and (documents / SAVED_FILE).read_bytes(), "the save in Documents")
            self.assertEqual(saved, block(PASSAGES[123]))
            self.press(window, "Escape")
            self.assertEqual(process.wait(30), 0)
        finally:
            stop(process)
        wait_for_wine()

        # The uninstaller takes away all it made, and leaves the saved passage.
        self.uninstall(entry)
        self.assertIsNone(registry_key(UNINSTALL_KEY), "the Apps & Features entry stays")
        self.assertFalse(folder.exists(), "the program's folder stays")
        self.assertFalse(unix_path(shortcut_path).exists(), "the shortcut stays")
        self.assertEqual((documents / SAVED_FILE).read_bytes(), saved)
        (documents / SAVED_FILE).unlink()
        self.assertEqual(self.left_behind(), set())

    def test_own_folder_and_a_passage_saved_beside_the_program(self):
        # A folder of the user's choosing, named with letters outside ASCII (not with spaces:
        # /D= takes the rest of the command line unquoted, and Wine quotes an argument with
        # one); the program started from Explorer there saves beside itself.
        folder_path = USER.windows / "Prøgrams-Ω" / "Orvanel"
        folder = unix_path(folder_path)
        entry = self.install(f"/D={folder_path}")
        self.assertEqual(entry["InstallLocation"], str(folder_path))
        self.assertEqual(files_under(folder), INSTALLED)
        saved = block(PASSAGES[123]) * 2
        (folder / SAVED_FILE).write_bytes(saved)

        self.uninstall(entry)
        self.assertIsNone(registry_key(UNINSTALL_KEY), "the Apps & Features entry stays")
        self.assertEqual(files_under(folder), {Path(SAVED_FILE)})
        self.assertEqual((folder / SAVED_FILE).read_bytes(), saved)
        shutil.rmtree(folder.parent)
        self.assertEqual(self.left_behind(), set())

    def installed_state(self, folder, shortcut):
        """The program, its Apps & Features entry and its shortcut, or None for each missing."""
        exe = folder / "orvanel.exe"
        return (exe.read_bytes() if exe.exists() else None,
                registry_key(UNINSTALL_KEY, wait=False), unix_path(shortcut).exists())

    def test_update_and_uninstall_close_the_running_program_first(self):
        entry = self.install()
        folder = unix_path(entry["InstallLocation"])
        shortcut = start_menu_entry()
        # The version before: the same program with other bytes at its end.
        (folder / "orvanel.exe").write_bytes(Path(EXE).read_bytes() + b"older")

        for what in ("update", "uninstall"):
            with self.subTest(what):
                process, _ = self.start_from_the_start_menu(str(shortcut))
                try:
                    if what == "update":
                        self.install()
                    else:
                        self.uninstall(entry)
                    # It ended as on Exit, with status 0.
                    self.assertEqual(process.wait(30), 0)
                finally:
                    stop(process)
                wait_for_wine()
                if what == "update":
                    exe, new_entry, has_shortcut = self.installed_state(folder, shortcut)
                    self.assertEqual(exe, Path(EXE).read_bytes())
                    self.assertEqual(new_entry, entry)
                    self.assertTrue(has_shortcut)
                else:
                    self.assertEqual(self.installed_state(folder, shortcut), (None, None, False))
                    self.assertFalse(folder.exists())

    @contextlib.contextmanager
    def stubborn_copy(self):
        """An installed older version, and a window of the program's class that will not close
        while the block runs. Yields the install's entry, its folder, the state that must stay,
        and the file whose making ends the stubborn copy."""
        entry = self.install()
        folder = unix_path(entry["InstallLocation"])
        (folder / "orvanel.exe").write_bytes(Path(EXE).read_bytes() + b"older")
        stop_file = DESKTOP.home / "stop-stubborn"
        stop_file.unlink(missing_ok=True)
        stubborn = DESKTOP.start(DESKTOP.wine64, STUBBORN, "Z:" + str(stop_file).replace("/", "\\"))
        try:
            wait_for(lambda: DESKTOP.windows("--name", "^Stubborn$"), "the stubborn window", 30)
            yield entry, folder, self.installed_state(folder, start_menu_entry()), stop_file
        finally:
            stop_file.touch()
            try:
                stubborn.wait(30)
            finally:
                stop(stubborn)
        wait_for_wine()
        self.uninstall(entry)
        self.assertEqual(self.installed_state(folder, start_menu_entry()), (None, None, False))

    def test_a_copy_that_will_not_close_stops_update_and_uninstall_whole(self):
        with self.stubborn_copy() as (entry, folder, before, _):
            # Run in place (_?=), as the uninstaller's copy of itself runs, to read its status.
            uninstaller = entry["InstallLocation"] + "\\uninstall.exe"
            for what, command in (
                    ("update", [INSTALLER, "/S"]),
                    ("uninstall", [uninstaller, "/S", "_?=" + entry["InstallLocation"]])):
                with self.subTest(what):
                    self.assertEqual(wine(*command, check=False, wait=False)[0], 2)
                    self.assertEqual(self.installed_state(folder, start_menu_entry()), before)
                    self.assertEqual(files_under(folder), INSTALLED)

    def test_asked_a_person_cancels_or_retries_once_the_copy_is_gone(self):
        """The interactive installer names a copy that will not close, and offers Retry or
        Cancel: Cancel changes nothing and ends with status 2; Retry, once the copy has gone,
        installs."""
        with self.stubborn_copy() as (_, folder, before, stop_file):
            for choice in ("Cancel", "Retry"):
                with self.subTest(choice):
                    setup = DESKTOP.start(DESKTOP.wine64, INSTALLER)
                    try:
                        question = self.install_asks(setup)
                        if choice == "Cancel":
                            self.press(question, "Escape")
                            self.assertEqual(setup.wait(60), 2)
                            self.assertEqual(
                                self.installed_state(folder, start_menu_entry()), before)
                        else:
                            stop_file.touch()
                            wait_for(lambda: not DESKTOP.windows("--name", "^Stubborn$"),
                                     "the stubborn copy to go")
                            self.press(question, "Return")  # Retry, the default button
                            self.press(self.setup_page(setup, "Completed"), "Return")  # Close
                            self.assertEqual(setup.wait(60), 0)
                            self.assertEqual((folder / "orvanel.exe").read_bytes(),
                                             Path(EXE).read_bytes())
                    finally:
                        stop(setup)

    def setup_page(self, setup, page):
        """The interactive installer's window once it shows this page."""
        def shown():
            if setup.poll() is not None:
                raise AssertionError(f"the installer ended with {setup.returncode}")
            return DESKTOP.windows("--name", f"^Orvanel Setup: {page}$")
        return wait_for(shown, f"the installer's {page} page", 30)[0]

    def install_asks(self, setup):
        """Starts the install from the folder page, and returns the window of the question it
        then asks about the copy that is still running."""
        self.press(self.setup_page(setup, "Installation Folder"), "Return")  # Install
        question = wait_for(lambda: DESKTOP.windows("--name", "^Orvanel Setup$"),
                            "the question about the running copy", 30)[0]
        shot(DESKTOP.screenshot(), "installer-asks")  # for a person to read
        return question

    def left_behind(self):
        """What is in the prefix now and was not before the test, but for the temporary files
        (the uninstaller runs from a copy of itself there, which Windows deletes at the next
        start) and the user's programs folder, which Windows keeps for every program that
        installs there."""
        user = USER.unix.relative_to(PREFIX / "drive_c")
        shared = {user / "AppData" / "Local" / "Programs"}
        temp = {user / "Temp", user / "AppData" / "Local" / "Temp"}
        return {path for path in files_under(PREFIX / "drive_c") - self.before
                if path not in shared | temp and not temp & set(path.parents)}


# --- Running ---------------------------------------------------------------------------------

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


def main():
    global EXE, ZIP, INSTALLER, VERSION, STUBBORN, DESKTOP, PREFIX, USER
    arguments, options = command_line(__doc__, 8, TOOLS)
    base, work, wine64, EXE, ZIP, INSTALLER, VERSION, STUBBORN = arguments
    with WineDesktop(
            base, work, wine64,
            # No menu entries and icons for the Linux desktop, made from the shortcut.
            disabled=("winemenubuilder.exe",),
            # Wine reads the command line's bytes in the locale's encoding: the folder's Ω.
            LANG="C.UTF-8", LC_ALL="C.UTF-8") as DESKTOP:
        PREFIX = DESKTOP.prefix
        USER = real_user_folders(PREFIX)
        status = run_tests(options, EXE, DESKTOP)
    sys.exit(status)


if __name__ == "__main__":
    main()
