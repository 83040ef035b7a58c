#!/usr/bin/env python3
"""End-to-end test of the built orvanel program, driven the way a person drives it.

The test starts a private X server (Xvfb) with the openbox window manager, runs the program
in a fresh working directory for every scenario and works it with xdotool: mouse clicks on
the label and on the menu items at the places where they are drawn, keys sent to the window,
the window manager's own close. It reads the window title with xdotool, the saved-passages
file byte for byte, and the colours from screenshots, which it keeps for a person to look at;
it hears the beep as the X server's bell. The Windows build's test runs several of these
scenarios with its own driver.

Usage: e2e_test.py PATH/TO/orvanel [unittest options]
Screenshots go to $ORVANEL_E2E_SCREENSHOTS, or to orvanel-e2e-screenshots in the temp folder.
"""

import os
import subprocess
import sys
from pathlib import Path

from harness import (BLACK, EMPTY_BLOCK, MIN_TEXT_PIXELS, OPENING_TITLE, PALETTE, SAVED_FILE,
                     TOOLS, WAYS_OUT, WHITE, WINDOW_SIZE, Desktop, ProgramTest, assert_unchanged,
                     block, caption_of, command_line, load_passages, run_tests, scheme_of, shot,
                     stop, wait_for)

def assert_opening_label(test, app, name):
    """The opening passage, in bold white on black; keeps its picture and returns it."""
    label = app.wait_label(lambda back, text, count: text, "the opening passage")
    shot(label, name)
    background, text, count = scheme_of(label)
    test.assertEqual((background, text), (BLACK, WHITE))
    test.assertGreater(count, MIN_TEXT_PIXELS)
    return label


def assert_first_click_draws(test, app):
    """A click on the label names a draw in the title; returns its number."""
    app.click_label()
    number = wait_for(app.number, "a numbered title")
    test.assertIn(number, range(1, 323))
    return number


def draws(test, app, typed):
    """The key typed draws, as the window's key."""
    typed()
    test.assertIn(wait_for(app.number, "a draw"), range(1, 323))


def saves(test, app, typed):
    """The key typed saves the opening passage, as the window's S."""
    test.assertEqual(app.saved_after(typed), block(caption_of(123)))
    test.assertEqual(app.title(), OPENING_TITLE)


class WindowTest(ProgramTest):

    def test_opening_window_and_first_click(self):
        with self.launch() as app:
            self.assertEqual(app.title(), OPENING_TITLE)
            x, y, width, height = app.desktop.geometry(app.window)
            # The golden rectangle is the window in openbox's frame.
            self.assertEqual(app.desktop.frame(app.window)[2:], WINDOW_SIZE)
            assert_opening_label(self, app, "opening")
            assert_first_click_draws(self, app)

            app.maximise_from_the_title_bar(y - 10)
            self.assertEqual(app.desktop.geometry(app.window)[2:], (width, height))


class SwitchTest(ProgramTest):

    def test_switching_to_another_program_leaves_it_running(self):
        with self.launch() as app:
            other = app.desktop.start("xmessage", "-title", "Another program", "Another program")
            try:
                window = wait_for(lambda: app.desktop.windows("--name", "^Another program$"),
                                  "the other program's window")[0]
                app.desktop.activate(window)
                wait_for(lambda: app.desktop.active_window() == window, "the switch")
                # The program hears of the switch before the click that brings it back, and
                # the click's draw shows it handled both. Wine tells the program as it hears
                # of it; Qt makes the loss of the focus a deactivation only on a timer of its
                # own, which the click stops: the screen reader's test waits until it sees the
                # window inactive.
                app.desktop.activate(app.window)
                app.click_label()
                wait_for(app.number, "a draw after switching back")
                self.assertTrue(app.running(), "the program ended when another one came forward")
            finally:
                stop(other)


class DoubleClickTest(ProgramTest):

    def test_double_click_draws_twice(self):
        with self.launch() as app:
            app.click_label(clicks=2)
            wait_for(app.number, "a draw")
            # After two draws Previous brings back the first; after one it would be blank.
            saved = app.saved_after(lambda: (app.press("BackSpace"), app.press("s")))
            self.assertNotEqual(saved, EMPTY_BLOCK)
            self.assertIn(saved, [block(caption) for caption in load_passages().values()]
                          + [block(caption_of(321))])


