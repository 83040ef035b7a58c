#!/usr/bin/env python3
"""End-to-end test of the built orvanel program, driven the way a person drives it.

The test starts a private X server (Xvfb) with the openbox window manager, runs the program
in a fresh working directory for every scenario and works it with xdotool: mouse clicks on
the label and on the menu items at the places where they are drawn, keys sent to the window,
the window manager's own close. It reads the window title with xdotool, the saved-passages
file byte for byte, and the colours from screenshots, which it keeps for a person to look at;
it hears the beep as the X server's bell.

Usage: e2e_test.py PATH/TO/orvanel [unittest options]
Screenshots go to $ORVANEL_E2E_SCREENSHOTS, or to orvanel-e2e-screenshots in the temp folder.
"""

import collections
import contextlib
import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
TOOLS = ("Xvfb", "dbus-daemon", "openbox", "xdotool", "xwininfo", "xprop", "xmessage", "import")

OPENING_TITLE = " " * 29 + "Orvanel"
DRAWN_TITLE = re.compile("Orvanel  Quo\u2020e   #([0-9]+)")
FALLBACK_CAPTION = "Psalms 119:162 -> I rejoice at thy word, as one that findeth great spoil."
SAVED_FILE = "Zaruvurid2.txt"
EMPTY_BLOCK = b"\r\n\r\n\r\n"

MENU_BAR = ("Exit", "Previous", "Save", "Display", "SPIN")
DISPLAY_MENU = ("Color", "BlackWhite", "WhiteBlack")
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
MIN_TEXT_PIXELS = 200  # solid pixels of the bold caption; a few lines give thousands

BINARY = None  # the program under test, from the command line
DESKTOP = None  # the private X session, for the whole run
SHOTS = Path(os.environ.get("ORVANEL_E2E_SCREENSHOTS")
             or Path(tempfile.gettempdir()) / "orvanel-e2e-screenshots")


# --- Data the program is built from ----------------------------------------------------------

def load_passages():
    """The passage table as the program has it: {number: caption}."""
    literal = re.compile(r'/\*\s*(\d+)\s*\*/\s*u"((?:[^"\\]|\\.)*)",\s*')
    unescape = re.compile(r"\\(u[0-9A-Fa-f]{4}|.)")
    table = {}
    for line in (SOURCE_DIR / "passages" / "passage_table.inc").read_text("utf-8").splitlines():
        if match := literal.fullmatch(line):
            text = unescape.sub(
                lambda m: chr(int(m[1][1:], 16)) if m[1][0] == "u" else m[1], match[2])
            table[int(match[1])] = text
    assert sorted(table) == list(range(1, 321)), "passage table does not hold entries 1..320"
    return table


PASSAGES = load_passages()

# The sixteen colours the colour scheme picks from, by the names a person gives them, in the
# order of their numbers 0 to 15.
COLOURS = {
    "black": BLACK,
    "blue": (0, 0, 128),
    "green": (0, 128, 0),
    "cyan": (0, 128, 128),
    "red": (128, 0, 0),
    "magenta": (128, 0, 128),
    "brown": (128, 128, 0),
    "light grey": (192, 192, 192),
    "dark grey": (128, 128, 128),
    "light blue": (0, 0, 255),
    "light green": (0, 255, 0),
    "light cyan": (0, 255, 255),
    "light red": (255, 0, 0),
    "light magenta": (255, 0, 255),
    "yellow": (255, 255, 0),
    "white": WHITE,
}
PALETTE = list(COLOURS.values())


def caption_of(number):
    """What the label shows after a draw of this number."""
    return PASSAGES.get(number, FALLBACK_CAPTION)


def block(caption):
    """One saved passage as it lands in the file."""
    return b"\r\n" + caption.encode("cp1252") + b"\r\n\r\n"


# --- Waiting ---------------------------------------------------------------------------------

