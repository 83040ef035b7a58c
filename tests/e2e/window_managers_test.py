#!/usr/bin/env python3
"""End-to-end test of the built orvanel program under the X11 window managers users run, and
under none.

Each on a private Xvfb: IceWM, xfwm4, metacity, mutter on X11 and openbox. The window with
the frame its manager reports around it is the golden rectangle, the label fills what lies
inside below the menu bar, and the window must keep its size and place when the manager is
asked to maximise it or make it full screen, by request or by the manager's own keys; its
title, a draw, a save, minimising and a way out must work. With no window manager the window
itself is the golden rectangle, and a size forced on it with a move gives both back. The frame
that a manager coming later puts around it, another theme's and another manager's, leave the
outer rectangle golden.

Usage: window_managers_test.py PATH/TO/orvanel [unittest options]
"""

import ctypes
import dataclasses
import os
import re
import sys
from pathlib import Path

from harness import (OPENING_TITLE, SAVED_FILE, WAYS_OUT, WHITE, WINDOW_SIZE, Desktop,
                     ProgramTest, SizeWatch, block, caption_of, close_button, command_line,
                     delete_window, run_tests, shot, wait_for)

TOOLS = ("Xvfb", "dbus-daemon", "icewm", "xfwm4", "metacity", "mutter", "openbox", "wmctrl",
         "xdotool", "xwininfo", "xprop", "xev", "stdbuf", "import")


ACTS, REFUSES = True, False  # what a manager does with a request for a larger window


def manager_key(key):
    """One of the manager's own key bindings, pressed over the window."""
    def press(desktop, window):
        desktop.activate(window)
        desktop.run("xdotool", "key", key)  # to the window manager, not the window
    return press


def state_request(change):
    return lambda desktop, window: desktop.run("wmctrl", "-i", "-r", str(window), "-b", change)


REQUESTS = {
    "maximise": state_request("add,maximized_vert,maximized_horz"),
    "full screen": state_request("add,fullscreen"),
    "Alt+F10 (maximise)": manager_key("alt+F10"),
    "Alt+F11 (full screen)": manager_key("alt+F11"),
}


@dataclasses.dataclass(frozen=True)
class X11Manager:
    name: str
    command: tuple
    way_out: object  # how the program is ended there
    requests: dict  # by name in REQUESTS: whether the manager ACTS on it or REFUSES it itself


X11_MANAGERS = (
    X11Manager("IceWM", ("icewm",), WAYS_OUT["Exit"], {
        "maximise": REFUSES, "full screen": ACTS,
        "Alt+F10 (maximise)": REFUSES, "Alt+F11 (full screen)": ACTS}),
    # xfwm4's compositor does not start on Xvfb: ask for none. It refuses its own full-screen
    # key for a window of fixed size, though not a request for it.
    X11Manager("xfwm4", ("xfwm4", "--compositor=off"), close_button(16), {
        "maximise": REFUSES, "full screen": ACTS,
        "Alt+F10 (maximise)": REFUSES, "Alt+F11 (full screen)": REFUSES}),
    X11Manager("metacity", ("metacity",), WAYS_OUT["Esc"], {
        "maximise": REFUSES, "full screen": REFUSES, "Alt+F10 (maximise)": REFUSES}),
    X11Manager("mutter", ("mutter", "--x11"), delete_window, {
        "maximise": REFUSES, "full screen": REFUSES, "Alt+F10 (maximise)": REFUSES}),
    # openbox keeps the size in full screen, as the window's hints ask, but drops the frame.
    # It has no key of its own for either.
    X11Manager("openbox", ("openbox", "--sm-disable"), WAYS_OUT["Alt+F4"], {
        "maximise": REFUSES, "full screen": ACTS}),
)


