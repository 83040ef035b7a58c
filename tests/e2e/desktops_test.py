#!/usr/bin/env python3
"""End-to-end test of the built orvanel program on the desktops Linux users run.

Weston, nested in a private Xvfb, with its Xwayland: the program starts as in a Wayland
session where the user has chosen no platform (WAYLAND_DISPLAY and DISPLAY set,
QT_QPA_PLATFORM unset), so it must come up through Xwayland. It is read on the Xwayland
display and driven with xdotool on the outer Xvfb, through Weston's window, as Weston's own
input. mutter, GNOME's compositor, nested the same way, with the same start. Then the X11
window managers users run, each on a private Xvfb: IceWM, xfwm4, metacity, mutter on X11 and
openbox. Everywhere the window must keep its size when the manager maximises it or makes it
full screen, and its title, a draw, a save and a way out must work.

It uses the harness of e2e_test.py. Usage: desktops_test.py PATH/TO/orvanel [unittest options]
"""

import ctypes
import dataclasses
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e_test as e2e  # noqa: E402
from e2e_test import (  # noqa: E402
    Orvanel, block, caption_of, die_with_test, on_desktop, shot, start_session_bus, stop,
    wait_for)

TOOLS = ("Xvfb", "weston", "Xwayland", "mutter", "dbus-daemon", "icewm", "xfwm4", "metacity",
         "openbox", "wmctrl", "xdotool", "xwininfo", "xprop", "xev", "stdbuf", "import")
WINDOW_SIZE = (667, 412)  # 10000 twips wide at 96 dpi, golden ratio with its menu bar
WESTON_SIZE = (1024, 768)  # Weston's output, its window at the outer screen's top-left
WESTON_PANEL = 32  # the height of Weston's panel, with its clock, along the output's top
# The rows of Weston's output where windows are, less the pointer's resting place at the
# bottom-right: a screenshot may come before Weston has drawn the pointer there.
WESTON_ROWS = range(WESTON_PANEL, WESTON_SIZE[1] - 10)
# Qt draws the title bar of a native Wayland window itself: its maximise button's centre, from
# the frame's top-right corner.
MAXIMISE_BUTTON = (-39, 14)
OUTER_SCREEN = "1280x900"  # room beside Weston's window for the pointer to leave it


# --- Watching a window -----------------------------------------------------------------------

class SizeWatch:
    """Every size a window is configured to, as xev reports them, from the moment it is made."""

    def __init__(self, desktop, window):
        self.text = ""
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-id", str(window), "-event", "structure",
             "-event", "property"],
            env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=die_with_test)
        threading.Thread(target=self._read, daemon=True).start()
        # A property change of our own shows that xev is listening.
        mark = "_ORVANEL_E2E_MARK"
        wait_for(lambda: desktop.run("xprop", "-id", str(window), "-f", mark, "8s",
                                     "-set", mark, "1") is not None and mark in self.text,
                 "xev to listen", timeout=10)

    def _read(self):
        for line in self.process.stdout:
            self.text += line

    def sizes(self):
        return [(int(w), int(h)) for w, h in re.findall(
            r"ConfigureNotify event.*\n.*width (\d+), height (\d+)", self.text)]

    def close(self):
        stop(self.process)
        self.process.stdout.close()


def assert_size_holds(test, app, request, what):
    """Makes a request of the manager that would give the window another size; checks that the
    manager did change it and that it came back to its own."""
    desktop = e2e.DESKTOP
    before = desktop.geometry(app.window)
    watch = SizeWatch(desktop, app.window)
    try:
        request()
        wait_for(lambda: any(size != WINDOW_SIZE for size in watch.sizes()),
                 f"the manager to act on {what}")
        wait_for(lambda: watch.sizes()[-1] == WINDOW_SIZE
                 and desktop.geometry(app.window)[2:] == WINDOW_SIZE, f"the size back after {what}")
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