def wait_for(condition, what, timeout=10.0):
    """Polls condition until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        if result := condition():
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(0.02)


# --- Screenshots -----------------------------------------------------------------------------

class Image:
    """An RGB picture, 8 bits a channel."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        assert header, "unexpected screenshot format"
        return cls(int(header[1]), int(header[2]), data[header.end():])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        starts = (((y + row) * self.width + x) * 3 for row in range(height))
        rows = (self.rgb[start:start + width * 3] for start in starts)
        return Image(width, height, b"".join(rows))

    def colours(self):
        """How many pixels have each colour, most common first."""
        rgb = self.rgb
        return collections.Counter(zip(rgb[0::3], rgb[1::3], rgb[2::3])).most_common()

    def dark_runs(self, axis):
        """Runs of columns (axis 0) or rows (axis 1) that hold dark pixels, as (start, end)."""
        size, other = (self.width, self.height) if axis == 0 else (self.height, self.width)
        pos = lambda a, b: (a, b) if axis == 0 else (b, a)
        inked = [any(sum(self.pixel(*pos(a, b))) < 300 for b in range(other)) for a in range(size)]
        runs, gap = [], 6  # letters of one word stand closer than this
        for a, ink in enumerate(inked):
            if ink and runs and a - runs[-1][1] <= gap:
                runs[-1][1] = a
            elif ink:
                runs.append([a, a])
        return [tuple(run) for run in runs]

    def save_png(self, path):
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(
                ">I", zlib.crc32(tag + data))
        stride = self.width * 3
        raw = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                         + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        return path


def scheme_of(label):
    """(background, foreground, pixels of foreground): the two most common colours."""
    colours = label.colours()
    background = colours[0][0]
    foreground, count = colours[1] if len(colours) > 1 else (None, 0)
    return background, foreground, count


# --- The bell --------------------------------------------------------------------------------

class Bells:
    """Counts the bells rung on an X display. The server's keyboard extension tells of every
    bell, a program's plain XBell too, to any client that asks: so the beep is heard by the
    test where no sound card is."""

    USE_CORE_KEYBOARD = 0x100
    BELL_NOTIFY = 8  # the kind of keyboard event, and the bit of its mask
    EVENT_SIZE = 192  # of Xlib's XEvent union
    XKB_TYPE_OFFSET = 40  # of xkb_type in XkbAnyEvent, after type, serial, send_event, display, time

    def __init__(self, display):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XkbQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 5
        x11.XkbSelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_ulong,
                                        ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XPending.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display} to hear its bell")
        opcode, self.event_base, error_base = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        major, minor = ctypes.c_int(1), ctypes.c_int(0)
        if not x11.XkbQueryExtension(self.display, opcode, self.event_base, error_base, major,
                                     minor):
            raise RuntimeError(f"display {display} has no keyboard extension to hear its bell")
        mask = 1 << self.BELL_NOTIFY
        x11.XkbSelectEvents(self.display, self.USE_CORE_KEYBOARD, mask, mask)
        self.rung = 0
        self.count()  # the selection is in place once the server has answered

    def count(self):
        """The bells rung since this began, up to every request the server has taken."""
        event = ctypes.create_string_buffer(self.EVENT_SIZE)
        self.x11.XSync(self.display, 0)
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, event)
            kind, = struct.unpack_from("i", event.raw)
            xkb_kind, = struct.unpack_from("i", event.raw, self.XKB_TYPE_OFFSET)
            self.rung += kind == self.event_base.value and xkb_kind == self.BELL_NOTIFY
        return self.rung

    def close(self):
        self.x11.XCloseDisplay(self.display)


# --- The X session ---------------------------------------------------------------------------