class X11Desktop(Desktop):
    """A private Xvfb with one of the X11 window managers, and a session bus of its own as a
    desktop has: without one, the program and the managers would each start one for the
    display."""

    def __init__(self, manager):
        self.manager = manager
        super().__init__(name=manager.name.lower())

    def start_session(self):
        # The work area last: the program centres itself in it as it starts.
        self.start_manager(self.manager.command, self.manager.name, timeout=30, work_area=True)


def integers(text):
    return [int(number) for number in re.findall(r"-?\d+", text.partition("=")[2])]


def net_wm_state(desktop, window):
    return desktop.run("xprop", "-id", str(window), "_NET_WM_STATE")


def larger_state(desktop, window):
    return re.search(r"_NET_WM_STATE_(FULLSCREEN|MAXIMIZED)", net_wm_state(desktop, window))


def manager_caught_up(desktop, window):
    """Returns once the manager has handled what was asked of it before: it takes requests in
    turn, and this one, which changes nothing on the screen, it always carries out."""
    for change, shown in (("add", True), ("remove", False)):
        state_request(f"{change},skip_pager")(desktop, window)
        wait_for(lambda: ("SKIP_PAGER" in net_wm_state(desktop, window)) == shown,
                 "the manager to catch up")


def label_fills_inside(app):
    """Whether the label, white in the BlackWhite scheme on the black window, covers all of the
    window below the menu bar: its bottom row, and its sides below the passage's first lines."""
    label = app.label()
    below_text = range(label.height // 2, label.height)
    return (all(label.pixel(x, label.height - 1) == WHITE for x in range(label.width))
            and all(label.pixel(x, y) == WHITE for x in (0, label.width - 1) for y in below_text))


def assert_golden_with_the_label_inside(test, app, what):
    """The window in its frame is the golden rectangle, and the label fills the inside."""
    desktop = app.desktop
    try:
        wait_for(lambda: desktop.frame(app.window)[2:] == WINDOW_SIZE and label_fills_inside(app),
                 f"the frame golden and the label filling the inside {what}")
    except AssertionError:
        test.fail(f"{what} the window is at {desktop.geometry(app.window)} in the frame "
                  f"{desktop.frame_extents(app.window)}; the label fills the inside: "
                  f"{label_fills_inside(app)}")


def assert_place_holds(test, app, request, what, acts):
    """Asks the manager for a larger window. Where it acts, the window must come back to its
    size, place and state; where it refuses, nothing may change."""
    desktop = app.desktop
    before = desktop.geometry(app.window)
    watch = SizeWatch(desktop, app.window)
    try:
        request(desktop, app.window)
        if acts:
            wait_for(watch.sizes, f"the manager to act on {what}")

            def back():
                return (watch.sizes()[-1] == before[2:] and not larger_state(desktop, app.window)
                        and desktop.geometry(app.window) == before)

            try:
                wait_for(back, f"the window back after {what}")
            except AssertionError:
                raise AssertionError(
                    f"after {what} the window is at {desktop.geometry(app.window)}, not {before}, "
                    f"after the sizes {watch.sizes()}; {net_wm_state(desktop, app.window)}") \
                    from None
        else:
            manager_caught_up(desktop, app.window)
            test.assertEqual(watch.sizes(), [], f"the manager acted on {what}")
    finally:
        watch.close()
    test.assertEqual(desktop.geometry(app.window), before, f"the window moved after {what}")
    test.assertFalse(larger_state(desktop, app.window))
    test.assertTrue(app.running())


class X11ManagersTest(ProgramTest):

    def test_each_manager_leaves_the_window_as_it_is(self):
        for manager in X11_MANAGERS:
            with self.subTest(manager=manager.name):
                with X11Desktop(manager) as desktop:
                    self.run_on(manager, desktop)

    def run_on(self, manager, desktop):
        name = manager.name.lower()
        with self.launch(desktop=desktop) as app:
            self.assertEqual(app.title(), OPENING_TITLE)
            # The frame was known before the window showed: it opened at its size.
            self.assertEqual(desktop.frame(app.window)[2:], WINDOW_SIZE)
            window = str(app.window)
            actions = desktop.run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")
            self.assertNotIn("MAXIMIZE", actions)
            # Every size, the largest after the first paint; xprop reads all of its pixels.
            def icon_sizes():
                return set(re.findall(r"Icon \((\d+) x \d+\)", desktop.run(
                    "xprop", "-len", "1000000", "-id", window, "_NET_WM_ICON")))
            wait_for(lambda: icon_sizes() == {"16", "32", "48", "64", "128", "256"},
                     "the icon in every size")

            # The frame, with its title bar, centred in the screen beside any panel.
            left, right, top, bottom = desktop.frame_extents(window)
            self.assertGreater(top, 0, "no title bar")
            area_x, area_y, area_width, area_height = integers(
                desktop.run("xprop", "-root", "_NET_WORKAREA"))[:4]

            def frame_off_centre():
                x, y, width, height = desktop.geometry(app.window)
                return (abs(2 * (x - left - area_x) + left + width + right - area_width),
                        abs(2 * (y - top - area_y) + top + height + bottom - area_height))

            try:
                wait_for(lambda: max(frame_off_centre()) <= 2, "the frame centred")
            except AssertionError:
                self.fail(f"the frame is {frame_off_centre()} off centre in the work area "
                          f"{area_width} x {area_height}, {(left, right, top, bottom)} around "
                          f"the window at {desktop.geometry(app.window)}")
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(desktop.screenshot(), f"{name}-opening")
            app.choose("Display", "BlackWhite")
            assert_golden_with_the_label_inside(self, app, f"under {manager.name}")

            number = app.draw()
            for what, acts in manager.requests.items():
                assert_place_holds(self, app, REQUESTS[what], what, acts)
            shot(desktop.screenshot(), f"{name}-after-requests")
            self.assertEqual(app.number(), number)
            self.assertEqual(app.saved_after(lambda: app.choose("Save")),
                             block(caption_of(number)))

            # Minimising and restoring change nothing.
            before = desktop.geometry(app.window)
            desktop.run("xdotool", "windowminimize", "--sync", window)
            wait_for(lambda: "HIDDEN" in net_wm_state(desktop, window), "the window minimised")
            desktop.activate(app.window)
            wait_for(lambda: "HIDDEN" not in net_wm_state(desktop, window), "the window restored")
            # openbox animates the frame on its way back: wait for it to come to rest, and for
            # openbox to have taken in the focus. Even then, a click soon after is now and then
            # lost on a busy machine (openbox takes the focus away again), so the key saves.
            try:
                wait_for(lambda: desktop.geometry(app.window) == before, "the window in place")
            except AssertionError:
                self.fail(f"restored to {desktop.geometry(app.window)}, not {before}")
            manager_caught_up(desktop, window)
            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))

            manager.way_out(app)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(os.listdir(app.dir), [SAVED_FILE])
            self.assertEqual(app.saved(), 2 * block(caption_of(number)))


