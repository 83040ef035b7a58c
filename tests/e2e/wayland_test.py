#!/usr/bin/env python3
"""End-to-end test of the built orvanel program on the Wayland desktops Linux users run.

Weston, nested in a private Xvfb, with its Xwayland: the program starts as in a Wayland
session where the user has chosen no platform (WAYLAND_DISPLAY and DISPLAY set,
QT_QPA_PLATFORM unset), so it must come up through Xwayland. It is read on the Xwayland
display and driven with xdotool on the outer Xvfb, through Weston's window, as Weston's own
input. mutter, GNOME's compositor, nested the same way, with the same start. On both the window
must keep its size when the compositor maximises it or makes it full screen, and its title, a
draw, a save and a way out must work; on Weston also as a native Wayland window, where the user
asks for one.

Usage: wayland_test.py PATH/TO/orvanel [unittest options]
"""

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from harness import (OPENING_TITLE, WINDOW_SIZE, Desktop, Orvanel, ProgramTest, SizeWatch,
                     block, caption_of, command_line, die_with_test, run_tests, screenshot_of,
                     shot, stop, wait_for)

TOOLS = ("Xvfb", "weston", "Xwayland", "mutter", "dbus-daemon", "xdotool", "xwininfo", "xprop",
         "xev", "stdbuf", "wmctrl", "import")

WESTON_SIZE = (1024, 768)  # Weston's output, its window at the outer screen's top-left
WESTON_PANEL = 32  # the height of Weston's panel, with its clock, along the output's top
# The rows of Weston's output where windows are, less the pointer's resting place at the
# bottom-right: a screenshot may come before Weston has drawn the pointer there.
WESTON_ROWS = range(WESTON_PANEL, WESTON_SIZE[1] - 10)
# Qt draws the title bar of a native Wayland window itself: its maximise button's centre, from
# the frame's top-right corner.
MAXIMISE_BUTTON = (-39, 14)
OUTER_SCREEN = "1280x900"  # room beside Weston's window for the pointer to leave it


def assert_size_holds(test, app, request, what):
    """Makes a request of the manager that would give the window another size; checks that the
    manager did change it and that it came back to its own."""
    desktop = app.desktop
    before = desktop.geometry(app.window)
    watch = SizeWatch(desktop, app.window)
    try:
        request()
        wait_for(lambda: any(size != before[2:] for size in watch.sizes()),
                 f"the manager to act on {what}")
        wait_for(lambda: watch.sizes()[-1] == before[2:]
                 and desktop.geometry(app.window) == before, f"the size back after {what}")
    finally:
        watch.close()
    test.assertEqual(desktop.geometry(app.window), before, f"the window moved after {what}")
    test.assertTrue(app.running())


# --- Weston nested in Xvfb -------------------------------------------------------------------

def changed_rows(before, after):
    """The rows in which a screenshot differs from the bytes of an earlier one."""
    stride = after.width * 3
    return [y for y in range(after.height)
            if before[y * stride:(y + 1) * stride] != after.rgb[y * stride:(y + 1) * stride]]


def changed_box(before, after, within=None):
    """Left, top, right and bottom of the region where a screenshot differs from the bytes of
    an earlier one, within a range of rows; None where it does not."""
    stride = after.width * 3
    rows = [y for y in changed_rows(before, after) if within is None or y in within]
    if not rows:
        return None
    columns = [x for x in range(after.width)
               if any(before[y * stride + 3 * x:y * stride + 3 * x + 3]
                      != after.rgb[y * stride + 3 * x:y * stride + 3 * x + 3]
                      for y in rows[::8])]
    return columns[0], rows[0], columns[-1], rows[-1]


def edges(image, box, corner=5):
    """The pixels along the four sides of a box in a screenshot, less its corners: a title bar's
    rounded ones show the desktop behind them."""
    left, top, right, bottom = box
    width, height = right - left + 1 - 2 * corner, bottom - top + 1 - 2 * corner
    return tuple(image.crop(*side).rgb for side in (
        (left + corner, top, width, 1), (left + corner, bottom, width, 1),
        (left, top + corner, 1, height), (right, top + corner, 1, height)))


def changed_centre(before, after):
    """The middle of the region where a screenshot differs from the bytes of an earlier one."""
    left, top, right, bottom = changed_box(before, after)
    return (left + right) // 2, (top + bottom) // 2


