#!/usr/bin/env python3
"""End-to-end test of the built orvanel program on unusual but ordinary machines.

No display at all, --help and --version, the toolkit's own options on the command line,
standard streams closed or a pipe nobody reads (as launchers, cron and scripts leave them), too
low a limit of open files, a screen smaller than the window, keyboard layouts other than the US one, and a machine whose only
fonts are fonts-liberation's. It drives the program with the end-to-end tests' harness, on a
private Xvfb with openbox, and a second one at 640 x 480 for the small screen.

Usage: environment_test.py PATH/TO/orvanel PATH/TO/version.txt [unittest options]

version.txt is the file the build writes with the version it gives the program, on one line.
"""

import contextlib
import itertools
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
from pathlib import Path

from harness import (BLACK, MENU_BAR, OPENING_TITLE, TOOLS, WINDOW_SIZE, Desktop, MenuLayout,
                     Orvanel, ProgramTest, block, caption_of, command_line, die_with_test,
                     own_world, run_tests, shot, wait_for)

LIBERATION_FONTS = Path("/usr/share/fonts/truetype/liberation")


# --- Helpers ---------------------------------------------------------------------------------

@contextlib.contextmanager
def environment(desktop, **variables):
    """Starts the programs on the desktop with these environment variables set."""
    before = dict(desktop.env)
    desktop.env.update(variables)
    try:
        yield
    finally:
        desktop.env = before


@contextlib.contextmanager
def keyboard_layout(desktop, layout):
    """The X session's keyboard layout, set back to the US one afterwards. openbox stays
    connected all the while, so the server keeps the layout between clients."""
    desktop.run("setxkbmap", layout)
    query = desktop.run("setxkbmap", "-query")
    assert re.search(rf"^layout:\s+{layout}$", query, re.M), f"setxkbmap {layout} failed: {query}"
    try:
        yield
    finally:
        desktop.run("setxkbmap", "us")


def frame(app):
    """The window's frame on the screen, as (left, top, width, height)."""
    return app.desktop.frame(app.window)


def menu_words(app):
    """The words of the menu bar, left to right, as (start, end) columns in the window."""
    height = app.menu_layout[0]
    image = app.window_image()
    return image.crop(0, 0, image.width, height).dark_runs(axis=0)


def unused_display():
    """A display number no X server has here."""
    number = 99
    while Path(f"/tmp/.X11-unix/X{number}").exists() or Path(f"/tmp/.X{number}-lock").exists():
        number += 1
    return f":{number}"


def allow_core_files():
    """Runs in the child: an abort would leave a core file in the working folder."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def limit_descriptors(limit):
    """Runs in the child: at most limit open files, as `ulimit -n limit` leaves a shell."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))


class Launched(Orvanel):
    """The program started in env with its standard streams as a launcher may leave them: the
    descriptors in closed closed, and standard error on the descriptor stderr; with limit, under
    that limit of open files."""

    def __init__(self, path, desktop, env, closed, stderr, menu=None, limit=None):
        super().__init__(path, desktop, menu=menu)
        self.env, self.closed, self.stderr, self.limit = env, closed, stderr, limit

    def start(self):
        def child():
            die_with_test()
            for fd in self.closed:
                os.close(fd)
            if self.limit:
                limit_descriptors(self.limit)
        return subprocess.Popen([self.program], env=self.env, cwd=self.dir, stderr=self.stderr,
                                preexec_fn=child)

    def __enter__(self):
        try:
            return super().__enter__()
        except AssertionError as error:
            status = self.status
            how = "was still running" if status is None else \
                f"was killed by {signal.Signals(-status).name}" if status < 0 else \
                f"exited with status {status}"
            raise AssertionError(f"{error}; the program {how}") from None

    def __exit__(self, *_):
        self.status = self.process.poll()  # before the harness stops it
        super().__exit__()


# --- Scenarios -------------------------------------------------------------------------------

