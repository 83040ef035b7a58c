#!/usr/bin/env python3
"""Tests of the Windows installer under Wine: install, run from the Start menu, update,
uninstall, and a copy of the program that is running or will not close.

The installer runs silently in a private copy of the build tree's Wine prefix whose user
folders are real folders (a fresh prefix links Documents and the others to the Linux home),
with Wine's menu builder off, so nothing reaches the machine outside the copy. The program is
started through the Start-menu shortcut, as a person starts it, on a private Xvfb with openbox.

Usage: installer_test.py BASE_PREFIX WORK_PREFIX WINE64 EXE ZIP INSTALLER VERSION STUBBORN
           [unittest options]
"""

import contextlib
import re
import shutil
import sys
import zipfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

from harness import (OPENING_TITLE, SAVED_FILE, ProgramTest, block, caption_of,  # noqa: E402
                     command_line, run_tests, shot, stop, wait_for)
from harness.wine import WineDesktop  # noqa: E402
from wine_prefix import WinePrefix, files_under, read_shortcut  # noqa: E402
from zip_test import copyright_line  # noqa: E402

TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop")
# What the installer puts in the program's folder.
INSTALLED = {Path(name) for name in ("orvanel.exe", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
                                     "uninstall.exe")}
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanel"


class InstallerTest(ProgramTest):
    """Given the program as binary, the WineDesktop as desktop, its WinePrefix as prefix, the
    zip, the installer, the version they are of, and the stubborn window's program."""

    prefix = zip = installer = version = stubborn = None

    def start_menu_entry(self):
        """The installer's Start-menu shortcut, by its Windows path."""
        return self.prefix.user.windows / "AppData" / "Roaming" / "Microsoft" / "Windows" / \
            "Start Menu" / "Programs" / "Orvanel.lnk"

    def setUp(self):
        self.before = files_under(self.prefix.root / "drive_c")
        self.addCleanup(self.clean_up)

    def clean_up(self):
        # A failed test must not leave the next one an installed program.
        self.prefix.wait()
        if self.prefix.registry_key(UNINSTALL_KEY) is not None:
            self.prefix.run("reg", "delete", UNINSTALL_KEY, "/f", check=False)

    def install(self, *options):
        self.prefix.run(self.installer, "/S", *options)
        entry = self.prefix.registry_key(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no Apps & Features entry")
        return entry

    def uninstall(self, entry):
        """Runs the entry's quiet uninstall command, as Windows runs it."""
        command = entry["QuietUninstallString"]
        program, options = re.fullmatch(r'"([^"]+)" (.*)', command).groups()
        self.assertEqual(options, "/S")
        self.prefix.run(program, *options.split())

    def start_from_the_start_menu(self, shortcut):
        """Starts the program the way its Start-menu entry does, and returns the process and
        its window."""
        process = self.desktop.start(self.desktop.wine64, "start", "/wait", shortcut)
        try:
            title = f"^{re.escape(OPENING_TITLE)}$"
            window = wait_for(lambda: self.desktop.windows("--name", title), "the window", 30)[0]
        except BaseException:
            stop(process)
            raise
        return process, window

    def press(self, window, key):
        self.desktop.activate(window)
        self.desktop.run("xdotool", "key", key)

    def test_install_run_and_uninstall(self):
        # Installed twice, as an update over the last version is: the second finds the first.
        self.install()
        entry = self.install()
        folder_path = self.prefix.user.windows / "AppData" / "Local" / "Programs" / "Orvanel"
        folder = self.prefix.unix_path(folder_path)
        exe = str(folder_path / "orvanel.exe")
        uninstaller = str(folder_path / "uninstall.exe")

        # The program, its licence and notices as in the zip, the uninstaller, nothing else.
        self.assertEqual(files_under(folder), INSTALLED)
        self.assertEqual((folder / "orvanel.exe").read_bytes(), Path(self.binary).read_bytes())
        with zipfile.ZipFile(self.zip) as archive:
            for name in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
                self.assertEqual((folder / name).read_bytes(), archive.read(name), name)

        # Apps & Features.
        size_kb = sum(-(-(folder / name).stat().st_size // 1024) for name in INSTALLED)
        self.assertEqual(entry, {
            "DisplayName": "Orvanel",
            "DisplayVersion": self.version,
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
        shortcut_path = self.start_menu_entry()
        shortcut = read_shortcut(self.prefix.unix_path(shortcut_path))
        self.assertEqual(shortcut.get("target"), exe)
        self.assertEqual(shortcut.get("working_dir"), str(self.prefix.user.windows / "Documents"))
        self.assertEqual((shortcut.get("icon"), shortcut["icon_index"]), (exe, 0))

        # Started from it, the program saves into Documents, and Esc ends it with status 0.
        documents = self.prefix.unix_path(self.prefix.user.windows / "Documents")
        process, window = self.start_from_the_start_menu(str(shortcut_path))
        try:
            self.press(window, "s")
            saved = wait_for(lambda: (documents / SAVED_FILE).is_file()
                             and (documents / SAVED_FILE).read_bytes(), "the save in Documents")
            self.assertEqual(saved, block(caption_of(123)))
            self.press(window, "Escape")
            self.assertEqual(process.wait(30), 0)
        finally:
            stop(process)
        self.prefix.wait()

        # The uninstaller takes away all it made, and leaves the saved passage.
        self.uninstall(entry)
        self.assertIsNone(self.prefix.registry_key(UNINSTALL_KEY),
                          "the Apps & Features entry stays")
        self.assertFalse(folder.exists(), "the program's folder stays")
        self.assertFalse(self.prefix.unix_path(shortcut_path).exists(), "the shortcut stays")
        self.assertEqual((documents / SAVED_FILE).read_bytes(), saved)
        (documents / SAVED_FILE).unlink()
        self.assertEqual(self.left_behind(), set())

    def test_own_folder_and_a_passage_saved_beside_the_program(self):
        # A folder of the user's choosing, named with letters outside ASCII (not with spaces:
        # /D= takes the rest of the command line unquoted, and Wine quotes an argument with
        # one); the program started from Explorer there saves beside itself.
        folder_path = self.prefix.user.windows / "Prøgrams-Ω" / "Orvanel"
        folder = self.prefix.unix_path(folder_path)
        entry = self.install(f"/D={folder_path}")
        self.assertEqual(entry["InstallLocation"], str(folder_path))
        self.assertEqual(files_under(folder), INSTALLED)
        saved = block(caption_of(123)) * 2
        (folder / SAVED_FILE).write_bytes(saved)

        self.uninstall(entry)
        self.assertIsNone(self.prefix.registry_key(UNINSTALL_KEY),
                          "the Apps & Features entry stays")
        self.assertEqual(files_under(folder), {Path(SAVED_FILE)})
        self.assertEqual((folder / SAVED_FILE).read_bytes(), saved)
        shutil.rmtree(folder.parent)
        self.assertEqual(self.left_behind(), set())

    def installed_state(self, folder, shortcut):
        """The program, its Apps & Features entry and its shortcut, or None for each missing."""
        exe = folder / "orvanel.exe"
        return (exe.read_bytes() if exe.exists() else None,
                self.prefix.registry_key(UNINSTALL_KEY, wait=False),
                self.prefix.unix_path(shortcut).exists())

    def test_update_and_uninstall_close_the_running_program_first(self):
        entry = self.install()
        folder = self.prefix.unix_path(entry["InstallLocation"])
        shortcut = self.start_menu_entry()
        # The version before: the same program with other bytes at its end.
        (folder / "orvanel.exe").write_bytes(Path(self.binary).read_bytes() + b"older")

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
                self.prefix.wait()
                if what == "update":
                    exe, new_entry, has_shortcut = self.installed_state(folder, shortcut)
                    self.assertEqual(exe, Path(self.binary).read_bytes())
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
        folder = self.prefix.unix_path(entry["InstallLocation"])
        (folder / "orvanel.exe").write_bytes(Path(self.binary).read_bytes() + b"older")
        stop_file = self.desktop.home / "stop-stubborn"
        stop_file.unlink(missing_ok=True)
        stubborn = self.desktop.start(self.desktop.wine64, self.stubborn,
                                      "Z:" + str(stop_file).replace("/", "\\"))
        try:
            wait_for(lambda: self.desktop.windows("--name", "^Stubborn$"), "the stubborn window",
                     30)
            yield entry, folder, self.installed_state(folder, self.start_menu_entry()), stop_file
        finally:
            stop_file.touch()
            try:
                stubborn.wait(30)
            finally:
                stop(stubborn)
        self.prefix.wait()
        self.uninstall(entry)
        self.assertEqual(self.installed_state(folder, self.start_menu_entry()), (None, None, False))

    def test_a_copy_that_will_not_close_stops_update_and_uninstall_whole(self):
        with self.stubborn_copy() as (entry, folder, before, _):
            # Run in place (_?=), as the uninstaller's copy of itself runs, to read its status.
            uninstaller = entry["InstallLocation"] + "\\uninstall.exe"
            for what, command in (
                    ("update", [self.installer, "/S"]),
                    ("uninstall", [uninstaller, "/S", "_?=" + entry["InstallLocation"]])):
                with self.subTest(what):
                    self.assertEqual(self.prefix.run(*command, check=False, wait=False)[0], 2)
                    self.assertEqual(self.installed_state(folder, self.start_menu_entry()), before)
                    self.assertEqual(files_under(folder), INSTALLED)

    def test_asked_a_person_cancels_or_retries_once_the_copy_is_gone(self):
        """The interactive installer names a copy that will not close, and offers Retry or
        Cancel: Cancel changes nothing and ends with status 2; Retry, once the copy has gone,
        installs."""
        with self.stubborn_copy() as (_, folder, before, stop_file):
            for choice in ("Cancel", "Retry"):
                with self.subTest(choice):
                    setup = self.desktop.start(self.desktop.wine64, self.installer)
                    try:
                        question = self.install_asks(setup)
                        if choice == "Cancel":
                            self.press(question, "Escape")
                            self.assertEqual(setup.wait(60), 2)
                            self.assertEqual(
                                self.installed_state(folder, self.start_menu_entry()), before)
                        else:
                            stop_file.touch()
                            wait_for(lambda: not self.desktop.windows("--name", "^Stubborn$"),
                                     "the stubborn copy to go")
                            self.press(question, "Return")  # Retry, the default button
                            self.press(self.setup_page(setup, "Completed"), "Return")  # Close
                            self.assertEqual(setup.wait(60), 0)
                            self.assertEqual((folder / "orvanel.exe").read_bytes(),
                                             Path(self.binary).read_bytes())
                    finally:
                        stop(setup)

    def setup_page(self, setup, page):
        """The interactive installer's window once it shows this page."""
        def shown():
            if setup.poll() is not None:
                raise AssertionError(f"the installer ended with {setup.returncode}")
            return self.desktop.windows("--name", f"^Orvanel Setup: {page}$")
        return wait_for(shown, f"the installer's {page} page", 30)[0]

    def install_asks(self, setup):
        """Starts the install from the folder page, and returns the window of the question it
        then asks about the copy that is still running."""
        self.press(self.setup_page(setup, "Installation Folder"), "Return")  # Install
        question = wait_for(lambda: self.desktop.windows("--name", "^Orvanel Setup$"),
                            "the question about the running copy", 30)[0]
        shot(self.desktop.screenshot(), "installer-asks")  # for a person to read
        return question

    def left_behind(self):
        """What is in the prefix now and was not before the test, but for the temporary files
        (the uninstaller runs from a copy of itself there, which Windows deletes at the next
        start) and the user's programs folder, which Windows keeps for every program that
        installs there."""
        user = self.prefix.user.unix.relative_to(self.prefix.root / "drive_c")
        shared = {user / "AppData" / "Local" / "Programs"}
        temp = {user / "Temp", user / "AppData" / "Local" / "Temp"}
        return {path for path in files_under(self.prefix.root / "drive_c") - self.before
                if path not in shared | temp and not temp & set(path.parents)}


def main():
    arguments, options = command_line(__doc__, 8, TOOLS)
    base, work, wine64, exe, zip_file, installer, version, stubborn = arguments
    with WineDesktop(
            base, work, wine64,
            # No menu entries and icons for the Linux desktop, made from the shortcut.
            disabled=("winemenubuilder.exe",),
            # Wine reads the command line's bytes in the locale's encoding: the folder's Ω.
            LANG="C.UTF-8", LC_ALL="C.UTF-8") as desktop:
        status = run_tests(options, exe, desktop, prefix=WinePrefix(desktop), zip=zip_file,
                           installer=installer, version=version, stubborn=stubborn)
    sys.exit(status)


if __name__ == "__main__":
    main()