# --- No window manager -----------------------------------------------------------------------

def move_resize(desktop, window, x, y, width, height):
    """Moves and resizes a window in one request, as a manager does when it maximises by size
    alone (Weston's for X11) or reports a full screen's size before its state (IceWM, busy)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(desktop.env["DISPLAY"].encode())
    try:
        x11.XMoveResizeWindow(display, window, x, y, width, height)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


class BareDesktop(Desktop):
    """A private Xvfb with no window manager: a request to the window takes effect as made."""

    def __init__(self):
        super().__init__(name="bare")

    def start_session(self):
        pass


class NoManagerTest(ProgramTest):

    @classmethod
    def setUpClass(cls):
        cls.bare = cls.enterClassContext(BareDesktop())

    def test_a_size_forced_with_a_move_gives_back_both(self):
        with self.launch(desktop=self.bare) as app:
            start = self.bare.geometry(app.window)
            self.assertEqual(start[2:], WINDOW_SIZE)
            watch = SizeWatch(self.bare, app.window)
            try:
                move_resize(self.bare, app.window, 0, 0, 1024, 768)
                wait_for(lambda: (1024, 768) in watch.sizes(), "the forced size")
                wait_for(lambda: watch.sizes()[-1] == WINDOW_SIZE, "the size back")
            finally:
                watch.close()
            try:
                wait_for(lambda: self.bare.geometry(app.window) == start, "the place back")
            except AssertionError:
                self.fail(f"at {self.bare.geometry(app.window)}, not {start}")

            # A move of its own is its new place.
            move_resize(self.bare, app.window, 40, 30, *WINDOW_SIZE)
            wait_for(lambda: self.bare.geometry(app.window)[:2] == (40, 30), "the move")
            move_resize(self.bare, app.window, 0, 0, 1024, 768)
            wait_for(lambda: self.bare.geometry(app.window) == (40, 30, *WINDOW_SIZE),
                     "the size and the new place back")
            # No manager hands out the focus: the window takes it.
            self.bare.run("xdotool", "windowfocus", "--sync", str(app.window))
            self.bare.run("xdotool", "key", "Escape")
            self.assertEqual(app.wait_exit(), 0)


# --- The frame changing ----------------------------------------------------------------------

def openbox_theme(desktop, theme):
    """Gives openbox on the desktop another theme, of those openbox comes with."""
    config = desktop.home / ".config" / "openbox"
    config.mkdir(parents=True, exist_ok=True)
    (config / "rc.xml").write_text(
        '<openbox_config xmlns="http://openbox.org/3.4/rc">'
        f"<theme><name>{theme}</name></theme></openbox_config>\n")
    desktop.run("openbox", "--reconfigure")


class FrameChangeTest(ProgramTest):

    def test_the_frame_is_followed_as_it_comes_and_changes(self):
        with BareDesktop() as desktop, self.launch(desktop=desktop) as app:
            app.choose("Display", "BlackWhite")
            assert_golden_with_the_label_inside(self, app, "with no manager")
            frames = [desktop.frame_extents(app.window)]  # none yet

            def golden_in_a_new_frame():
                try:
                    extents = desktop.frame_extents(app.window)
                    return (extents not in frames and desktop.frame(app.window)[2:] == WINDOW_SIZE
                            and label_fills_inside(app) and extents)
                except AssertionError:
                    return None  # the tools may lose the window as one manager hands it over

            def followed(what):
                try:
                    frames.append(wait_for(golden_in_a_new_frame, f"the frame of {what}",
                                           timeout=30))
                except AssertionError:
                    self.fail(f"in the frame of {what} the window is at "
                              f"{desktop.geometry(app.window)} in the frame "
                              f"{desktop.frame_extents(app.window)}, after the frames {frames}; "
                              f"the label fills the inside: {label_fills_inside(app)}")

            desktop.start_manager(["openbox", "--sm-disable"], "openbox")
            followed("openbox, come after the window")
            openbox_theme(desktop, "Onyx")
            followed("openbox's Onyx theme")
            shot(desktop.screenshot(), "frame-openbox-onyx")
            for command in (("xfwm4", "--replace", "--compositor=off"),
                            ("mutter", "--x11", "--replace")):
                desktop.start_manager(list(command), command[0], timeout=30)
                followed(f"{command[0]}, which took over the screen")
            shot(desktop.screenshot(), "frame-mutter-took-over")
            self.assertEqual(len(set(frames)), 5, frames)
            delete_window(app)
            self.assertEqual(app.wait_exit(), 0)


def main():
    (binary,), options = command_line(__doc__, tools=TOOLS)
    sys.exit(run_tests(options, str(Path(binary).resolve())))  # each test makes its desktop


if __name__ == "__main__":
    main()
