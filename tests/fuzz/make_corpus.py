#!/usr/bin/env python3
"""Writes the seed inputs of corpus/, in the layout described at the top of fuzz_decoder.h.

Each seed is a short story a user could play: the fuzzer starts from these and mutates them.
Run it again after changing the layout: python3 tests/fuzz/make_corpus.py
"""

import pathlib
import struct

CLICK = b"\x00"


def seed(number):
    return struct.pack("<Q", number)


def key(code, shift=0):
    return b"\x01" + struct.pack("<HB", code, shift)


# The program's own keys, by their place in the target's table:
# Backspace Tab Enter Esc Space B C N S V Z
PREV, TAB, ENTER, ESC, SPACE, B, C, N, SAVE, V, SPIN = range(11)


def own(index, shift=0):
    return b"\x02" + bytes([index, shift])


def menu(menu_id):
    return b"\x03" + struct.pack("<b", menu_id)


def any_menu(menu_id):
    return b"\x04" + struct.pack("<i", menu_id)


def failing_save(after, path_length=0, reason_length=23, pattern=1):
    return b"\x05" + struct.pack("<HHBB", after, path_length, reason_length, pattern)


def plant(calls_from_now, pick, raw=0):
    return b"\x06" + struct.pack("<HB", calls_from_now, pick) + raw.to_bytes(3, "little")


def window_end(which):
    return b"\x07" + bytes([which])


EXIT, PREVIOUS, PRINT, DISPLAY, COLOR, BW, WB, MENU_SPIN = range(8)
LAST_CALL_OF_DRAW = 1999

SEEDS = {
    "draw_save_prev": seed(1) + CLICK + own(SAVE) + menu(PREVIOUS) + CLICK + menu(PREVIOUS)
    + own(SAVE),
    "schemes": seed(2) + menu(COLOR) + own(C) + CLICK + menu(BW) + own(C) + CLICK + menu(WB)
    + CLICK + menu(DISPLAY),
    "save_fails": seed(3) + CLICK + failing_save(0) + own(SAVE) + failing_save(40, 300, 60, 7)
    + own(SAVE) + failing_save(0xFFFF, 4096, 255, 3) + key(83, 7) + own(SAVE),
    "fallbacks": seed(4) + plant(LAST_CALL_OF_DRAW, 3) + CLICK + own(SAVE)
    + plant(LAST_CALL_OF_DRAW, 2) + own(SPACE) + plant(LAST_CALL_OF_DRAW, 1) + own(B)
    + own(SAVE),
    "colour_edges": seed(5) + plant(0, 1) + menu(COLOR) + plant(1, 0) + own(C, 2)
    + plant(LAST_CALL_OF_DRAW + 1, 4) + CLICK,
    "spin": seed(6) + menu(MENU_SPIN) + own(SAVE) + key(90, 1),
    "ends_and_restarts": seed(7) + CLICK + own(ESC) + CLICK + own(SAVE) + menu(EXIT)
    + own(SAVE) + window_end(0) + window_end(1) + window_end(2) + own(SAVE),
    "odd_ids_and_keys": seed(8) + any_menu(-(2**31)) + any_menu(2**31 - 1) + menu(-1)
    + menu(8) + key(0) + key(65535, 7) + key(83 + 32768) + key(27 + 256, 4),
}

if __name__ == "__main__":
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (corpus / name).write_bytes(data)
