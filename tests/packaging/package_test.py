#!/usr/bin/env python3
"""Tests of the Debian package as a user gets it.

  package_test.py build BUILD_DIR OUT_DIR      make the .deb with CPack into OUT_DIR
  package_test.py contents OUT_DIR VERSION     unpack it, check every file, run the validators
                                               and lintian
  package_test.py run OUT_DIR VERSION          the end-to-end test's start-up, draw and exit,
                                               against the unpacked program
  package_test.py install OUT_DIR VERSION [KEPT_ROOT]
                                               dpkg -i and dpkg -r in a throwaway Debian root

The install test makes that root with debootstrap from the Debian mirror this machine's apt
uses (or ORVANEL_DEBIAN_MIRROR), through apt's proxy if it has one, and needs root; without
root it is skipped. Nothing is ever installed on the machine the test runs on. With KEPT_ROOT,
a tarball, the bare root debootstrap made is kept there, and every later run unpacks a fresh
copy of it instead of making it again.
"""

import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

SOURCE_DIR = Path(__file__).resolve().parents[2]
APP_ID = "org.orvanel.Orvanel"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for this test

# Every file the package installs; nothing else may be in it.
FILES = {
    "usr/bin/orvanel",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/orvanel.svg",
    *(f"usr/share/icons/hicolor/{size}x{size}/apps/orvanel.png" for size in ICON_SIZES),
    "usr/share/man/man1/orvanel.1.gz",
    "usr/share/doc/orvanel/copyright",
    "usr/share/doc/orvanel/changelog.gz",
}

OUT_DIR = None
VERSION = None
KEPT_ROOT = None  # where the bare Debian root is kept between runs, if anywhere


def run(*args, **kwargs):
    """Runs a command; a failure shows everything it printed."""
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} exited with {done.returncode}:\n"
                             f"{done.stdout}{done.stderr}")
    return done


def architecture():
    return run("dpkg", "--print-architecture").stdout.strip()


def package():
    """The package CPack made, by the name Debian gives it."""
    deb = OUT_DIR / f"orvanel_{VERSION}_{architecture()}.deb"
    if not deb.is_file():
        found = ", ".join(p.name for p in OUT_DIR.glob("*.deb")) or "none"
        raise AssertionError(f"no {deb.name} in {OUT_DIR} (found: {found})")
    return deb


def field(deb, name):
    return run("dpkg-deb", "--field", deb, name).stdout.strip()


def unpack(deb):
    root = Path(tempfile.mkdtemp(prefix="orvanel-package-"))
    run("dpkg-deb", "-x", deb, root)
    return root


def png_size(path):
    """(width, height) from a PNG's header."""
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", f"{path}: not a PNG"
    return struct.unpack(">II", header[16:24])


# --- make ------------------------------------------------------------------------------------

def build(build_dir, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)
    cpack = os.environ.get("CPACK", "cpack")
    done = subprocess.run([cpack, "-G", "DEB", "--config", build_dir / "CPackConfig.cmake",
                           "-B", out_dir])
    return done.returncode


# --- contents --------------------------------------------------------------------------------

class ContentsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.deb = package()
        cls.root = unpack(cls.deb)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_control_fields(self):
        self.assertEqual(field(self.deb, "Package"), "orvanel")
        self.assertEqual(field(self.deb, "Version"), VERSION)
        self.assertEqual(field(self.deb, "Architecture"), architecture())
        depends = {entry.split()[0] for entry in field(self.deb, "Depends").split(", ")}
        # dpkg-shlibdeps found the libraries the program links, and the fonts are added.
        self.assertLessEqual({"libc6", "libstdc++6", "libqt6core6", "libqt6gui6",
                              "libqt6widgets6", "fonts-liberation"}, depends)

    def test_maintainer_is_the_project_as_its_changelog_and_copyright_name_it(self):
        maintainer = field(self.deb, "Maintainer")
        with gzip.open(self.root / "usr/share/doc/orvanel/changelog.gz", "rt") as changelog:
            signed = next(line for line in changelog if line.startswith(" -- "))
        self.assertEqual(signed[4:].split("  ")[0], maintainer)
        notice = (self.root / "usr/share/doc/orvanel/copyright").read_text()
        upstream = re.search(r"^Upstream-Contact: (.+)$", notice, re.MULTILINE)[1]
        self.assertRegex(maintainer, rf"^{re.escape(upstream)} <[^<>@\s]+@[^<>@\s]+>$")

    def test_holds_exactly_the_installed_files(self):
        found = {str(p.relative_to(self.root)) for p in self.root.rglob("*") if not p.is_dir()}
        self.assertEqual(found, FILES)
        self.assertTrue(os.access(self.root / "usr/bin/orvanel", os.X_OK))

    def test_icons_have_the_size_of_their_folder(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.root / f"usr/share/icons/hicolor/{size}x{size}/apps/orvanel.png"
                self.assertEqual(png_size(icon), (size, size))

    def test_desktop_entry_validates_and_names_the_installed_program_and_icon(self):
        entry = self.root / f"usr/share/applications/{APP_ID}.desktop"
        run("desktop-file-validate", entry)
        keys = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
        self.assertEqual(keys["Exec"], "orvanel")
        self.assertEqual(keys["Icon"], "orvanel")

    def test_metainfo_validates_and_names_the_licence_the_release_and_the_desktop_entry(self):
        metainfo = self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
        done = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo],
                              capture_output=True, text=True)
        # The only remark left is on the capitals of the id, which is kept as it is.
        remarks = set(re.findall(r"^[EWIP]: [^:]+:\d*:? ?([\w-]+)", done.stdout, re.M))
        self.assertLessEqual(remarks, {"cid-contains-uppercase-letter"}, done.stdout)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        root = ElementTree.parse(metainfo).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("project_license"), "MIT")
        self.assertEqual(root.find("launchable").text, f"{APP_ID}.desktop")
        self.assertIsNone(root.find("screenshots"))
        newest = root.find("releases/release")
        self.assertEqual(newest.get("version"), VERSION)
        self.assertRegex(newest.get("date"), r"^\d{4}-\d\d-\d\d$")

    def test_copyright_is_machine_readable_mit_with_the_passages_status(self):
        text = (self.root / "usr/share/doc/orvanel/copyright").read_text()
        paragraphs = [dict(re.findall(r"^([\w-]+): ?(.*)$", block, re.M))
                      for block in text.split("\n\n")]
        self.assertEqual(paragraphs[0]["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        holder = re.search(r"^Copyright \(c\) (.+)$", (SOURCE_DIR / "LICENSE").read_text(),
                           re.M)[1]
        files = {p["Files"]: p for p in paragraphs if "Files" in p}
        self.assertEqual((files["*"]["Copyright"], files["*"]["License"]), (holder, "MIT"))
        # The passages' own paragraph names the data file they are in, as the source has it.
        self.assertIn("passages/passages.txt", files)
        self.assertTrue((SOURCE_DIR / "passages/passages.txt").is_file())
        # The passages' status, word for word, and the MIT licence's text.
        flat = " ".join(text.split())
        self.assertIn("King James Version of the Bible, which is in the public domain outside "
                      "the United Kingdom; in the United Kingdom the rights in the text are "
                      "vested in the Crown under letters patent.", flat)
        licence = " ".join((SOURCE_DIR / "LICENSE").read_text().split("\n\n", 2)[2].split())
        self.assertIn(licence, flat.replace(" . ", " "))

    def test_program_is_hardened(self):
        # It exits 1 over the checks below that no program built on Debian 12 passes.
        done = subprocess.run(["hardening-check", self.root / "usr/bin/orvanel"],
                              capture_output=True, text=True)
        found = dict(line.strip().split(": ", 1) for line in done.stdout.splitlines()[1:]
                     if line.startswith(" ") and ": " in line)
        # Not the stack clash and control flow checks: Debian 12's flags have neither, and its
        # C library's start-up files carry no control flow marks for a program to keep.
        for check in ("Position Independent Executable", "Stack protected",
                      "Read-only relocations", "Immediate binding"):
            self.assertTrue(found.get(check, "").startswith("yes"), done.stdout)
        # Fortified calls where the compiler could not prove a buffer large enough; where it
        # could, it calls the plain function, which hardening-check reports as unprotected.
        self.assertRegex(found["Fortify Source functions"], r"^(yes|no, only unprotected)",
                         done.stdout)

    def test_manual_page_renders_without_warnings(self):
        page = self.root / "usr/share/man/man1/orvanel.1.gz"
        done = run("man", "--warnings", "-l", page,
                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual(done.stderr, "")
        for heading in ("NAME", "SYNOPSIS", "OPTIONS", "KEYS", "FILES"):
            self.assertIn(f"\n{heading}\n", done.stdout)
        self.assertIn("Zaruvurid2.txt", done.stdout)

    def test_changelog_names_the_package_version(self):
        with gzip.open(self.root / "usr/share/doc/orvanel/changelog.gz", "rt") as changelog:
            latest = changelog.readline()
        self.assertTrue(latest.startswith(f"orvanel ({VERSION}) "), latest)

    def test_lintian_finds_no_errors_or_warnings(self):
        # Informational tags are left; the note on packaging says which and why.
        done = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


# --- run -------------------------------------------------------------------------------------

def run_unpacked():
    """The end-to-end test's opening, first draw and every way out, on the packaged binary."""
    root = unpack(package())
    try:
        e2e = SOURCE_DIR / "tests/e2e/e2e_test.py"
        return subprocess.run([sys.executable, e2e, root / "usr/bin/orvanel",
                               "WindowTest.test_opening_window_and_first_click",
                               "ExitTest"]).returncode
    finally:
        shutil.rmtree(root, ignore_errors=True)


# --- install ---------------------------------------------------------------------------------

def debian_mirror(release):
    """The mirror apt takes this release's main packages from here."""
    if mirror := os.environ.get("ORVANEL_DEBIAN_MIRROR"):
        return mirror
    targets = run("apt-get", "indextargets", "--format",
                  "$(REPO_URI) $(RELEASE) $(COMPONENT) $(IDENTIFIER)").stdout.split("\n")
    for target in targets:
        if target.split()[1:] == [release, "main", "Packages"]:
            return target.split()[0]
    raise RuntimeError(f"apt has no source of {release} main here: set ORVANEL_DEBIAN_MIRROR")


def apt_proxy():
    """The environment that takes downloads through apt's proxy, if apt has one."""
    lines = run("apt-config", "dump", "--format", "%v%n", "Acquire::http::Proxy").stdout.split()
    # The first line is the proxy for every host, when there is one.
    return {"http_proxy": lines[0]} if lines and lines[0].startswith("http") else {}


class ThrowawayRoot:
    """A minimal Debian in a temporary folder, removed afterwards. debootstrap makes it; with
    kept, the path of a tarball, the bare root is kept there once made and unpacked afresh
    from it next time, unless it is of another Debian release than this machine's."""

    def __init__(self, kept=None):
        self.path = Path(tempfile.mkdtemp(prefix="orvanel-chroot-"))
        self.kept = Path(kept) if kept else None
        self.env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C.UTF-8",
                    "DEBIAN_FRONTEND": "noninteractive", **apt_proxy()}

    def __enter__(self):
        try:
            release = run("sh", "-c", ". /etc/os-release && echo $VERSION_CODENAME").stdout.strip()
            if not self._unpack_kept(release):
                run("debootstrap", "--variant=minbase", release, self.path,
                    debian_mirror(release), env=dict(os.environ, **self.env))
                self._keep()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _unpack_kept(self, release):
        """Unpacks the kept root; False, with the folder emptied, when there is none fit."""
        if not self.kept or not self.kept.is_file():
            return False
        unpacked = subprocess.run(["tar", "-xf", self.kept, "-C", self.path, "--numeric-owner"],
                                  capture_output=True)
        os_release = self.path / "etc" / "os-release"
        if unpacked.returncode == 0 and os_release.is_file() and \
                f"VERSION_CODENAME={release}\n" in os_release.read_text():
            return True
        self.kept.unlink()  # cut short, or of another release: made again below
        subprocess.run(["rm", "-rf", "--one-file-system", self.path])
        self.path.mkdir()
        return False

    def _keep(self):
        """Keeps the bare root, before anything is done in it. Written beside and renamed, so
        a run cut short leaves no half a tarball to be taken for a whole one."""
        if not self.kept:
            return
        self.kept.parent.mkdir(parents=True, exist_ok=True)
        partial = self.kept.with_name(self.kept.name + ".partial")
        run("tar", "-cf", partial, "-C", self.path, "--numeric-owner", "--one-file-system", ".")
        partial.replace(self.kept)

    def __exit__(self, *_):
        # debootstrap unmounts what it mounted; if it was cut short, nothing mounted inside is
        # followed: only this folder's own file system is removed.
        inside = [line.split()[1] for line in Path("/proc/mounts").read_text().splitlines()
                  if line.split()[1].startswith(f"{self.path}/")]
        for mount_point in sorted(inside, reverse=True):
            subprocess.run(["umount", "--lazy", mount_point])
        subprocess.run(["rm", "-rf", "--one-file-system", self.path])

    def run(self, *args):
        return run("chroot", self.path, *args, env=self.env)

    def status(self, package):
        """dpkg's status of a package, or None when dpkg knows nothing of it."""
        done = subprocess.run(["chroot", self.path, "dpkg-query", "-W", "-f=${Status}", package],
                              capture_output=True, text=True, env=self.env)
        return done.stdout if done.returncode == 0 else None


class InstallTest(unittest.TestCase):

    def test_dpkg_installs_and_removes_it_in_a_fresh_debian(self):
        deb = package()
        depends = [entry.split()[0] for entry in field(deb, "Depends").split(", ")]
        with ThrowawayRoot(KEPT_ROOT) as root:
            shutil.copy(deb, root.path / "tmp" / deb.name)
            # Only Debian's own packages stand behind what the package asks for.
            root.run("apt-get", "update", "-qq")
            root.run("apt-get", "install", "-y", "-qq", "--no-install-recommends", *depends)
            root.run("dpkg", "-i", f"/tmp/{deb.name}")

            self.assertEqual(root.status("orvanel"), "install ok installed")
            for path in FILES:
                self.assertTrue((root.path / path).is_file(), path)
            libraries = root.run("ldd", "/usr/bin/orvanel").stdout
            self.assertNotIn("not found", libraries)

            root.run("dpkg", "-r", "orvanel")
            left = [path for path in FILES if (root.path / path).exists()]
            self.assertEqual(left, [])
            # With no configuration files to keep, nothing of it stays in dpkg's database.
            self.assertEqual(root.status("orvanel"), None)


# --- Running ---------------------------------------------------------------------------------

def interrupted(*_):
    raise KeyboardInterrupt  # unwinds the clean-up of the throwaway root, as Ctrl+C does


def main():
    global OUT_DIR, VERSION, KEPT_ROOT
    if sys.argv[1:2] == ["install"] and len(sys.argv) == 5:
        KEPT_ROOT = Path(sys.argv.pop())
    if len(sys.argv) != 4 or sys.argv[1] not in ("build", "contents", "run", "install"):
        sys.exit(__doc__)
    command = sys.argv[1]
    signal.signal(signal.SIGTERM, interrupted)
    if command == "build":
        sys.exit(build(Path(sys.argv[2]), Path(sys.argv[3])))
    OUT_DIR, VERSION = Path(sys.argv[2]), sys.argv[3]
    if command == "run":
        sys.exit(run_unpacked())
    if command == "install":
        if os.geteuid() != 0:
            print("skipped: a throwaway root needs root to make and to chroot into",
                  file=sys.stderr)
            sys.exit(SKIPPED)
        if not shutil.which("debootstrap"):
            sys.exit("missing tool: debootstrap (see the README's set-up)")
    tests = ContentsTest if command == "contents" else InstallTest
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(tests)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