class WestonDesktop(e2e.Desktop):
    """Weston in a window of a private Xvfb, with Xwayland. The tools read the Xwayland display;
    pointer and keys go to the outer Xvfb, where Weston takes them as its own input."""

    def __init__(self):
        self.screen = OUTER_SCREEN
        self.home = Path(tempfile.mkdtemp(prefix="orvanel-e2e-weston-"))
        self.processes = []
        try:
            self.outer = self._start_server()
            start_session_bus(self, self.outer)
            log = self.home / "weston.log"
            socket = "orvanel-e2e-wayland"
            width, height = WESTON_SIZE
            self.processes.append(subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--no-config",
                 f"--socket={socket}", f"--width={width}", f"--height={height}",
                 "--idle-time=0", f"--log={log}"],
                env=self.outer, preexec_fn=die_with_test,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            display = wait_for(lambda: log.is_file() and re.search(
                r"xserver listening on display (:\d+)", log.read_text(errors="replace")),
                "Weston's Xwayland", timeout=30)[1]
            # Xwayland starts with its first client; the window manager follows it.
            self.env = {name: value for name, value in self.outer.items()
                        if name != "QT_QPA_PLATFORM"}
            self.env.update(DISPLAY=display, WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland")
            wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                     check=False),
                     "Weston's X11 window manager", timeout=30)
        except BaseException:
            self.close()
            raise

    OUTSIDE = (str(WESTON_SIZE[0] + 100), str(WESTON_SIZE[1] + 50))
    CORNER = (str(WESTON_SIZE[0] - 5), str(WESTON_SIZE[1] - 5))

    def outer_run(self, *args):
        done = subprocess.run(args, env=self.outer, capture_output=True, timeout=20)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace')}")

    def screenshot(self):
        return e2e.screenshot_of(self.outer).crop(0, 0, *WESTON_SIZE)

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


class WestonTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.enterClassContext(on_desktop(WestonDesktop()))

    def test_runs_through_xwayland_and_keeps_its_size(self):
        with WestonOrvanel() as app:  # found on the Xwayland display: it did not go native
            self.assertEqual(app.title(), e2e.OPENING_TITLE)
            self.assertEqual(self.desktop.geometry(app.window)[2:], WINDOW_SIZE)

            # Placed by the program, as a Wayland client cannot be: about centred. Weston's
            # X11 window manager publishes no frame sizes, so the program centres its inside.
            def off_centre():
                x, y, width, height = self.desktop.geometry(app.window)
                return abs(2 * x + width - WESTON_SIZE[0]), abs(2 * y + height - WESTON_SIZE[1])

            wait_for(lambda: max(off_centre()) <= 60, "the window about centred")
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(self.desktop.screenshot(), "weston-opening")

            number = app.draw()
            self.desktop.activate(app.window)
            assert_size_holds(self, app, lambda: self.desktop.key("super+shift+m"),
                              "Super+Shift+M (maximise)")
            shot(self.desktop.screenshot(), "weston-after-maximise")
            assert_size_holds(self, app, lambda: self.desktop.key("super+shift+f"),
                              "Super+Shift+F (full screen)")
            self.assertEqual(app.number(), number)

            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))
            self.assertEqual(app.saved_after(lambda: app.choose("Save")),
                             block(caption_of(number)))
            app.press("Escape")
            self.assertEqual(app.wait_exit(), 0)

    def test_the_users_choice_of_native_wayland_stands(self):
        # The client's log of the protocol shows what no X tool can: Weston's configure events.
        env = dict(self.desktop.env, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")
        wire = self.desktop.home / "native-wayland-protocol.log"
        self.desktop.rest_pointer()
        before = self.desktop.settled_screenshot().rgb
        with tempfile.TemporaryDirectory() as folder, open(wire, "ab") as log:
            process = subprocess.Popen([e2e.BINARY], env=env, cwd=folder,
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
                    image = self.desktop.screenshot()
                    return len(changed_rows(before, image)) > WINDOW_SIZE[1] // 2 and image

                shown = wait_for(window_shown, "the native window", timeout=20)
                shot(shown, "weston-native")
                self.assertEqual(self.desktop.windows("--pid", str(process.pid)), [],
                                 "the window went through Xwayland")
                x, y = changed_centre(before, shown)

                # A click draws a passage, and with it a frame: after a change of state, the one
                # Weston checks against that state. Once more if it drew the same passage.
                def drawn_anew(previous):
                    self.desktop.click_at(x, y)
                    image = self.desktop.screenshot()
                    return running() and image.rgb != previous.rgb and image

                # The first click also gives the window the keyboard, however busy Weston was.
                current = wait_for(lambda: drawn_anew(shown), "a first draw", timeout=20)
                frame = changed_box(before, current, WESTON_ROWS)
                # The window is where its frame's edges are, as no draw changes them. The desktop
                # around it is no measure: Weston may still show the last test's window there
                # until it next draws the whole screen.
                frame_edges = edges(current, frame)
                self.assertEqual(edges(shown, frame), frame_edges)

                def in_place():
                    return edges(self.desktop.screenshot(), frame) == frame_edges

                def maximise_button():
                    right, top = frame[2] + MAXIMISE_BUTTON[0], frame[1] + MAXIMISE_BUTTON[1]
                    self.desktop.click_at(right, top)

                for request, what in (
                        (lambda: self.desktop.key("super+shift+m"), "Super+Shift+M (maximise)"),
                        (maximise_button, "the title bar's maximise button"),
                        (lambda: self.desktop.key("super+shift+f"), "Super+Shift+F (full screen)")):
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
                shot(self.desktop.screenshot(), "weston-native-after-maximise")

                def escape_ends_it():
                    self.desktop.key("Escape")
                    return process.poll() is not None

                wait_for(escape_ends_it, "Esc to end the native window", timeout=20)
                self.assertEqual(process.returncode, 0)
                self.assertEqual(os.listdir(folder), [])
            finally:
                stop(process)


# --- mutter nested in Xvfb ------------------------------------------------------------------

class MutterDesktop(e2e.Desktop):
    """GNOME's compositor, mutter, in a window of a private Xvfb, with its Xwayland and a
    private session bus of its own."""

    SIZE = (800, 600)  # mutter's nested output

    def __init__(self):
        self.screen = "1024x768"
        self.home = Path(tempfile.mkdtemp(prefix="orvanel-e2e-mutter-"))
        self.processes = []
        try:
            self.outer = self._start_server()
            start_session_bus(self, self.outer)
            log = self.home / "mutter.log"
            socket = "orvanel-e2e-mutter"
            with open(log, "wb") as output:
                self.processes.append(subprocess.Popen(
                    ["mutter", "--nested", "--wayland", f"--wayland-display={socket}"],
                    env=self.outer, preexec_fn=die_with_test, stdout=output,
                    stderr=subprocess.STDOUT))
            display = wait_for(lambda: re.search(rb"Using public X11 display (:\d+)",
                                                 log.read_bytes()), "mutter's Xwayland",
                               timeout=30)[1].decode()
            runtime = Path(self.outer["XDG_RUNTIME_DIR"])
            authority = wait_for(lambda: sorted(runtime.glob(".mutter-Xwaylandauth.*")),
                                 "mutter's Xwayland authority")[0]
            self.env = {name: value for name, value in self.outer.items()
                        if name != "QT_QPA_PLATFORM"}
            self.env.update(DISPLAY=display, WAYLAND_DISPLAY=socket, XAUTHORITY=str(authority),
                            XDG_SESSION_TYPE="wayland")
            wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                     check=False),
                     "mutter's X11 window manager", timeout=30)
        except BaseException:
            self.close()
            raise

    def screenshot(self):
        return e2e.screenshot_of(self.outer).crop(0, 0, *self.SIZE)


class MutterTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.enterClassContext(on_desktop(MutterDesktop()))

    def test_runs_through_xwayland_centred_in_mutters_frame(self):
        with Orvanel() as app:  # found on the Xwayland display: it did not go native
            self.assertEqual(app.title(), e2e.OPENING_TITLE)
            window = str(app.window)
            actions = self.desktop.run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")
            self.assertNotIn("MAXIMIZE", actions)
            self.assertNotIn("FULLSCREEN", actions)
            # mutter tells the frame's size, so the whole frame is centred.
            left, right, top, bottom = map(int, re.findall(r"\d+", self.desktop.run(
                "xprop", "-id", window, "_NET_FRAME_EXTENTS")))
            width, height = self.desktop.SIZE

            def frame_off_centre():
                x, y, inner_width, inner_height = self.desktop.geometry(app.window)
                return (abs(2 * (x - left) + inner_width + left + right - width),
                        abs(2 * (y - top) + inner_height + top + bottom - height))

            try:
                wait_for(lambda: max(frame_off_centre()) <= 2, "the frame centred")
            except AssertionError:
                self.fail(f"the frame is {frame_off_centre()} off centre in the work area "
                          f"{area_width} x {area_height}, {frame_extents(window)} around the "
                          f"window at {desktop.geometry(app.window)}")
            self.assertEqual(self.desktop.geometry(app.window)[2:], WINDOW_SIZE)
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(self.desktop.screenshot(), "mutter-opening")

            number = app.draw()
            before = self.desktop.geometry(app.window)
            for request in ("add,fullscreen", "add,maximized_vert,maximized_horz"):
                self.desktop.run("wmctrl", "-i", "-r", window, "-b", request)
            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))
            self.assertEqual(self.desktop.geometry(app.window), before)
            app.press("Escape", ends=True)
            self.assertEqual(app.wait_exit(), 0)


# --- The X11 window managers users run -------------------------------------------------------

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


def exit_menu(app):
    app.choose("Exit")


def escape(app):
    app.press("Escape", ends=True)


def alt_f4(app):
    manager_key("alt+F4")(e2e.DESKTOP, app.window)


def delete_window(app):
    """The manager's close: WM_DELETE_WINDOW, as its close button and task bar send it."""
    e2e.DESKTOP.run("wmctrl", "-i", "-c", str(app.window))