class NoDisplayTest(ProgramTest):

    def test_no_display_ends_with_one_line_and_status_1(self):
        display = unused_display()
        cases = {
            "DISPLAY not set": (None, "orvanel: no display: DISPLAY is not set\n"),
            "no server": (display, f'orvanel: cannot open display "{display}"\n'),
        }
        for case, (value, line) in cases.items():
            with self.subTest(case=case), tempfile.TemporaryDirectory() as folder, \
                    tempfile.TemporaryDirectory() as home:
                # No display of any kind, and an XDG_RUNTIME_DIR, which Qt would warn about
                # before it fails: the one line must be the program's own.
                env = dict(own_world(), HOME=home, XDG_RUNTIME_DIR=home)
                if value:
                    env["DISPLAY"] = value
                done = subprocess.run([self.binary], env=env, cwd=folder, capture_output=True,
                                      timeout=20, preexec_fn=allow_core_files)
                self.assertEqual(done.stderr.decode(errors="replace"), line)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(os.listdir(folder), [], "the program left a file behind")


class CommandLineTest(ProgramTest):

    version = None  # the version the build gave the program, handed in by main

    def test_help_and_version_answer_without_a_display(self):
        def run(args, stdout, display=None):
            with tempfile.TemporaryDirectory() as folder:
                env = dict(own_world(), HOME=folder)  # no runtime folder either
                if display:
                    env["DISPLAY"] = display
                done = subprocess.run([self.binary, *args], env=env, cwd=folder, stdout=stdout,
                                      stderr=subprocess.PIPE, timeout=20)
                self.assertEqual(os.listdir(folder), [], "the program left a file behind")
                return done

        display = self.desktop.env["DISPLAY"]
        cases = {  # the command line, the display, and the first line it prints
            "--help": (["--help"], None, "Usage: orvanel [--help | --version]"),
            "--version": (["--version"], None, f"orvanel {self.version}"),
            "the first of them": (["-style", "fusion", "--version", "--help"], None,
                                  f"orvanel {self.version}"),
            "--help with a display": (["--help"], display, "Usage: orvanel [--help | --version]"),
        }
        for case, (args, display, first_line) in cases.items():
            with self.subTest(case=case):
                done = run(args, subprocess.PIPE, display)
                self.assertEqual(done.stdout.decode().partition("\n")[0], first_line)
                self.assertTrue(done.stdout.endswith(b"\n"))
                self.assertEqual(done.stderr, b"")
                self.assertEqual(done.returncode, 0)
        with self.subTest(case="standard output full"), open("/dev/full", "wb") as full:
            done = run(["--version"], full)  # no success reported for an answer lost
            self.assertEqual(done.stderr.decode(),
                             "orvanel: cannot write to standard output: No space left on device\n")
            self.assertEqual(done.returncode, 1)

    def test_toolkit_options_and_other_arguments_change_nothing(self):
        # After "--" even --version and --help are arguments like the rest.
        with self.launch("-qwindowtitle", "HACKED", "-reverse", "-style", "fusion", "--frobnicate",
                         "extra", "--", "--version", "--help") as app:  # found by its own title
            self.assertEqual(app.title(), OPENING_TITLE)
            app.wait_label(lambda back, text, count: text, "the opening passage")
            words = menu_words(app)
            self.assertEqual(len(words), len(MENU_BAR))
            self.assertLess(words[0][0], 20, "the menu bar is not left to right from Exit")
            app.choose("Exit")  # the leftmost word
            self.assertEqual(app.wait_exit(), 0)

    def test_toolkit_environment_still_works(self):
        with environment(self.desktop, QT_SCALE_FACTOR="2"), self.launch() as app:
            # Twice the golden rectangle, frame and all; the frame's sides are in the screen's
            # pixels, so the window's own size in Qt's may round the frame by one.
            width, height = frame(app)[2:]
            self.assertLessEqual(abs(width - 2 * WINDOW_SIZE[0]), 1, (width, height))
            self.assertLessEqual(abs(height - 2 * WINDOW_SIZE[1]), 1, (width, height))
            # Larger than the 1024 x 768 screen: its top-left corner stays on it.
            wait_for(lambda: frame(app)[:2] == (0, 0), "the frame at the screen's corner")
            app.press("space")
            wait_for(app.number, "a draw")