class KeyboardTest(ProgramTest):

    DRAW_KEYS = ("Tab", "shift+Tab", "Return", "KP_Enter", "space", "shift+space",
                 "b", "shift+b", "ctrl+b", "n", "ctrl+n", "v", "shift+v")
    IDLE_KEYS = ("x", "shift+x", "0", "1", "9", "KP_5", "Left", "Right", "Up", "Down",
                 "F1", "Home", "Delete", "c", "a", "m")
    shots = ""  # what the screenshots' names start with; the Windows build's test keeps its own

    def test_each_draw_key_draws(self):
        for key in self.DRAW_KEYS:
            with self.subTest(key=key), self.launch() as app:
                app.press(key)
                number = wait_for(app.number, f"a draw from {key}")
                self.assertIn(number, range(1, 323))

    def test_other_keys_do_nothing(self):
        with self.launch() as app:
            before = app.wait_label(lambda back, text, count: text, "the opening passage")

            def idle_keys_then_save():
                for key in self.IDLE_KEYS:
                    app.press(key)
                app.press("s")  # handled after the others: its save shows they are done

            self.assertEqual(app.saved_after(idle_keys_then_save), block(caption_of(123)))
            self.assertTrue(app.running())
            self.assertEqual(app.title(), OPENING_TITLE)
            assert_unchanged(before, app.label(), f"{self.shots}idle-keys")


class MenuKeysTest(ProgramTest):
    """The keyboard around the menus, as on Windows: a key pressed while a menu is open is the
    menu's; F10 opens the menu bar, and a second Alt or F10 leaves it; Shift does not stop an
    access key."""

    drop_down_keys = ("s", "n", "space", "z")  # each a command behind the drop-down
    closing_key = "Escape"  # closes the drop-down, after the keys before it were handled

    def keys(self, app, *keys):
        app.desktop.run("xdotool", "key", *keys)  # to whatever has the focus, a menu too

    def assert_nothing_ran(self, app):
        """The save after the menu is closed is the first thing that happened."""
        self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(123)))
        self.assertEqual(app.saved(), block(caption_of(123)))
        self.assertEqual(app.title(), OPENING_TITLE)

    def assert_drop_down_ran_nothing(self, app):
        """After the closing key: Escape may leave the menu bar active, so the window's commands
        come back only with a click."""
        self.assertEqual((app.title(), app.saved()), (OPENING_TITLE, None))
        app.draw()  # the window takes commands again
        self.assertIsNone(app.saved())

    def test_no_key_runs_a_command_behind_an_open_menu(self):
        with self.subTest(menu="Display drop-down"), self.launch() as app:
            app.choose("Display")
            popup = wait_for(app._popup, "the Display drop-down")
            self.keys(app, *self.drop_down_keys, self.closing_key)
            # Closed by the last key: the ones before it were handled by then.
            wait_for(lambda: popup not in app.windows(), "the drop-down to close")
            self.assert_drop_down_ran_nothing(app)
        with self.subTest(menu="Alt alone"), self.launch() as app:
            app.press("alt")
            self.keys(app, "n", "b", "c", "Escape")  # no access keys: after Alt, S would be Save
            self.assert_nothing_ran(app)

    def test_f10_opens_the_menu_bar(self):
        with self.launch() as app:
            app.press("F10")
            self.keys(app, "Return")  # on the first item, Exit
            self.assertEqual(app.wait_exit(), 0)

    def test_a_second_alt_or_f10_leaves_the_menu_bar(self):
        # Left active, the bar would take Space or Enter for its first item, Exit.
        ways_out = {"Alt, Alt": ("alt", "alt"), "F10, F10": ("F10", "F10")}
        window_keys = {"space": draws, "Return": draws, "n": draws, "s": saves}
        for way, (into, out) in ways_out.items():
            for key, acts in window_keys.items():
                with self.subTest(way=way, key=key), self.launch() as app:
                    app.press(into)
                    acts(self, app, lambda: self.keys(app, out, key))
                    self.assertTrue(app.running(), f"{way}, {key} ended the program")

    def test_access_keys_act_with_shift_held(self):
        with self.subTest(key="shift+alt+v"), self.launch() as app:
            first = app.draw()
            app.press("shift+alt+v")  # Previous: nothing was shown before the first draw
            self.assertEqual(app.saved_after(lambda: app.press("s")), EMPTY_BLOCK)
            self.assertEqual(app.number(), first)
        with self.subTest(key="shift+alt+x"), self.launch() as app:
            app.press("shift+alt+x", ends=True)
            self.assertEqual(app.wait_exit(), 0)