def close_button(inset):
    """A click on the close button, inset pixels left of the frame's right edge, halfway down
    the title bar."""
    def click(app):
        _, right, top, _ = frame_extents(app.window)
        x, y, width, _ = e2e.DESKTOP.geometry(app.window)
        e2e.DESKTOP.click_at(x + width + right - inset, y - top // 2)
    return click


@dataclasses.dataclass(frozen=True)
class X11Manager:
    name: str
    command: tuple
    way_out: object  # how the program is ended there
    requests: dict  # by name in REQUESTS: whether the manager ACTS on it or REFUSES it itself


X11_MANAGERS = (
    X11Manager("IceWM", ("icewm",), exit_menu, {
        "maximise": REFUSES, "full screen": ACTS,
        "Alt+F10 (maximise)": REFUSES, "Alt+F11 (full screen)": ACTS}),
    # xfwm4's compositor does not start on Xvfb: ask for none. It refuses its own full-screen
    # key for a window of fixed size, though not a request for it.
    X11Manager("xfwm4", ("xfwm4", "--compositor=off"), close_button(16), {
        "maximise": REFUSES, "full screen": ACTS,
        "Alt+F10 (maximise)": REFUSES, "Alt+F11 (full screen)": REFUSES}),
    X11Manager("metacity", ("metacity",), escape, {
        "maximise": REFUSES, "full screen": REFUSES, "Alt+F10 (maximise)": REFUSES}),
    X11Manager("mutter", ("mutter", "--x11"), delete_window, {
        "maximise": REFUSES, "full screen": REFUSES, "Alt+F10 (maximise)": REFUSES}),
    # openbox keeps the size in full screen, as the window's hints ask, but drops the frame.
    # It has no key of its own for either.
    X11Manager("openbox", ("openbox", "--sm-disable"), alt_f4, {
        "maximise": REFUSES, "full screen": ACTS}),
)


class X11Desktop(e2e.Desktop):
    """A private Xvfb with one of the X11 window managers, and a session bus of its own as a
    desktop has: without one, the program and the managers would each start one for the
    display."""

    def __init__(self, manager):
        self.screen = "1024x768"
        self.home = Path(tempfile.mkdtemp(prefix=f"orvanel-e2e-{manager.name.lower()}-"))
        self.processes = []
        try:
            self.env = self._start_server()
            start_session_bus(self, self.env)
            self.processes.append(subprocess.Popen(
                manager.command, env=self.env, preexec_fn=die_with_test,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            # The work area last: the program centres itself in it as it starts.
            wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
                     and "=" in self.run("xprop", "-root", "_NET_WORKAREA"),
                     f"{manager.name} to manage the screen", timeout=30)
        except BaseException:
            self.close()
            raise


def integers(text):
    return [int(number) for number in re.findall(r"-?\d+", text.partition("=")[2])]


def frame_extents(window):
    """(left, right, top, bottom) of the manager's frame around a window."""
    return tuple(integers(e2e.DESKTOP.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")))


def net_wm_state(window):
    return e2e.DESKTOP.run("xprop", "-id", str(window), "_NET_WM_STATE")


def larger_state(window):
    return re.search(r"_NET_WM_STATE_(FULLSCREEN|MAXIMIZED)", net_wm_state(window))


def manager_caught_up(window):
    """Returns once the manager has handled what was asked of it before: it takes requests in
    turn, and this one, which changes nothing on the screen, it always carries out."""
    for change, shown in (("add", True), ("remove", False)):
        state_request(f"{change},skip_pager")(e2e.DESKTOP, window)
        wait_for(lambda: ("SKIP_PAGER" in net_wm_state(window)) == shown,
                 "the manager to catch up")


def assert_place_holds(test, app, request, what, acts):
    """Asks the manager for a larger window. Where it acts, the window must come back to its
    size, place and state; where it refuses, nothing may change."""
    desktop = e2e.DESKTOP
    before = desktop.geometry(app.window)
    watch = SizeWatch(desktop, app.window)
    try:
        request(desktop, app.window)
        if acts:
            wait_for(watch.sizes, f"the manager to act on {what}")

            def back():
                return (watch.sizes()[-1] == WINDOW_SIZE and not larger_state(app.window)
                        and desktop.geometry(app.window) == before)

            try:
                wait_for(back, f"the window back after {what}")
            except AssertionError:
                raise AssertionError(
                    f"after {what} the window is at {desktop.geometry(app.window)}, not {before}, "
                    f"after the sizes {watch.sizes()}; {net_wm_state(app.window)}") from None
        else:
            manager_caught_up(app.window)
            test.assertEqual(watch.sizes(), [], f"the manager acted on {what}")
    finally:
        watch.close()
    test.assertEqual(desktop.geometry(app.window), before, f"the window moved after {what}")
    test.assertFalse(larger_state(app.window))
    test.assertTrue(app.running())


class X11ManagersTest(unittest.TestCase):

    def test_each_manager_leaves_the_window_as_it_is(self):
        for manager in X11_MANAGERS:
            with self.subTest(manager=manager.name):
                with on_desktop(X11Desktop(manager)):
                    self.run_on(manager)

    def run_on(self, manager):
        desktop, name = e2e.DESKTOP, manager.name.lower()
        with Orvanel() as app:
            self.assertEqual(app.title(), e2e.OPENING_TITLE)
            self.assertEqual(desktop.geometry(app.window)[2:], WINDOW_SIZE)
            window = str(app.window)
            actions = desktop.run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")
            self.assertNotIn("MAXIMIZE", actions)
            icons = set(re.findall(r"Icon \((\d+) x \d+\)",
                                   desktop.run("xprop", "-id", window, "_NET_WM_ICON")))
            self.assertLessEqual({"16", "32", "48", "64", "128"}, icons)

            # The frame, with its title bar, centred in the screen beside any panel.
            left, right, top, bottom = frame_extents(window)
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
                          f"{area_width} x {area_height}, {frame_extents(window)} around the "
                          f"window at {desktop.geometry(app.window)}")
            app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(desktop.screenshot(), f"{name}-opening")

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
            wait_for(lambda: "HIDDEN" in net_wm_state(window), "the window minimised")
            desktop.activate(app.window)
            wait_for(lambda: "HIDDEN" not in net_wm_state(window), "the window restored")
            # openbox animates the frame on its way back: wait for it to come to rest, and for
            # openbox to have taken in the focus. Even then, a click soon after is now and then
            # lost on a busy machine (openbox takes the focus away again), so the key saves.
            try:
                wait_for(lambda: desktop.geometry(app.window) == before, "the window in place")
            except AssertionError:
                self.fail(f"restored to {desktop.geometry(app.window)}, not {before}")
            manager_caught_up(window)
            self.assertEqual(app.saved_after(lambda: app.press("s")), block(caption_of(number)))

            manager.way_out(app)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(os.listdir(app.dir), [e2e.SAVED_FILE])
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


class BareDesktop(e2e.Desktop):
    """A private Xvfb with no window manager: a request to the window takes effect as made."""

    def __init__(self):
        self.screen = "1024x768"
        self.home = Path(tempfile.mkdtemp(prefix="orvanel-e2e-bare-"))
        self.processes = []
        try:
            self.env = self._start_server()
            start_session_bus(self, self.env)
        except BaseException:
            self.close()
            raise


class NoManagerTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.enterClassContext(on_desktop(BareDesktop()))

    def test_a_size_forced_with_a_move_gives_back_both(self):
        with Orvanel() as app:
            start = self.desktop.geometry(app.window)
            self.assertEqual(start[2:], WINDOW_SIZE)
            watch = SizeWatch(self.desktop, app.window)
            try:
                move_resize(self.desktop, app.window, 0, 0, 1024, 768)
                wait_for(lambda: (1024, 768) in watch.sizes(), "the forced size")
                wait_for(lambda: watch.sizes()[-1] == WINDOW_SIZE, "the size back")
            finally:
                watch.close()
            try:
                wait_for(lambda: self.desktop.geometry(app.window) == start, "the place back")
            except AssertionError:
                self.fail(f"at {self.desktop.geometry(app.window)}, not {start}")

            # A move of its own is its new place.
            move_resize(self.desktop, app.window, 40, 30, *WINDOW_SIZE)
            wait_for(lambda: self.desktop.geometry(app.window)[:2] == (40, 30), "the move")
            move_resize(self.desktop, app.window, 0, 0, 1024, 768)
            wait_for(lambda: self.desktop.geometry(app.window) == (40, 30, *WINDOW_SIZE),
                     "the size and the new place back")
            # No manager hands out the focus: the window takes it.
            self.desktop.run("xdotool", "windowfocus", "--sync", str(app.window))
            self.desktop.run("xdotool", "key", "Escape")
            self.assertEqual(app.wait_exit(), 0)


# --- Running ---------------------------------------------------------------------------------

def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        sys.exit(f"missing tools: {', '.join(missing)} (see the README's set-up)")
    e2e.BINARY = str(Path(sys.argv[1]).resolve())
    signal.signal(signal.SIGTERM, e2e.interrupted)
    e2e.SHOTS.mkdir(parents=True, exist_ok=True)
    print(f"Screenshots: {e2e.SHOTS}", file=sys.stderr)
    result = unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
