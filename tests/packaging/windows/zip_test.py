#!/usr/bin/env python3
"""Tests of the portable zip for Windows: what it holds, its README for Notepad, its licence and
the notices of the runtime linked into the program.

Usage: zip_test.py EXE ZIP VERSION [unittest options]
"""

import re
import sys
import zipfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

from harness import SAVED_FILE, ProgramTest, command_line, run_tests  # noqa: E402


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


def linked_libraries(exe):
    """The file names of the libraries and objects of GCC and mingw-w64 that the link of the
    .exe took something from, as its map lists them."""
    text = (Path(exe).parent / "orvanel.map").read_text()
    members = re.findall(r"^/\S*/([^/\s(]+\.a)\([^)]+\)$", text.split("\nDiscarded")[0], re.M)
    objects = re.findall(r"^LOAD /\S*/([^/\s]+\.o)$", text, re.M)
    return set(members) | set(objects)


ALL_SYSTEM_LIBRARIES = {path.name for folder in ("/usr/x86_64-w64-mingw32/lib",
                                                 "/usr/lib/gcc/x86_64-w64-mingw32")
                        for path in Path(folder).rglob("*") if path.suffix in (".a", ".o")}


class ZipTest(ProgramTest):
    """Given the program as binary, the zip and the version it is of."""

    zip = version = None

    def setUp(self):
        with zipfile.ZipFile(self.zip) as archive:
            self.names = sorted(archive.namelist())
            self.files = {name: archive.read(name) for name in self.names}

    def test_holds_the_program_its_licence_notices_and_a_readme_for_notepad(self):
        self.assertEqual(self.names, ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
                                      "orvanel.exe"])
        self.assertEqual(self.files["orvanel.exe"], Path(self.binary).read_bytes())
        text = crlf_text(self.files["README.txt"], "README.txt")
        text.encode("ascii")
        self.assertIn(f"Orvanel {self.version}", text)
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
        linked = linked_libraries(self.binary)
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


def main():
    (exe, zip_file, version), options = command_line(__doc__, 3)
    sys.exit(run_tests(options, exe, zip=zip_file, version=version))


if __name__ == "__main__":
    main()
