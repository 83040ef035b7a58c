#!/usr/bin/env python3
"""End-to-end test of orvanel.exe under Wine, driven the way a person drives it.

The same private Xvfb, openbox and xdotool as the Linux end-to-end test (whose harness and
shared scenarios this imports), with the program run by 64-bit Wine in a private copy of the
build tree's prefix and one wineserver kept up through the run. The checks are the Linux ones
where they apply, and those that belong to Windows: the Alt keys and the menu, and a run with
the prefix's screen set to 144 dpi, where the window keeps its size in twips.

Usage: wine_test.py BASE_PREFIX WORK_PREFIX WINE64 PATH/TO/orvanel.exe [unittest options]
Screenshots go to $ORVANEL_E2E_SCREENSHOTS, or to orvanel-e2e-screenshots in the temp folder.
"""

import os
import subprocess
import sys
from pathlib import Path

import e2e_test as e2e
from harness import (BLACK, EMPTY_BLOCK, OPENING_TITLE, PALETTE, SAVED_FILE, TOOLS, WAYS_OUT,
                     WHITE, MenuLayout, Orvanel, ProgramTest, block, caption_of, command_line,
                     run_tests, scheme_of, shot, wait_for)
from harness.wine import WineDesktop


class WineOrvanel(Orvanel):
    """The program under Wine, on a WineDesktop, in a fresh working directory. The menu bar's
    layout is menu's, read once for the windows that share it unless read_menu is off."""

    start_timeout = 30.0

    def __init__(self, path, desktop, read_menu=True, menu=None):
        super().__init__(path, desktop, menu=menu)
        self.read_menu = read_menu

    def start(self):
        return self.desktop.start(self.desktop.wine64, self.program, cwd=self.dir)

    def press_alt(self, letter, ends=False):
        """Alt with a letter, as a person types it."""
        self.press(f"alt+{letter}", ends=ends)


