"""The program under test: what it is built from, and a person's hands on it."""

import functools
import re
import shutil
import subprocess
import tempfile
import types
from pathlib import Path

from .desktop import PROMPTLY, stop, wait_for
from .screen import scheme_of

SOURCE_DIR = Path(__file__).resolve().parents[3]

OPENING_TITLE = " " * 29 + "Orvanel"
DRAWN_TITLE = re.compile("Orvanel  Quo\u2020e   #([0-9]+)")
FALLBACK_CAPTION = "Psalms 119:162 -> I rejoice at thy word, as one that findeth great spoil."
SAVED_FILE = "Zaruvurid2.txt"
EMPTY_BLOCK = b"\r\n\r\n\r\n"

MENU_BAR = ("Exit", "Previous", "Save", "Display", "SPIN")
DISPLAY_MENU = ("Color", "BlackWhite", "WhiteBlack")
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
MIN_TEXT_PIXELS = 200  # solid pixels of the bold caption; a few lines give thousands


def golden_size(twips_wide=10000, dpi=96):
    """The window as a person sees it, the window manager's frame included as far as the
    manager reports it: so many twips wide in whole pixels, and as high as the golden ratio
    makes that width."""
    width = round(twips_wide * dpi / 1440)
    return width, round(width * 2 / (1 + 5 ** 0.5))


WINDOW_SIZE = golden_size()  # 667 x 412


@functools.cache
def load_passages():
    """The passage table as the program has it: {number: caption}, read from the data file the
    build makes the program's table from, once and only when a test first asks for it."""
    lines = (SOURCE_DIR / "passages" / "passages.txt").read_text("utf-8").splitlines()
    table = dict(enumerate(lines, 1))
    assert sorted(table) == list(range(1, 321)) and all(table.values()), \
        "passage table does not hold entries 1..320"
    return types.MappingProxyType(table)  # one table for every test: none may change it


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
    return load_passages().get(number, FALLBACK_CAPTION)


def block(caption):
    """One saved passage as it lands in the file."""
    return b"\r\n" + caption.encode("cp1252") + b"\r\n\r\n"


class ProgramEnded(AssertionError):
    """The program ended while a test waited on it for something it will now never show."""


class MenuLayout:
    """The menu bar's height and the middle of each item, (height, {item: x}), as the first
    window that reads it finds them, kept for the windows after it. Windows drawn alike share
    one: a run hands one to all its tests, and a test that changes the fonts or the resolution
    gives its windows a fresh one."""

    def __init__(self):
        self.value = None


class Orvanel:
    """The program at path, on a desktop, in a fresh working directory, and what a person does
    with it. Its menu bar's layout is menu's, read on start-up if menu holds none yet; without a
    menu the window reads a layout of its own."""

    start_timeout = 10.0  # seconds from the start to the window on the screen
    read_menu = True  # whether the menu bar's layout is read when menu holds none

    def __init__(self, path, desktop, *args, menu=None):
        self.program = path
        self.desktop = desktop
        self.args = args  # the program's command line after its name
        self.menu = MenuLayout() if menu is None else menu

    @property
    def menu_layout(self):
        """(menu bar height, {item: x}), or None where it was never read."""
        return self.menu.value

    def __enter__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="orvanel-e2e-"))
        self.process = self.start()
        try:
            self.window = wait_for(lambda: self.windows(OPENING_TITLE), "the window",
                                   self.start_timeout)[0]
            if self.read_menu and self.menu.value is None:
                self.menu.value = self._read_menu_bar()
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
        try:
            return self.desktop.run("xdotool", "getwindowname",
                                    str(self.window)).removesuffix("\n")
        except AssertionError as error:
            unread = error
        self._assert_running("its title could be read")  # the window goes with the program
        raise unread

    def number(self):
        """The passage number in the title, or None before the first draw."""
        match = DRAWN_TITLE.fullmatch(self.title())
        return int(match[1]) if match else None

    def running(self):
        return self.process.poll() is None

    def _assert_running(self, what):
        """Fails at once, naming what never came, if the program has ended or is ending."""
        try:
            status = self.process.wait(0.5)
        except subprocess.TimeoutExpired:
            return
        raise ProgramEnded(f"the program ended, with status {status}, before {what}")

    def wait(self, condition, what, timeout=PROMPTLY):
        """wait_for on the program: it gives up at once when the program ends."""
        def met():
            if result := condition():
                return result
            if not self.running():
                self._assert_running(what)
            return None
        return wait_for(met, what, timeout)

    def window_image(self):
        return self.desktop.screenshot().crop(*self.desktop.geometry(self.window))

    def label(self):
        image = self.window_image()
        top = self.menu_layout[0]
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
                return self.wait(lambda: self.title() != before and self.number(),
                                 "a draw", timeout=3)
            except ProgramEnded:
                raise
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
        height, items = self.menu_layout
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

    def saved_after(self, action, timeout=PROMPTLY):
        """Runs something that ends in a save, and returns what the save appended."""
        before = self.saved() or b""
        action()
        grown = lambda: (data := self.saved() or b"") and len(data) > len(before) \
            and data.endswith(b"\r\n\r\n") and data
        try:
            data = self.wait(grown, "the save", timeout)
        except ProgramEnded:
            raise
        except AssertionError:
            raise AssertionError(f"no whole block was saved within {timeout:g} s; the file "
                                 f"holds {self.saved()!r}") from None
        assert data.startswith(before), "the save changed what was in the file before"
        return data[len(before):]

    def wait_label(self, accept, what):
        """Waits until accept(background, foreground, count) holds for the label; returns it."""
        return self.wait(lambda: (image := self.label()) and accept(*scheme_of(image)) and image,
                         what)

    def wait_exit(self):
        try:
            return self.process.wait(PROMPTLY)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program is still running") from None


# --- Ways out --------------------------------------------------------------------------------

def close_button(inset):
    """A click on the close button, inset pixels left of the frame's right edge, halfway down
    the title bar."""
    def click(app):
        _, right, top, _ = app.desktop.frame_extents(app.window)
        x, y, width, _ = app.desktop.geometry(app.window)
        app.desktop.click_at(x + width + right - inset, y - top // 2)
    return click


def alt_f4(app):
    app.desktop.activate(app.window)
    # To the window manager, not the window; the window may be gone before xdotool is.
    app.desktop.run("xdotool", "key", "alt+F4", check=False)


def delete_window(app):
    """The manager's close: WM_DELETE_WINDOW, as its close button and task bar send it."""
    app.desktop.run("wmctrl", "-i", "-c", str(app.window))


# Each way a person ends the program, by name.
WAYS_OUT = {
    "Exit": lambda app: app.choose("Exit"),
    "Esc": lambda app: app.press("Escape", ends=True),
    # openbox's default theme has the close button at the right end of the title bar.
    "close box": close_button(11),
    "Alt+F4": alt_f4,
}