class StandardStreamsTest(ProgramTest):

    def test_any_standard_streams_at_start(self):
        """Launchers leave the streams closed or as a pipe whose reader has gone, while Qt warns
        at start of a stale session manager (as tmux and screen keep after a new login) or of
        no runtime folder (as after su, or over ssh). A warning that cannot be written is lost,
        and the program works as ever."""
        streams = {  # the descriptors closed, and whether standard error is a dead pipe
            "stderr closed": ((2,), False),
            "stderr a dead pipe": ((), True),
            "stdin and stdout closed": ((0, 1), False),
            "all three closed": ((0, 1, 2), False),
        }
        with tempfile.TemporaryDirectory() as folder:
            host = socket.gethostname()  # of a session manager gone, its sockets with it
            no_session = f"local/{host}:@{folder}/ice,unix/{host}:{folder}/ice"
            without_runtime = {name: value for name, value in self.desktop.env.items()
                               if name != "XDG_RUNTIME_DIR"}
            conditions = {  # the environment, and the words of Qt's warning
                "stale SESSION_MANAGER": (dict(self.desktop.env, SESSION_MANAGER=no_session),
                                          b"Session management error"),
                # TMPDIR: Qt makes its fallback runtime folder in the test's own folder.
                "no XDG_RUNTIME_DIR": (dict(without_runtime, TMPDIR=folder),
                                       b"XDG_RUNTIME_DIR not set"),
            }
            for (condition, (env, warning)), (case, (closed, dead_pipe)) in itertools.product(
                    conditions.items(), streams.items()):
                with self.subTest(condition=condition, case=case), \
                        tempfile.TemporaryFile() as log, contextlib.ExitStack() as cleanup:
                    stderr = log.fileno()
                    if dead_pipe:
                        reader, stderr = os.pipe()
                        os.close(reader)
                        cleanup.callback(os.close, stderr)
                    with Launched(self.binary, self.desktop, env, closed, stderr,
                                  menu=self.menu) as app:
                        number = app.draw()
                        self.assertEqual(app.saved_after(lambda: app.press("s")),
                                         block(caption_of(number)))
                        app.press("Escape", ends=True)
                        self.assertEqual(app.wait_exit(), 0)
                    if 2 not in closed and not dead_pipe:  # the condition was met
                        log.seek(0)
                        self.assertIn(warning, log.read())


class DescriptorLimitTest(ProgramTest):

    # The fewest open files the program starts with: the three standard streams and the
    # sixteen descriptors it asks for before the toolkit starts.
    FEWEST = 19

    def test_too_few_descriptors_end_with_one_line_and_status_1(self):
        # Under these limits the platform's plugin failed to load, GLib aborted (5 and 6), or
        # the window mapped blank and waited for a signal (7).
        for limit in (4, 5, 6, 7):
            with self.subTest(limit=limit), tempfile.TemporaryDirectory() as folder:
                def child():
                    die_with_test()
                    allow_core_files()
                    limit_descriptors(limit)
                try:
                    done = subprocess.run([self.binary], env=self.desktop.env, cwd=folder,
                                          capture_output=True, timeout=10, preexec_fn=child)
                except subprocess.TimeoutExpired:
                    self.fail(f"still running after 10 s under ulimit -n {limit}")
                self.assertEqual(done.stderr.decode(errors="replace"),
                                 "orvanel: too few file descriptors to start: "
                                 "Too many open files\n")
                self.assertEqual(done.stdout, b"")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(os.listdir(folder), [], "the program left a file behind")

    def test_fewest_descriptors_it_starts_with_do_for_a_session(self):
        with Launched(self.binary, self.desktop, self.desktop.env, (), None, menu=self.menu,
                      limit=self.FEWEST) as app:
            number = app.draw()
            app.choose("Display", "Color")
            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))
            app.press("Escape", ends=True)
            self.assertEqual(app.wait_exit(), 0)


class ScreenTest(ProgramTest):

    def assert_centred(self, app, screen_width, screen_height):
        left, top, width, height = wait_for(
            lambda: (f := frame(app)) and abs(2 * f[0] + f[2] - screen_width) <= 2 and f,
            "the frame to be centred across")
        self.assertLessEqual(abs(2 * top + height - screen_height), 2, (left, top, width, height))

    def test_frame_is_centred_on_the_screen(self):
        with self.launch() as app:
            self.assert_centred(app, 1024, 768)
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(self.desktop.screenshot(), "centred")

    def test_frame_stays_on_a_small_screen(self):
        with Desktop(screen="640x480") as small, self.launch(desktop=small) as app:
            # Too wide: at the left edge. High enough to fit: centred down the screen.
            left, top, width, height = wait_for(
                lambda: (f := frame(app)) and f[0] == 0 and f, "the frame at the left edge")
            self.assertGreater(width, 640)
            self.assertGreaterEqual(top, 0)
            self.assertLessEqual(abs(2 * top + height - 480), 2, (left, top, width, height))
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(small.screenshot(), "small-screen")
            app.draw()
            app.choose("Exit")  # the first menu item is on the screen, and works
            self.assertEqual(app.wait_exit(), 0)