class NestedDesktop(Desktop):
    """A compositor in a window of a private Xvfb, with its Xwayland, in place of openbox. The
    tools read the Xwayland display; outer is the Xvfb's environment."""

    NAME = SOCKET = SIZE = None  # the compositor's, its Wayland socket's and its output's

    def start_session(self):
        self.outer = self.env
        display, more = self.start_compositor()
        self.env = {name: value for name, value in self.outer.items()
                    if name != "QT_QPA_PLATFORM"}
        self.env.update(DISPLAY=display, WAYLAND_DISPLAY=self.SOCKET, XDG_SESSION_TYPE="wayland",
                        **more)
        wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                 check=False),
                 f"{self.NAME}'s X11 window manager", timeout=30)

    def start_compositor(self):
        """Starts the compositor on the outer Xvfb; returns its Xwayland's display, and what
        else a client of that display needs in its environment."""
        raise NotImplementedError

    def screenshot(self):
        return screenshot_of(self.outer).crop(0, 0, *self.SIZE)


class WestonDesktop(NestedDesktop):
    """Weston, its Xwayland started with its first client, and the window manager after it.
    Pointer and keys go to the outer Xvfb, where Weston takes them as its own input."""

    NAME, SOCKET, SIZE = "Weston", "orvanel-e2e-wayland", WESTON_SIZE

    def __init__(self):
        super().__init__(OUTER_SCREEN, name="weston")

    def start_compositor(self):
        log = self.home / "weston.log"
        width, height = self.SIZE
        self.processes.append(subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--no-config",
             f"--socket={self.SOCKET}", f"--width={width}", f"--height={height}",
             "--idle-time=0", f"--log={log}"],
            env=self.outer, preexec_fn=die_with_test,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        display = wait_for(lambda: log.is_file() and re.search(
            r"xserver listening on display (:\d+)", log.read_text(errors="replace")),
            "Weston's Xwayland", timeout=30)[1]
        return display, {}

    OUTSIDE = (str(WESTON_SIZE[0] + 100), str(WESTON_SIZE[1] + 50))
    CORNER = (str(WESTON_SIZE[0] - 5), str(WESTON_SIZE[1] - 5))

    def outer_run(self, *args):
        done = subprocess.run(args, env=self.outer, capture_output=True, timeout=20)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace')}")

    def click_at(self, x, y, clicks=1):
        # Weston moves its pointer by the outer pointer's steps, and sets it where the outer
        # pointer enters its window: entering afresh puts it exactly here. It then rests in
        # Weston's corner, off the program's window: with no window manager on the outer
        # server, the keys go to the window under the pointer.
        self.outer_run("xdotool", "mousemove", *self.OUTSIDE, "mousemove", str(x), str(y),
                       "click", "--repeat", str(clicks), "1", "mousemove", *self.CORNER)

    def rest_pointer(self):
        """Puts the pointer where a click leaves it, for screenshots to compare with."""
        self.outer_run("xdotool", "mousemove", *self.OUTSIDE, "mousemove", *self.CORNER)

    def activate(self, window):
        # A click on the title bar, which Weston draws just above the window.
        x, y, width, _ = self.geometry(window)
        self.click_at(x + width // 2, y - 10)
        wait_for(lambda: self.active_window() == window, "the window to take the focus")

    def key(self, *keys):
        self.outer_run("xdotool", "key", *keys)

    def settled_screenshot(self):
        """A screenshot once Weston has drawn its desktop: its patterned background, not the
        plain colour a busy shell shows first, and two screenshots alike in a row."""
        previous = None

        def settled():
            nonlocal previous
            image = self.screenshot()
            same = previous is not None and image.rgb == previous.rgb
            previous = image
            patterned = len(image.crop(0, WESTON_PANEL, 64, 64).colours()) > 1
            return same and patterned and image

        return wait_for(settled, "Weston's desktop drawn", timeout=30)

class WestonOrvanel(Orvanel):
    """The program on Weston: keys reach it through Weston, from the outer Xvfb."""

    def press(self, key, ends=False):
        self.desktop.activate(self.window)
        self.desktop.key(key)


class WestonTest(ProgramTest):

    driver = WestonOrvanel

    @classmethod
    def setUpClass(cls):
        cls.weston = cls.enterClassContext(WestonDesktop())

    def test_runs_through_xwayland_and_keeps_its_size(self):
        # Found on the Xwayland display: it did not go native.
        with self.launch(desktop=self.weston) as app:
            self.assertEqual(app.title(), OPENING_TITLE)
            # Weston's X11 window manager reports no frame: the window itself is golden.
            self.assertEqual(self.weston.frame_extents(app.window), ())
            self.assertEqual(self.weston.geometry(app.window)[2:], WINDOW_SIZE)

            # Placed by the program, as a Wayland client cannot be: about centred. Weston's
            # X11 window manager publishes no frame sizes, so the program centres its inside.
            def off_centre():
                x, y, width, height = self.weston.geometry(app.window)
                return abs(2 * x + width - WESTON_SIZE[0]), abs(2 * y + height - WESTON_SIZE[1])

            wait_for(lambda: max(off_centre()) <= 60, "the window about centred")
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(self.weston.screenshot(), "weston-opening")

            number = app.draw()
            self.weston.activate(app.window)
            assert_size_holds(self, app, lambda: self.weston.key("super+shift+m"),
                              "Super+Shift+M (maximise)")
            shot(self.weston.screenshot(), "weston-after-maximise")
            assert_size_holds(self, app, lambda: self.weston.key("super+shift+f"),
                              "Super+Shift+F (full screen)")
            self.assertEqual(app.number(), number)

            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))
            self.assertEqual(app.saved_after(lambda: app.choose("Save")),
                             block(caption_of(number)))
            app.press("Escape")
            self.assertEqual(app.wait_exit(), 0)

    def test_the_users_choice_of_native_wayland_stands(self):
        # The client's log of the protocol shows what no X tool can: Weston's configure events.
        env = dict(self.weston.env, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")
        wire = self.weston.home / "native-wayland-protocol.log"
        self.weston.rest_pointer()
        before = self.weston.settled_screenshot().rgb
        with tempfile.TemporaryDirectory() as folder, open(wire, "ab") as log:
            process = subprocess.Popen([self.binary], env=env, cwd=folder,
                                       preexec_fn=die_with_test, stderr=log)

            def running():
                if process.poll() is not None:
                    errors = re.findall(r".*: error \d+: .*", wire.read_text(errors="replace"))
                    raise AssertionError(f"the program ended with status {process.returncode}: "
                                         f"{errors[0] if errors else 'no protocol error'}")
                return True

            def larger_configures():  # those of a larger state carry a size, the others 0, 0
                return len(re.findall(rb"xdg_toplevel@\d+\.configure\([1-9]", wire.read_bytes()))

            try:
                # Taller than anything else that may change meanwhile, such as the panel's clock.
                def window_shown():
                    image = self.weston.screenshot()
                    return len(changed_rows(before, image)) > WINDOW_SIZE[1] // 2 and image

                shown = wait_for(window_shown, "the native window", timeout=20)
                shot(shown, "weston-native")
                self.assertEqual(self.weston.windows("--pid", str(process.pid)), [],
                                 "the window went through Xwayland")
                x, y = changed_centre(before, shown)

                # A click draws a passage, and with it a frame: after a change of state, the one
                # Weston checks against that state. Once more if it drew the same passage.
                def drawn_anew(previous):
                    self.weston.click_at(x, y)
                    image = self.weston.screenshot()
                    return running() and image.rgb != previous.rgb and image

                # The first click also gives the window the keyboard, however busy Weston was.
                current = wait_for(lambda: drawn_anew(shown), "a first draw", timeout=20)
                frame = changed_box(before, current, WESTON_ROWS)
                # The draw left the window where it was shown. Its frame's shading is no measure
                # of that: the first click may be what makes the window active.
                self.assertEqual(changed_box(before, shown, WESTON_ROWS), frame)
                # From here on the window is where its frame's edges are, as no draw changes
                # them. The desktop around it is no measure: Weston may still show the last
                # test's window there until it next draws the whole screen.
                frame_edges = edges(current, frame)

                def in_place():
                    return edges(self.weston.screenshot(), frame) == frame_edges

                def maximise_button():
                    right, top = frame[2] + MAXIMISE_BUTTON[0], frame[1] + MAXIMISE_BUTTON[1]
                    self.weston.click_at(right, top)

                for request, what in (
                        (lambda: self.weston.key("super+shift+m"), "Super+Shift+M (maximise)"),
                        (maximise_button, "the title bar's maximise button"),
                        (lambda: self.weston.key("super+shift+f"), "Super+Shift+F (full screen)")):
                    configured = larger_configures()

                    def acted_on():  # asked again if a busy Weston lost the request
                        request()
                        deadline = time.monotonic() + 4
                        while time.monotonic() < deadline:
                            if running() and larger_configures() > configured:
                                return True
                            time.sleep(0.05)
                        return False

                    wait_for(acted_on, f"Weston to act on {what}", timeout=15)
                    current = wait_for(lambda: drawn_anew(current), f"a draw after {what}")
                    wait_for(lambda: running() and in_place(),
                             f"the window at its place and size after {what}")
                shot(self.weston.screenshot(), "weston-native-after-maximise")

                def escape_ends_it():
                    self.weston.key("Escape")
                    return process.poll() is not None

                wait_for(escape_ends_it, "Esc to end the native window", timeout=20)
                self.assertEqual(process.returncode, 0)
                self.assertEqual(os.listdir(folder), [])
            finally:
                stop(process)


# --- mutter nested in Xvfb ------------------------------------------------------------------

class MutterDesktop(NestedDesktop):
    """GNOME's compositor, mutter, with its Xwayland."""

    NAME, SOCKET, SIZE = "mutter", "orvanel-e2e-mutter", (800, 600)

    def __init__(self):
        super().__init__(name="mutter")

    def start_compositor(self):
        log = self.home / "mutter.log"
        with open(log, "wb") as output:
            self.processes.append(subprocess.Popen(
                ["mutter", "--nested", "--wayland", f"--wayland-display={self.SOCKET}"],
                env=self.outer, preexec_fn=die_with_test, stdout=output,
                stderr=subprocess.STDOUT))
        display = wait_for(lambda: re.search(rb"Using public X11 display (:\d+)",
                                             log.read_bytes()), "mutter's Xwayland",
                           timeout=30)[1].decode()
        runtime = Path(self.outer["XDG_RUNTIME_DIR"])
        authority = wait_for(lambda: sorted(runtime.glob(".mutter-Xwaylandauth.*")),
                             "mutter's Xwayland authority")[0]
        return display, {"XAUTHORITY": str(authority)}


class MutterTest(ProgramTest):

    @classmethod
    def setUpClass(cls):
        cls.mutter = cls.enterClassContext(MutterDesktop())

    def test_runs_through_xwayland_centred_in_mutters_frame(self):
        # Found on the Xwayland display: it did not go native.
        with self.launch(desktop=self.mutter) as app:
            self.assertEqual(app.title(), OPENING_TITLE)
            window = str(app.window)
            actions = self.mutter.run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")
            self.assertNotIn("MAXIMIZE", actions)
            self.assertNotIn("FULLSCREEN", actions)
            # mutter tells the frame's size, so the whole frame is centred.
            left, right, top, bottom = self.mutter.frame_extents(window)
            width, height = self.mutter.SIZE

            def frame_off_centre():
                x, y, inner_width, inner_height = self.mutter.geometry(app.window)
                return (abs(2 * (x - left) + inner_width + left + right - width),
                        abs(2 * (y - top) + inner_height + top + bottom - height))

            try:
                wait_for(lambda: max(frame_off_centre()) <= 2, "the frame centred")
            except AssertionError:
                self.fail(f"the frame is {frame_off_centre()} off centre in the output "
                          f"{width} x {height}, {(left, right, top, bottom)} around the "
                          f"window at {self.mutter.geometry(app.window)}")
            # The golden rectangle is the window in the frame mutter reports.
            self.assertEqual(self.mutter.frame(app.window)[2:], WINDOW_SIZE)
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(self.mutter.screenshot(), "mutter-opening")

            number = app.draw()
            before = self.mutter.geometry(app.window)
            for request in ("add,fullscreen", "add,maximized_vert,maximized_horz"):
                self.mutter.run("wmctrl", "-i", "-r", window, "-b", request)
            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))
            self.assertEqual(self.mutter.geometry(app.window), before)
            app.press("Escape", ends=True)
            self.assertEqual(app.wait_exit(), 0)


def main():
    (binary,), options = command_line(__doc__, tools=TOOLS)
    sys.exit(run_tests(options, str(Path(binary).resolve())))  # each class makes its desktop


if __name__ == "__main__":
    main()
