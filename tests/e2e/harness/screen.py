"""What the tests see and hear of an X display: screenshots, and the bell."""

import collections
import ctypes
import os
import re
import struct
import subprocess
import tempfile
import zlib
from pathlib import Path

# Where screenshots are kept for a person to look at.
SHOTS = Path(os.environ.get("ORVANEL_E2E_SCREENSHOTS")
             or Path(tempfile.gettempdir()) / "orvanel-e2e-screenshots")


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


def screenshot_of(env):
    """The whole screen of the X display env names."""
    # -silent: import rings the bell as it grabs, which the program's own beeps must not meet
    ppm = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                         env=env, capture_output=True, timeout=20, check=True).stdout
    return Image.from_ppm(ppm)


def scheme_of(label):
    """(background, foreground, pixels of foreground): the two most common colours."""
    colours = label.colours()
    background = colours[0][0]
    foreground, count = colours[1] if len(colours) > 1 else (None, 0)
    return background, foreground, count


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