class SaveAppendsTest(ProgramTest):

    def test_saves_append_the_passage_named_in_the_title_and_beep(self):
        with self.launch() as app:
            app.click_label()
            number = wait_for(app.number, "a draw")
            expected = block(caption_of(number))
            rung = app.desktop.bells()
            self.assertEqual(app.saved_after(lambda: app.choose("Save")), expected)
            wait_for(lambda: app.desktop.bells() == rung + 1, "the beep of the save")
            self.assertEqual(app.saved_after(lambda: app.press("S")), expected)
            wait_for(lambda: app.desktop.bells() == rung + 2, "the beep of the second save")
            self.assertEqual(app.saved(), 2 * expected)
            self.assertEqual(app.number(), number)

            app.draw()  # a draw is silent
            self.assertEqual(app.desktop.bells(), rung + 2)


class SaveTest(ProgramTest):

    def test_previous_brings_back_the_draw_before(self):
        drives = {
            "menu": (lambda app: app.choose("Previous"), lambda app: app.choose("Save")),
            "keys": (lambda app: app.press("BackSpace"), lambda app: app.press("s")),
        }
        for drive, (previous, save) in drives.items():
            with self.subTest(drive=drive), self.launch() as app:
                app.click_label()
                first = wait_for(app.number, "the first draw")
                previous(app)  # nothing was shown before the first draw: the label goes blank
                app.wait_label(lambda back, text, count: text is None, "a blank label")
                self.assertEqual(app.saved_after(lambda: save(app)), EMPTY_BLOCK)
                self.assertEqual(app.number(), first)

                app.click_label()
                drawn = app.saved_after(lambda: save(app))  # handled after the draw
                second = app.number()
                self.assertEqual(drawn, block(caption_of(second)))
                for _ in range(2):
                    self.assertEqual(app.saved_after(lambda: (previous(app), save(app))),
                                     block(caption_of(first)))
                    self.assertEqual(app.number(), second)

    def test_failed_save_reports_and_keeps_running(self):
        takers = {  # what takes the file's place, and how it must be left
            "full disk": (lambda path: path.symlink_to("/dev/full"),
                          lambda path: os.readlink(path) == "/dev/full"),
            "directory": (lambda path: path.mkdir(), lambda path: list(path.iterdir()) == []),
            # A pipe that nobody reads: a save that waited on it would freeze the window.
            "pipe": (lambda path: os.mkfifo(path), lambda path: path.is_fifo()),
        }
        for case, (take, kept) in takers.items():
            with self.subTest(case=case), self.launch() as app:
                path = app.dir / SAVED_FILE
                take(path)
                rung = app.desktop.bells()
                app.press("s")
                self.close_report(app, case)
                self.assertTrue(kept(path), f"the save changed the {case} in the file's place")

                app.click_label()
                wait_for(app.number, "a draw after the failed save")
                self.assertEqual(app.desktop.bells(), rung,
                                 "a failed save beeped as if it was done")

    def test_save_cut_short_by_a_file_size_limit_is_taken_back(self):
        with self.launch() as app:
            path = app.dir / SAVED_FILE
            before = b"\r\nkept as it was\r\n\r\n"
            path.write_bytes(before)
            # Room for 30 bytes of the block. The program keeps its own signal dispositions, so
            # SIGXFSZ would end it if the save let the signal through.
            subprocess.run(["prlimit", "--pid", str(app.process.pid),
                            f"--fsize={len(before) + 30}"], check=True)
            app.press("s")
            self.close_report(app, "file-size-limit")
            self.assertEqual(path.read_bytes(), before)

            app.click_label()
            wait_for(app.number, "a draw after the failed save")

    def close_report(self, app, case):
        """Waits for the message box of a failed save, keeps a screenshot and closes it."""
        box = wait_for(lambda: app.windows("Orvanel"), "the message box")[0]
        shot(app.desktop.screenshot(), f"save-failed-{case.replace(' ', '-')}")
        self.assertTrue(app.running())

        app.desktop.activate(box)
        app.desktop.run("xdotool", "key", "Return")  # typed into the box, which has the focus
        wait_for(lambda: box not in app.windows(), "the message box to close")
        self.assertTrue(app.running(), "the program ended after the failed save")
        self.assertEqual(app.title(), OPENING_TITLE)