class KeyboardLayoutTest(ProgramTest):

    # What the Russian layout gives at the places of the US command letters.
    RU_DRAW_KEYS = ("Cyrillic_i", "Cyrillic_te", "Cyrillic_em", "shift+Cyrillic_I")  # B N V
    RU_SAVE, RU_SHUFFLE, RU_SPIN = "Cyrillic_yeru", "Cyrillic_es", "Cyrillic_ya"  # S C Z
    RU_IDLE_KEYS = ("Cyrillic_zhe", "Cyrillic_be", "Cyrillic_che", "period")  # ; , X /

    def test_russian_layout_keys_act_by_their_place(self):
        with keyboard_layout(self.desktop, "ru"):
            for key in self.RU_DRAW_KEYS:
                with self.subTest(key=key), self.launch() as app:
                    app.press(key)
                    wait_for(app.number, f"a draw from {key}")

            with self.launch() as app:
                def idle_keys_then_save():
                    for key in self.RU_IDLE_KEYS:
                        app.press(key)
                    app.press(self.RU_SAVE)
                self.assertEqual(app.saved_after(idle_keys_then_save), block(caption_of(123)))
                self.assertEqual(app.title(), OPENING_TITLE)

                app.choose("Display", "Color")
                app.press(self.RU_SHUFFLE)
                app.wait_label(lambda back, *_: back != BLACK, "shuffled colours")

                saved = app.saved_after(lambda: (app.press(self.RU_SPIN), app.press(self.RU_SAVE)),
                                        timeout=60)
                self.assertIsNotNone(app.number(), "the spin drew nothing")
                self.assertEqual(saved, block(caption_of(app.number())))

    def test_german_layout_keys_follow_their_caps(self):
        with keyboard_layout(self.desktop, "de"), self.launch() as app:
            # The cap Y sits where the US Z is, and does nothing; the cap Z spins.
            self.assertEqual(app.saved_after(lambda: (app.press("y"), app.press("s"))),
                             block(caption_of(123)))
            self.assertEqual(app.title(), OPENING_TITLE)
            saved = app.saved_after(lambda: (app.press("z"), app.press("s")), timeout=60)
            self.assertIsNotNone(app.number(), "the Z key did not spin")
            self.assertEqual(saved, block(caption_of(app.number())))


class FontTest(ProgramTest):

    def test_menu_bar_is_proportional_with_only_liberation_fonts(self):
        if not LIBERATION_FONTS.is_dir():
            self.fail(f"{LIBERATION_FONTS} is missing: install fonts-liberation")
        folder = Path(tempfile.mkdtemp(prefix="orvanel-e2e-fonts-"))
        (folder / "fonts.conf").write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{LIBERATION_FONTS}</dir>
  <cachedir>{folder / "cache"}</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
""")
        try:
            with environment(self.desktop, FONTCONFIG_FILE=str(folder / "fonts.conf")), \
                    self.launch(menu=MenuLayout()) as app:  # read again in this font
                shot(app.window_image(), "menu-liberation-only")
                words = dict(zip(MENU_BAR, menu_words(app)))
                width = {word: end - start + 1 for word, (start, end) in words.items()}
                # In a monospace face the two four-letter words are alike.
                self.assertGreater(width["SPIN"], width["Exit"] * 1.15, width)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    (binary, version_file), options = command_line(__doc__, 2, tools=TOOLS + ("setxkbmap",))
    binary = str(Path(binary).resolve())
    version = Path(version_file).read_text("utf-8").removesuffix("\n")
    with Desktop() as desktop:
        # The menu bar's layout, read once on the plain screen before any scenario changes it.
        menu = MenuLayout()
        with Orvanel(binary, desktop, menu=menu):
            pass
        status = run_tests(options, binary, desktop, menu=menu, version=version)
    sys.exit(status)


if __name__ == "__main__":
    main()