class Desktop:
    """A private Xvfb with openbox, and the tools that work on it."""

    def __init__(self, screen="1024x768", session_bus=None):
        """session_bus: the address of a bus this test made itself; by default the desktop
        starts a bus of its own."""
        self.screen = screen
        self.home = Path(tempfile.mkdtemp(prefix="orvanel-e2e-home-"))
        self.processes = []
        try:
            self.env = self._start_server()
            if session_bus:
                self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus
            else:
                start_session_bus(self, self.env)
            self.processes.append(subprocess.Popen(
                ["openbox", "--sm-disable"], env=self.env, preexec_fn=die_with_test,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                     "openbox to manage the screen")
        except BaseException:
            self.close()
            raise

    def _start_server(self):
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            # -r: no autorepeat, so that a key's press and release, however far apart on a
            # busy machine, type it once. -noreset: the server resets when its last client
            # leaves, and closes any client still connecting; a tool that asks whether the
            # window manager is there yet would otherwise end the manager's own connection.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.screen}x24",
             "-nolisten", "tcp", "-r", "-noreset"],
            pass_fds=[write_end], preexec_fn=die_with_test,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as reply:
            if not select.select([reply], [], [], 20)[0]:
                raise RuntimeError("Xvfb did not report its display")
            number = reply.readline().strip()
        if not number:
            raise RuntimeError("Xvfb failed to start")
        runtime_dir = self.home / "runtime"
        runtime_dir.mkdir(mode=0o700)
        return dict(own_world(), DISPLAY=f":{number}", HOME=str(self.home),
                    XDG_RUNTIME_DIR=str(runtime_dir), QT_QPA_PLATFORM="xcb")

    def run(self, *args, check=True):
        """Runs an X tool on this display and returns what it printed."""
        done = subprocess.run(args, env=self.env, capture_output=True, timeout=20)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def start(self, *args, cwd=None):
        return subprocess.Popen(args, env=self.env, cwd=cwd, preexec_fn=die_with_test)

    def screenshot(self):
        return screenshot_of(self.env)

    def windows(self, *criteria):
        return [int(w) for w in self.run("xdotool", "search", "--onlyvisible", *criteria,
                                         check=False).split()]

    def geometry(self, window):
        """(x, y, width, height) of a window's inside, on the screen."""
        info = self.run("xwininfo", "-id", str(window))
        value = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info)[1])
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def active_window(self):
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window))

    def click_at(self, x, y, clicks=1):
        """A left click at a place on the screen, then the pointer out of the way."""
        self.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(clicks), "1")
        self.run("xdotool", "mousemove", "0", "0")

    def bells(self):
        """How many bells have rung on the screen since the first time this was asked."""
        if not hasattr(self, "bell_count"):
            self.bell_count = Bells(self.env["DISPLAY"])
        return self.bell_count.count()

    def close(self):
        if hasattr(self, "bell_count"):
            self.bell_count.close()
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.home, ignore_errors=True)


# What a test's programs may take from the environment the test was started in: the tools'
# path, the language, and the sanitizers' and this harness's own settings. Nothing of the
# session the tests were started from (its buses, display, desktop, settings folders and
# toolkit options) reaches a program under test.
INHERITED = ("PATH", "LANG", "LANGUAGE", "TZ", "TMPDIR")
INHERITED_PREFIXES = ("LC_", "ORVANEL_", "ASAN_", "UBSAN_", "LSAN_")


def own_world():
    return {name: value for name, value in os.environ.items()
            if name in INHERITED or name.startswith(INHERITED_PREFIXES)}


def start_session_bus(desktop, env):
    """A private session bus for the desktop, its address put into env."""
    bus = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, preexec_fn=die_with_test)
    desktop.processes.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    bus.stdout.close()


def screenshot_of(env):
    """The whole screen of the X display env names."""
    # -silent: import rings the bell as it grabs, which the program's own beeps must not meet
    ppm = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                         env=env, capture_output=True, timeout=20, check=True).stdout
    return Image.from_ppm(ppm)


@contextlib.contextmanager
def on_desktop(desktop):
    """Runs the harness's programs on another X session for a while; the session ends after."""
    global DESKTOP
    before, DESKTOP = DESKTOP, desktop
    try:
        yield desktop
    finally:
        DESKTOP = before
        desktop.close()