class SpinTest(ProgramTest):

    def test_spin_ends_on_the_draw_shown_with_one_beep_and_stays_responsive(self):
        drives = {"menu": lambda app: app.choose("SPIN"), "Z key": lambda app: app.press("z")}
        for drive, spin in drives.items():
            with self.subTest(drive=drive), self.launch() as app:
                rung = app.desktop.bells()
                spin(app)
                wait_for(lambda: app.desktop.bells() == rung + 1, "the beep at the end of the spin",
                         timeout=60)
                # The beep comes after the last draw: the title names it from then on.
                number = app.number()
                self.assertIsNotNone(number, "the spin drew nothing")
                self.assertEqual(app.saved_after(lambda: app.press("s")),
                                 block(caption_of(number)))
                self.assertEqual(app.number(), number, "the spin drew on after its beep")

                after = app.draw()
                self.assertEqual(app.saved_after(lambda: app.press("s")),
                                 block(caption_of(after)))


class SchemeTest(ProgramTest):

    def assert_scheme(self, app, name, background, text=None):
        """Waits for a background, checks the label's colours and keeps a screenshot."""
        label = app.wait_label(lambda back, _, count: back == background,
                               f"the {name} background {background}")
        shot(label, name)
        colours = scheme_of(label)
        if text:
            self.assertEqual(colours[1], text)
        self.assertGreater(colours[2], MIN_TEXT_PIXELS)
        # The opening passage takes two lines at the top: the bottom half is background only.
        bottom = label.crop(0, label.height // 2, label.width, label.height // 2)
        self.assertEqual([colour for colour, _ in bottom.colours()], [background])
        return label

    def test_display_menu_and_colour_shuffle(self):
        with self.launch() as app:
            app.choose("Display", "BlackWhite")
            self.assert_scheme(app, "blackwhite", WHITE, BLACK)

            app.choose("Display", "Color")
            _, text, _ = scheme_of(self.assert_scheme(app, "color", BLACK))
            self.assertIn(text, PALETTE[1:])

            app.press("c")
            shuffled = app.wait_label(lambda back, *_: back != BLACK, "shuffled colours")
            shot(shuffled, "color-shuffled")
            self.assertIn(scheme_of(shuffled)[0], PALETTE[1:])

            app.choose("Display", "WhiteBlack")
            before = self.assert_scheme(app, "whiteblack", BLACK, WHITE)
            # No shuffle outside the colour scheme; the save shows the key was handled.
            self.assertEqual(app.saved_after(lambda: (app.press("c"), app.press("s"))),
                             block(caption_of(123)))
            assert_unchanged(before, app.label(), "whiteblack-c-key")
            self.assertEqual(app.title(), OPENING_TITLE)

            # A draw in the colour scheme picks a new text colour and sets black back.
            app.choose("Display", "Color")
            app.press("c")
            app.wait_label(lambda back, *_: back != BLACK, "shuffled colours")
            app.click_label()
            wait_for(app.number, "a draw")
            label = app.wait_label(lambda back, *_: back == BLACK, "the draw's black background")
            shot(label, "color-after-draw")
            self.assertIn(scheme_of(label)[1], PALETTE[1:])


class ExitTest(ProgramTest):

    ways_out = WAYS_OUT  # the Windows build's test has more

    def test_every_way_out_ends_with_status_0(self):
        for way, leave in self.ways_out.items():
            with self.subTest(way=way), self.launch() as app:
                app.click_label()
                wait_for(app.number, "a draw")
                leave(app)
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(list(app.dir.iterdir()), [], "something was saved at the end")


def main():
    (binary,), options = command_line(__doc__, tools=TOOLS)
    with Desktop() as desktop:
        status = run_tests(options, str(Path(binary).resolve()), desktop)
    sys.exit(status)


if __name__ == "__main__":
    main()
