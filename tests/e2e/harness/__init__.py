"""The end-to-end tests' harness: private X sessions, the program driven on them as a person
drives it, and what the tests see, hear and read back. Each test is given the program and the
desktop it works on; nothing here is set from outside."""

from .desktop import TOOLS, Desktop, SizeWatch, die_with_test, own_world, stop, wait_for
from .program import (BLACK, COLOURS, DISPLAY_MENU, DRAWN_TITLE, EMPTY_BLOCK, FALLBACK_CAPTION,
                      MENU_BAR, MIN_TEXT_PIXELS, OPENING_TITLE, PALETTE, SAVED_FILE, SOURCE_DIR,
                      WAYS_OUT, WHITE, WINDOW_SIZE, MenuLayout, Orvanel, alt_f4, block,
                      caption_of, close_button, delete_window, load_passages)
from .running import ProgramTest, command_line, interrupted, run_tests
from .screen import SHOTS, Bells, Image, assert_unchanged, scheme_of, screenshot_of, shot

# What the tests take from the harness.
__all__ = ["TOOLS", "Desktop", "SizeWatch", "die_with_test", "own_world", "stop", "wait_for",
           "BLACK", "COLOURS", "DISPLAY_MENU", "DRAWN_TITLE", "EMPTY_BLOCK", "FALLBACK_CAPTION",
           "MENU_BAR", "MIN_TEXT_PIXELS", "OPENING_TITLE", "PALETTE", "SAVED_FILE", "SOURCE_DIR",
           "WAYS_OUT", "WHITE", "WINDOW_SIZE", "MenuLayout", "Orvanel", "alt_f4", "block",
           "caption_of", "close_button", "delete_window", "load_passages", "ProgramTest",
           "command_line", "interrupted", "run_tests", "SHOTS", "Bells", "Image",
           "assert_unchanged", "scheme_of", "screenshot_of", "shot"]