def set_dpi(desktop, dpi):
    """The prefix's screen resolution, read by every Wine program that starts afterwards."""
    subprocess.run([desktop.wine64, "reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                    "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=desktop.env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


class WineTest(ProgramTest):
    """A scenario with the program under Wine."""

    driver = WineOrvanel


# --- Scenarios -------------------------------------------------------------------------------

class WindowTest(WineTest):

    def test_opening_window_and_first_click(self):
        with self.launch() as app:
            self.assertEqual(app.title(), OPENING_TITLE)
            x, y, width, height = self.desktop.geometry(app.window)
            # 10000 twips at 96 dpi is 667 pixels, frame included; Wine leaves the frame to
            # openbox, so the X window is the client area and the menu bar: a few pixels less.
            self.assertIn(width, range(655, 667))
            # Windows centres its own frame on the work area; openbox's frame is a few pixels
            # thinner, so the centre of what is drawn may stand a few pixels off.
            left, right, top, bottom = self.desktop.frame_extents(app.window)
            centre_x = x - left + (left + width + right) / 2
            centre_y = y - top + (top + height + bottom) / 2
            self.assertLess(abs(centre_x - 512), 8, "the window is not centred across")
            self.assertLess(abs(centre_y - 384), 8, "the window is not centred down")

            # The icon from the program's resources; no maximise and no resize for openbox.
            hints = self.desktop.run("xprop", "-id", str(app.window), "_NET_WM_ICON",
                                    "_NET_WM_ALLOWED_ACTIONS")
            self.assertIn("Icon (32 x 32)", hints)
            self.assertIn("_NET_WM_ACTION_MINIMIZE", hints)
            self.assertNotIn("MAXIMIZE", hints)
            self.assertNotIn("RESIZE", hints)

            label = e2e.assert_opening_label(self, app, "wine-opening")
            number = e2e.assert_first_click_draws(self, app)
            # The picture once the new passage is drawn, which comes after the title; entry
            # 123 looks as the opening does.
            wait_for(lambda: number == 123 or app.label().rgb != label.rgb,
                     "the new passage to be drawn")
            shot(self.desktop.screenshot().crop(x - left, y - top, left + width + right,
                                               top + height + bottom), "wine-window")

            # Last, as it draws: before the first click it would leave a number in the title,
            # and a click that drew the same number again would change nothing to wait for.
            app.maximise_from_the_title_bar(y - top // 2)
            self.assertEqual(self.desktop.geometry(app.window)[2:], (width, height))

    def test_keeps_its_size_in_twips_at_144_dpi(self):
        with self.launch() as app:
            width96, height96 = self.desktop.geometry(app.window)[2:]
        set_dpi(self.desktop, 144)
        try:
            # A bigger menu font makes a taller menu bar: a layout of its own.
            with self.launch(menu=MenuLayout()) as app:
                width, height = self.desktop.geometry(app.window)[2:]
                shot(app.window_image(), "wine-144-dpi")
                # Half as many pixels again, but for the rounding of the frame and menu bar.
                self.assertLessEqual(abs(width - 1.5 * width96), 4, (width, width96))
                self.assertLessEqual(abs(height - 1.5 * height96), 6, (height, height96))
                app.click_label()
                wait_for(app.number, "a draw at 144 dpi")
        finally:
            set_dpi(self.desktop, 96)

    def test_larger_than_the_screen_it_stays_on_it(self):
        # 10000 twips are 1333 pixels: wider than the 1024 of the screen.
        set_dpi(self.desktop, 192)
        try:
            with self.launch(read_menu=False) as app:
                x, y, width, height = self.desktop.geometry(app.window)
                left, right, top, bottom = self.desktop.frame_extents(app.window)
                # Windows caps the width at the screen's, and the height follows the width as
                # applied; too wide for the screen, the window starts at its left edge.
                self.assertGreater(width, 1000)
                self.assertLessEqual(abs(x - left), 2, (x, left))
                self.assertGreaterEqual(y - top, 0)
                self.assertLessEqual(y + height + bottom, 768)
                app.click_label()
                wait_for(app.number, "a draw on the small screen")
        finally:
            set_dpi(self.desktop, 96)


class SwitchTest(WineTest, e2e.SwitchTest):
    pass


class DoubleClickTest(WineTest, e2e.DoubleClickTest):
    pass


class KeyboardTest(WineTest, e2e.KeyboardTest):

    DRAW_KEYS = e2e.KeyboardTest.DRAW_KEYS + ("alt+b", "alt+n")
    shots = "wine-"

    def test_alt_s_saves_once_and_esc_then_ends(self):
        with self.launch() as app:
            # Previous blanks the label, so the block of the S after it tells the saves apart.
            app.press_alt("s")
            app.press("BackSpace")
            app.press("s")
            wait_for(lambda: (app.saved() or b"").endswith(EMPTY_BLOCK), "the second save")
            self.assertEqual(app.saved(), block(caption_of(123)) + EMPTY_BLOCK)
            self.assertEqual(app.title(), OPENING_TITLE)

            app.press("Escape", ends=True)  # after a command from the menu by keyboard
            self.assertEqual(app.wait_exit(), 0)

    def test_alt_v_is_previous(self):
        with self.launch() as app:
            app.click_label()
            number = wait_for(app.number, "a draw")
            app.press_alt("v")  # the menu's Previous, not the V key's draw
            app.wait_label(lambda back, text, count: text is None, "a blank label")
            self.assertEqual(app.saved_after(lambda: app.press("s")), EMPTY_BLOCK)
            self.assertEqual(app.number(), number)


class MenuKeysTest(WineTest, e2e.MenuKeysTest):
    # Wine's menu loop takes Space in a drop-down as Enter (Windows' own menus ignore it): with
    # no item highlighted, as after the click that opened it, the drop-down closes and nothing
    # runs. So Space is the key that closes it here, and a Space the window drew on after the
    # menu was gone would show in the save after it.
    drop_down_keys = ("s", "n", "z")
    closing_key = "space"

    def assert_drop_down_ran_nothing(self, app):
        self.assert_nothing_ran(app)  # Space leaves no menu active


class SaveAppendsTest(WineTest, e2e.SaveAppendsTest):
    pass


class SaveTest(WineTest):

    def test_previous_from_the_menu(self):
        with self.launch() as app:
            app.click_label()
            first = wait_for(app.number, "the first draw")
            app.draw()
            second = app.number()
            for _ in range(2):
                saved = app.saved_after(lambda: (app.choose("Previous"), app.press("s")))
                self.assertEqual(saved, block(caption_of(first)))
                self.assertEqual(app.number(), second)

    def test_failed_save_reports_and_keeps_running(self):
        takers = {
            "full disk": (lambda path: path.symlink_to("/dev/full"),
                          lambda path: os.readlink(path) == "/dev/full"),
            "directory": (lambda path: path.mkdir(), lambda path: list(path.iterdir()) == []),
        }
        for case, (take, kept) in takers.items():
            with self.subTest(case=case), self.launch() as app:
                path = app.dir / SAVED_FILE
                take(path)
                app.press("s")
                box = wait_for(lambda: app.windows("Orvanel"), "the message box")[0]
                shot(self.desktop.screenshot(), f"wine-save-failed-{case.replace(' ', '-')}")
                self.assertTrue(app.running())

                self.desktop.activate(box)
                self.desktop.run("xdotool", "key", "Return")  # the box has the focus
                wait_for(lambda: box not in app.windows(), "the message box to close")
                self.assertTrue(app.running(), "the program ended after the failed save")
                self.assertEqual(app.title(), OPENING_TITLE)
                self.assertTrue(kept(path), f"the save changed the {case} in the file's place")

                app.click_label()
                wait_for(app.number, "a draw after the failed save")


class SpinTest(WineTest, e2e.SpinTest):
    pass


class SchemeTest(WineTest):

    def test_display_menu(self):
        with self.launch() as app:
            for item, (background, text) in (("BlackWhite", (WHITE, BLACK)),
                                             ("WhiteBlack", (BLACK, WHITE))):
                app.choose("Display", item)
                label = app.wait_label(lambda back, *_: back == background,
                                       f"the {item} background")
                shot(label, f"wine-{item.lower()}")
                self.assertEqual(scheme_of(label)[1], text)

            app.choose("Display", "Color")
            app.press("c")
            shuffled = app.wait_label(lambda back, *_: back != BLACK, "shuffled colours")
            self.assertIn(scheme_of(shuffled)[0], PALETTE[1:])


class ExitTest(WineTest, e2e.ExitTest):

    ways_out = dict(WAYS_OUT, **{"Alt+X": lambda app: app.press_alt("x", ends=True)})


# --- Running ---------------------------------------------------------------------------------

def main():
    (base, work, wine64, exe), options = command_line(__doc__, 4, TOOLS)
    with WineDesktop(base, work, wine64) as desktop:
        # One wineserver through the whole run; its first program starts Wine's desktop on
        # this display, before any timing starts.
        subprocess.run([desktop.wineserver, "-p"], env=desktop.env, check=True)
        set_dpi(desktop, 96)
        status = run_tests(options, str(Path(exe).resolve()), desktop)
    sys.exit(status)


if __name__ == "__main__":
    main()