def frame_extents(window, desktop=None):
    """(left, right, top, bottom) of the window manager's frame around a window."""
    return tuple(map(int, re.findall(
        r"\d+", (desktop or DESKTOP).run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS"))))


def die_with_test():
    """Runs in each child before it starts: it ends when the test ends, however that ends."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM)


def stop(process):
    """Ends a process this test started, if it still runs."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# --- The program -----------------------------------------------------------------------------

class Orvanel:
    """The program under test in a fresh working directory, and what a person does with it.
    program and desktop default to the run's own, BINARY and DESKTOP."""

    menu_layout = None  # (menu bar height, {item: x}), the same for every run
    start_timeout = 10.0  # seconds from the start to the window on the screen
    read_menu = True  # whether the menu bar's layout is read, once for the run

    def __init__(self, *args, program=None, desktop=None):
        self.args = args  # the program's command line after its name
        self.program = program or BINARY
        self.desktop = desktop or DESKTOP

    def __enter__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="orvanel-e2e-"))
        self.process = self.start()
        try:
            self.window = wait_for(lambda: self.windows(OPENING_TITLE), "the window",
                                   self.start_timeout)[0]
            if self.read_menu and Orvanel.menu_layout is None:
                Orvanel.menu_layout = self._read_menu_bar()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        stop(self.process)
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self):
        """Starts the program in its folder, as the desktop's launcher does."""
        return self.desktop.start(self.program, *self.args, cwd=self.dir)

    # What a person sees.

    def title(self):
        return self.desktop.run("xdotool", "getwindowname", str(self.window)).removesuffix("\n")

    def number(self):
        """The passage number in the title, or None before the first draw."""
        match = DRAWN_TITLE.fullmatch(self.title())
        return int(match[1]) if match else None

    def running(self):
        return self.process.poll() is None

    def window_image(self):
        return self.desktop.screenshot().crop(*self.desktop.geometry(self.window))

    def label(self):
        image = self.window_image()
        top = Orvanel.menu_layout[0]
        return image.crop(0, top, image.width, image.height - top)

    def saved(self):
        path = self.dir / SAVED_FILE
        return path.read_bytes() if path.is_file() else None

    def _read_menu_bar(self):
        """Finds the menu bar's height and the middle of each item from a screenshot. On a
        busy machine a first picture may hold the bar before all of its words are drawn."""
        shown = []  # the words of the last picture that showed the bar

        def drawn():
            image = self.window_image()  # a light menu bar over the black label
            if sum(image.pixel(1, 0)) <= 600 or image.pixel(1, image.height - 1) != BLACK:
                return None
            height = next(y for y in range(image.height) if image.pixel(1, y) == BLACK)
            shown[:] = [image.crop(0, 0, image.width, height).dark_runs(axis=0)]
            return len(shown[0]) == len(MENU_BAR) and height

        try:
            height = wait_for(drawn, "the window to be drawn")
        except AssertionError:
            if not shown:
                raise
            raise AssertionError(
                f"the menu bar shows {len(shown[0])} words, not {len(MENU_BAR)}") from None
        return height, {item: (a + b) // 2 for item, (a, b) in zip(MENU_BAR, shown[0])}

    # What a person does.

    def click_label(self, clicks=1):
        x, y, width, height = self.desktop.geometry(self.window)
        self.desktop.click_at(x + width // 2, y + height - 60, clicks=clicks)

    def draw(self, by_key=False):
        """Clicks the label, or types N, until the title names a new draw (a repeat comes 1 in
        322)."""
        before = self.title()
        for _ in range(3):
            self.press("n") if by_key else self.click_label()
            try:
                return wait_for(lambda: self.title() != before and self.number(),
                                "a draw", timeout=3)
            except AssertionError:
                pass
        raise AssertionError(f"three draws left the title at {before!r}")

    def maximise_from_the_title_bar(self, title_y):
        """Double-clicks the title bar, which openbox takes as maximise, and returns once both
        have been handled: openbox moves the window on request after the double click, and the
        program draws from a key after whatever the double click brought it. A size taken from
        the manager shows by then, with no wait on the clock."""
        x, y, width, _ = self.desktop.geometry(self.window)
        self.desktop.click_at(x + width // 2, title_y, clicks=2)
        self.desktop.run("xdotool", "windowmove", "--relative", str(self.window), "0", "10")
        wait_for(lambda: self.desktop.geometry(self.window)[:2] != (x, y),
                 "openbox to move the window")
        self.draw(by_key=True)

    def press(self, key, ends=False):
        """Types a key into the window, which has the focus, through the server's own keyboard.
        Sent to the window alone, the key's release is lost when the window goes or loses the
        focus first (a key that ends the program, or opens a message box): the server then
        holds the key down for every window after. ends marks such a key; it is typed alike."""
        self.desktop.activate(self.window)
        self.desktop.run("xdotool", "key", key)

    def choose(self, item, sub_item=None):
        """Clicks a menu bar item, and an item of its drop-down."""
        height, items = Orvanel.menu_layout
        x, y, _, _ = self.desktop.geometry(self.window)
        self.desktop.click_at(x + items[item], y + height // 2)
        if sub_item:
            popup = wait_for(self._popup, f"the {item} drop-down")
            px, py, width, height = self.desktop.geometry(popup)
            rows = []  # of the last picture: the drop-down is on the screen before it is drawn

            def drawn():
                # Only the inside: the frame of the drop-down is drawn dark too.
                inside = self.desktop.screenshot().crop(px + 3, py + 3, width - 6, height - 6)
                rows[:] = inside.dark_runs(axis=1)
                return len(rows) == len(DISPLAY_MENU)

            try:
                wait_for(drawn, f"the {item} drop-down to be drawn")
            except AssertionError:
                raise AssertionError(
                    f"drop-down has {len(rows)} items, not {len(DISPLAY_MENU)}") from None
            top, bottom = rows[DISPLAY_MENU.index(sub_item)]
            self.desktop.click_at(px + width // 2, py + 3 + (top + bottom) // 2)
            wait_for(lambda: not self._popup(), f"the {item} drop-down to close")

    def windows(self, title=None):
        """The program's windows on the screen, those with this title if one is given."""
        found = self.desktop.windows("--pid", str(self.process.pid))
        name = lambda w: self.desktop.run("xdotool", "getwindowname", str(w),
                                     check=False).removesuffix("\n")
        return [w for w in found if title is None or name(w) == title]

    def _popup(self):
        others = [w for w in self.windows() if w != self.window]
        return others[0] if others else None

    def saved_after(self, action, timeout=10.0):
        """Runs something that ends in a save, and returns what the save appended."""
        before = self.saved() or b""
        action()
        grown = lambda: (data := self.saved() or b"") and len(data) > len(before) \
            and data.endswith(b"\r\n\r\n") and data
        try:
            data = wait_for(grown, "the save", timeout)
        except AssertionError:
            raise AssertionError(f"no whole block was saved; the file holds {self.saved()!r}") \
                from None
        assert data.startswith(before), "the save changed what was in the file before"
        return data[len(before):]

    def wait_label(self, accept, what):
        """Waits until accept(background, foreground, count) holds for the label; returns it."""
        return wait_for(lambda: (image := self.label()) and accept(*scheme_of(image)) and image,
                        what)

    def wait_exit(self):
        try:
            return self.process.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program is still running") from None


def shot(image, name):
    """Keeps a screenshot for a person to look at."""
    image.save_png(SHOTS / f"{name}.png")
    return image


def assert_unchanged(before, after, name):
    """Fails, keeping both pictures, when the label looks different."""
    if before.rgb != after.rgb:
        shot(before, f"{name}-before")
        shot(after, f"{name}-after")
        raise AssertionError(f"the label changed: see {name}-before.png and {name}-after.png")


# --- Scenarios -------------------------------------------------------------------------------

class WindowTest(unittest.TestCase):

    def test_opening_window_and_first_click(self):
        with Orvanel() as app:
            self.assertEqual(app.title(), OPENING_TITLE)
            x, y, width, height = app.desktop.geometry(app.window)
            self.assertEqual((width, height), (667, 412))
            label = app.wait_label(lambda back, text, count: text, "the opening passage")
            shot(label, "opening")
            background, text, count = scheme_of(label)
            self.assertEqual((background, text), (BLACK, WHITE))
            self.assertGreater(count, MIN_TEXT_PIXELS)

            app.click_label()
            number = wait_for(app.number, "a numbered title")
            self.assertIn(number, range(1, 323))

            app.maximise_from_the_title_bar(y - 10)
            self.assertEqual(app.desktop.geometry(app.window)[2:], (667, 412))

    def test_switching_to_another_program_leaves_it_running(self):
        with Orvanel() as app:
            other = app.desktop.start("xmessage", "-title", "Another program", "Another program")
            try:
                window = wait_for(lambda: app.desktop.windows("--name", "^Another program$"),
                                  "the other program's window")[0]
                app.desktop.activate(window)
                wait_for(lambda: app.desktop.active_window() == window, "the switch")
                # The program hears of the switch before the click that brings it back, and
                # the click's draw shows it handled both. Qt makes the loss of the focus a
                # deactivation only on a timer of its own, which the click stops: the screen
                # reader's test waits until it sees the window inactive.
                app.desktop.activate(app.window)
                app.click_label()
                wait_for(app.number, "a draw after switching back")
                self.assertTrue(app.running(), "the program ended when another one came forward")
            finally:
                stop(other)


class DoubleClickTest(unittest.TestCase):

    program = Orvanel  # the Windows build's test runs this with its own

    def test_double_click_draws_twice(self):
        with self.program() as app:
            app.click_label(clicks=2)
            wait_for(app.number, "a draw")
            # After two draws Previous brings back the first; after one it would be blank.
            saved = app.saved_after(lambda: (app.press("BackSpace"), app.press("s")))
            self.assertNotEqual(saved, EMPTY_BLOCK)
            self.assertIn(saved, [block(caption) for caption in PASSAGES.values()]
                          + [block(caption_of(321))])


class KeyboardTest(unittest.TestCase):

    DRAW_KEYS = ("Tab", "shift+Tab", "Return", "KP_Enter", "space", "shift+space",
                 "b", "shift+b", "ctrl+b", "n", "ctrl+n", "v", "shift+v")
    IDLE_KEYS = ("x", "shift+x", "0", "1", "9", "KP_5", "Left", "Right", "Up", "Down",
                 "F1", "Home", "Delete", "c", "a", "m")

    def test_each_draw_key_draws(self):
        for key in self.DRAW_KEYS:
            with self.subTest(key=key), Orvanel() as app:
                app.press(key)
                number = wait_for(app.number, f"a draw from {key}")
                self.assertIn(number, range(1, 323))

    def test_other_keys_do_nothing(self):
        with Orvanel() as app:
            before = app.wait_label(lambda back, text, count: text, "the opening passage")

            def idle_keys_then_save():
                for key in self.IDLE_KEYS:
                    app.press(key)
                app.press("s")  # handled after the others: its save shows they are done

            self.assertEqual(app.saved_after(idle_keys_then_save), block(PASSAGES[123]))
            self.assertTrue(app.running())
            self.assertEqual(app.title(), OPENING_TITLE)
            assert_unchanged(before, app.label(), "idle-keys")


class MenuKeysTest(unittest.TestCase):
    """The keyboard around the menus, as on Windows: a key pressed while a menu is open is the
    menu's; F10 opens the menu bar; Shift does not stop an access key."""

    program = Orvanel  # the Windows build's test runs this with its own
    drop_down_keys = ("s", "n", "space", "z")  # each a command behind the drop-down
    closing_key = "Escape"  # closes the drop-down, after the keys before it were handled

    def keys(self, app, *keys):
        app.desktop.run("xdotool", "key", *keys)  # to whatever has the focus, a menu too

    def assert_nothing_ran(self, app):
        """The save after the menu is closed is the first thing that happened."""
        self.assertEqual(app.saved_after(lambda: app.press("s")), block(PASSAGES[123]))
        self.assertEqual(app.saved(), block(PASSAGES[123]))
        self.assertEqual(app.title(), OPENING_TITLE)

    def assert_drop_down_ran_nothing(self, app):
        """After the closing key: Escape may leave the menu bar active, so the window's commands
        come back only with a click."""
        self.assertEqual((app.title(), app.saved()), (OPENING_TITLE, None))
        app.draw()  # the window takes commands again
        self.assertIsNone(app.saved())

    def test_no_key_runs_a_command_behind_an_open_menu(self):
        with self.subTest(menu="Display drop-down"), self.program() as app:
            app.choose("Display")
            popup = wait_for(app._popup, "the Display drop-down")
            self.keys(app, *self.drop_down_keys, self.closing_key)
            # Closed by the last key: the ones before it were handled by then.
            wait_for(lambda: popup not in app.windows(), "the drop-down to close")
            self.assert_drop_down_ran_nothing(app)
        with self.subTest(menu="Alt alone"), self.program() as app:
            app.press("alt")
            self.keys(app, "n", "b", "c", "Escape")  # no access keys: after Alt, S would be Save
            self.assert_nothing_ran(app)

    def test_f10_opens_the_menu_bar(self):
        with self.program() as app:
            app.press("F10")
            self.keys(app, "Return")  # on the first item, Exit
            self.assertEqual(app.wait_exit(), 0)

    def test_access_keys_act_with_shift_held(self):
        with self.subTest(key="shift+alt+v"), self.program() as app:
            first = app.draw()
            app.press("shift+alt+v")  # Previous: nothing was shown before the first draw
            self.assertEqual(app.saved_after(lambda: app.press("s")), EMPTY_BLOCK)
            self.assertEqual(app.number(), first)
        with self.subTest(key="shift+alt+x"), self.program() as app:
            app.press("shift+alt+x", ends=True)
            self.assertEqual(app.wait_exit(), 0)


class SaveAppendsTest(unittest.TestCase):

    program = Orvanel  # the Windows build's test runs this with its own

    def test_saves_append_the_passage_named_in_the_title_and_beep(self):
        with self.program() as app:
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


class SaveTest(unittest.TestCase):

    def test_previous_brings_back_the_draw_before(self):
        drives = {
            "menu": (lambda app: app.choose("Previous"), lambda app: app.choose("Save")),
            "keys": (lambda app: app.press("BackSpace"), lambda app: app.press("s")),
        }
        for drive, (previous, save) in drives.items():
            with self.subTest(drive=drive), Orvanel() as app:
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
            with self.subTest(case=case), Orvanel() as app:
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
        with Orvanel() as app:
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


class SpinTest(unittest.TestCase):

    program = Orvanel  # the Windows build's test runs this with its own

    def test_spin_ends_on_the_draw_shown_with_one_beep_and_stays_responsive(self):
        drives = {"menu": lambda app: app.choose("SPIN"), "Z key": lambda app: app.press("z")}
        for drive, spin in drives.items():
            with self.subTest(drive=drive), self.program() as app:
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


class SchemeTest(unittest.TestCase):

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
        with Orvanel() as app:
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
                             block(PASSAGES[123]))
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


class ExitTest(unittest.TestCase):

    program = Orvanel  # the Windows build's test runs this with its own, and more ways out

    def ways_out(self):
        """Each way a person ends the program, by name."""
        def close_box(app):
            # openbox's default theme has the close button at the right end of the title bar.
            _, right, top, _ = frame_extents(app.window, app.desktop)
            x, y, width, _ = app.desktop.geometry(app.window)
            app.desktop.click_at(x + width + right - 11, y - top // 2)

        def alt_f4(app):
            app.desktop.activate(app.window)
            # To the window manager, not the window; the window may be gone before xdotool is.
            app.desktop.run("xdotool", "key", "alt+F4", check=False)

        return {
            "Exit": lambda app: app.choose("Exit"),
            "Esc": lambda app: app.press("Escape", ends=True),
            "close box": close_box,
            "Alt+F4": alt_f4,
        }

    def test_every_way_out_ends_with_status_0(self):
        for way, leave in self.ways_out().items():
            with self.subTest(way=way), self.program() as app:
                app.click_label()
                wait_for(app.number, "a draw")
                leave(app)
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(list(app.dir.iterdir()), [], "something was saved at the end")


# --- Running ---------------------------------------------------------------------------------

def interrupted(*_):
    raise KeyboardInterrupt  # unwinds every scenario's clean-up, as Ctrl+C does


def main():
    global BINARY, DESKTOP
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = str(Path(sys.argv[1]).resolve())
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        sys.exit(f"missing tools: {', '.join(missing)} (see the README's set-up)")
    signal.signal(signal.SIGTERM, interrupted)
    SHOTS.mkdir(parents=True, exist_ok=True)
    print(f"Screenshots: {SHOTS}", file=sys.stderr)
    DESKTOP = Desktop()
    try:
        result = unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2, exit=False).result
    finally:
        DESKTOP.close()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
