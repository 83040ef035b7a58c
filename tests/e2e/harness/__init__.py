"""The end-to-end tests' harness: private X sessions, the program driven on them as a person
drives it, and what the tests see, hear and read back. Each test is given the program and the
desktop it works on; nothing here is set from outside."""

from .desktop import (TOOLS, Desktop, SizeWatch, die_with_test, own_world,  # noqa: F401
                      stop, wait_for)
from .program import (BLACK, COLOURS, DISPLAY_MENU, DRAWN_TITLE, EMPTY_BLOCK,  # noqa: F401
                      FALLBACK_CAPTION, MENU_BAR, MIN_TEXT_PIXELS, OPENING_TITLE, PALETTE,
                      PASSAGES, SAVED_FILE, SOURCE_DIR, WAYS_OUT, WHITE, WINDOW_SIZE, Orvanel,
                      alt_f4, block, caption_of, close_button, delete_window)
from .running import ProgramTest, command_line, interrupted, run_tests  # noqa: F401
from .screen import (SHOTS, Bells, Image, assert_unchanged, scheme_of,  # noqa: F401
                     screenshot_of, shot)
