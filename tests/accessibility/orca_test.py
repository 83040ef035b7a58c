#!/usr/bin/python3
"""The built program as a blind user hears it: through Debian's Orca itself.

The test makes the whole session such a user has, and nothing of it outlives the test: a
session bus of its own with its accessibility bus, the end-to-end test's Xvfb and openbox,
speech-dispatcher with its generic module, which writes every utterance to a file instead of
playing it (ALSA's null device stands in for a sound card), and Orca with the settings a fresh
user has, in a private HOME. Orca starts before the program and after it, and again after it
was stopped. The test presses the keys a user would, with xdotool, and reads back what Orca
said: the passage after each draw and each Previous, one passage at the end of SPIN and none
during it, the word for a save, the message of a failed one, the menu's names; the passage, which
has the focus, read once whenever the window comes back to the front or the menu bar lets go of
the keyboard; and the passage line by line, as it is on the screen, in Orca's flat review.

Usage: dbus-run-session -- /usr/bin/python3 orca_test.py PATH/TO/orvanel
"""

import json
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness as e2e  # noqa: E402  the private desktop, the program and the passage table
import atspi_test  # noqa: E402  the private accessibility bus, and the program on it
import pyatspi  # noqa: E402

OPENING_NUMBER = 123  # the passage the window opens with
SAVED = "Saved."


def spoken(text):
    """Text as the speech file has it: speech-dispatcher makes a no-break space a plain one, and
    the test takes every run of spaces as one."""
    return " ".join(text.split())


def news(number):
    """What Orca says for a draw of this number."""
    return spoken(f"{e2e.caption_of(number)} Number {number}.")


def caption(number):
    return spoken(e2e.caption_of(number))


def focused(number):
    """What Orca says as the passage of this draw takes the focus: the passage, and its role."""
    return spoken(f"{e2e.caption_of(number)} label.")


def is_passage(utterance):
    return any(utterance.startswith(spoken(text))
               for text in [*e2e.load_passages().values(), e2e.FALLBACK_CAPTION])


def passage_lines(pid):
    """The passage's lines as the program gives them to a screen reader."""
    app = e2e.wait_for(lambda: atspi_test.accessible_app(pid), "the program on the bus")
    text = atspi_test.find(app.getChildAtIndex(0), pyatspi.ROLE_LABEL).queryText()
    lines, offset = [], 0
    while offset < text.characterCount:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        assert start == offset < end, f"the line at {offset} is {start} to {end}"
        lines.append(line)
        offset = end
    return lines


class Speech:
    """speech-dispatcher for this session alone, writing what it is asked to say, one utterance
    a line, to a file the test reads."""

    def __init__(self, desktop):
        home, runtime = Path(desktop.env["HOME"]), Path(desktop.env["XDG_RUNTIME_DIR"])
        self.file = home / "spoken.txt"
        self.file.write_text("")
        config = home / "speech-dispatcher"
        (config / "modules").mkdir(parents=True)
        socket = runtime / "speechd.sock"
        (config / "speechd.conf").write_text(
            f'CommunicationMethod "unix_socket"\nSocketPath "{socket}"\nTimeout 0\n'
            f'LogDir "{home}"\nDefaultLanguage "en"\n'
            'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
            'AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n')
        # The module hands the text to the shell quoted; no delimiter splits a passage.
        (config / "modules" / "file.conf").write_text(
            f'GenericExecuteSynth "printf \\\'%s\\\\n\\\' \\\'$DATA\\\' >> {self.file}"\n'
            'GenericLanguage "en" "en" "utf-8"\nAddVoice "en" "MALE1" "en"\n'
            'GenericMaxChunkLength 100000\nGenericDelimiters "|"\n')
        desktop.env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"
        self.process = desktop.start("speech-dispatcher", "--run-single", "--timeout", "0",
                                     "--config-dir", str(config))
        desktop.processes.append(self.process)
        e2e.wait_for(socket.exists, "speech-dispatcher's socket")

    def said(self):
        """Every utterance so far, in order."""
        return [spoken(line) for line in self.file.read_text("utf-8").splitlines()
                if line.strip()]

    def wait(self, accept, what, since=0, timeout=30):
        """Waits until an utterance after the first `since` is accepted; returns its place."""
        def found():
            said = self.said()
            return next((i + 1 for i in range(since, len(said)) if accept(said[i])), None)
        try:
            return e2e.wait_for(found, what, timeout)
        except AssertionError:
            raise AssertionError(f"Orca did not say {what}; it said {self.said()[since:]}") \
                from None


# Orca's launcher kills every process named orca of this user on the machine (--replace), or
# else will not start beside one: a screen reader in use, or this test run from another
# checkout. This Orca is the test's alone: it ends no other, and keeps a name none would end.
ORCA_ALONE = """import runpy, sys
main = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")["main"]
main.__globals__.update(otherOrcas=lambda: [], setProcessName=lambda name: None)
sys.exit(main())
"""


class Orca:
    """Orca with a fresh user's settings, as its own process."""

    def __init__(self, desktop, speech):
        self.desktop, self.speech = desktop, speech
        self.prefs = Path(desktop.env["HOME"]) / "orca"
        self.prefs.mkdir(exist_ok=True)
        self.process = None

    def start(self):
        mark = len(self.speech.said())
        self.process = self.desktop.start("/usr/bin/python3", "-c", ORCA_ALONE,
                                          "--user-prefs", str(self.prefs),
                                          "--debug-file", str(self.prefs / "debug.out"))
        self.speech.wait(lambda u: u == "Screen reader on.", "that it is on", mark)

    def stop(self):
        e2e.stop(self.process)
        # The desktop turns the flag off when the user turns the screen reader off; Orca,
        # ended, leaves it as it was.
        subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
             "org.a11y.Status", "ScreenReaderEnabled", "<false>"],
            env=self.desktop.env, check=True, capture_output=True, timeout=20)


class OrcaTest(e2e.ProgramTest):

    speech = None  # the run's speech-dispatcher, given to each test as the desktop is

    def setUp(self):
        self.orca = Orca(self.desktop, self.speech)
        self.addCleanup(lambda: self.orca.process and e2e.stop(self.orca.process))

    def program(self):
        app = self.launch().__enter__()
        self.addCleanup(app.__exit__)
        return app

    def program_read(self):
        """The program, once Orca has read its opening passage, the focus: the window is at the
        front, and ready for keys. self.opened is where Orca's words about it start."""
        self.opened = self.mark()
        app = self.program()
        self.speech.wait(lambda u: u == focused(OPENING_NUMBER), "the opening passage",
                         self.opened)
        return app

    def assert_read_once(self, number, since, until, after_window=False):
        """Between the two places, Orca read the passage of this number once, as the focus, and
        no other; after the window's name, when the window came to the front."""
        said = self.speech.said()[since:until]
        self.assertEqual([u for u in said if is_passage(u)], [focused(number)], said)
        if after_window:
            self.assertTrue([u for u in said[:said.index(focused(number))]
                             if u.endswith(" frame.")], said)

    def menu_bar_keys(self, *steps):
        """F10 and the keys after it, each once Orca has read what the key before it reached:
        steps is (key, what Orca then says) pairs."""
        for key, item in (("F10", "Exit."), *steps):
            mark = self.mark()
            self.desktop.run("xdotool", "key", key)
            self.speech.wait(lambda u: u == item, f"{item} after {key}", mark)

    def mark(self):
        return len(self.speech.said())

    def press_and_hear(self, app, key, accept, what):
        mark = self.mark()
        app.press(key)
        return self.speech.wait(accept, what, mark)

    def draw_and_hear(self, app):
        """N, and the passage it drew with the number the title shows. A draw may repeat the
        number before it, so the title need not change: the passage heard is the barrier."""
        mark = self.mark()
        app.press("n")
        place = self.speech.wait(is_passage, "the draw's passage", mark)
        number = e2e.wait_for(app.number, "the title's number")
        self.assertEqual(self.speech.said()[place - 1], news(number))
        return number

    def test_orca_first_hears_every_passage_once_and_the_save(self):
        self.orca.start()
        app = self.program_read()

        first = self.draw_and_hear(app)
        self.press_and_hear(app, "BackSpace", lambda u: u == "Blank.",
                            "that Previous before a second draw leaves the label blank")
        self.draw_and_hear(app)
        self.press_and_hear(app, "BackSpace", lambda u: u == caption(first),
                            "the passage before, after Previous")
        self.press_and_hear(app, "s", lambda u: u == SAVED, "that the save was done")

        # SPIN: the last passage once at its end, and none while it runs; the save after it is
        # the barrier that shows nothing more was coming.
        rung = self.desktop.bells()
        mark = self.mark()
        app.press("z")
        e2e.wait_for(lambda: self.desktop.bells() == rung + 1, "the end of SPIN", timeout=60)
        last = e2e.wait_for(app.number, "the title's number")
        self.speech.wait(lambda u: u == news(last), "SPIN's last passage", mark)
        end = self.press_and_hear(app, "s", lambda u: u == SAVED, "the save after SPIN")
        passages = [u for u in self.speech.said()[mark:end] if is_passage(u)]
        self.assertEqual(passages, [news(last)])

    def test_orca_started_after_the_program_and_again_finds_it(self):
        app = self.program()
        shown = OPENING_NUMBER
        for start in ("after the program", "again, after it was stopped"):
            with self.subTest(orca=start):
                mark = self.mark()
                self.orca.start()
                self.speech.wait(lambda u: u == focused(shown), "the passage shown", mark)
                end = self.press_and_hear(app, "s", lambda u: u == SAVED, "the save")
                self.assert_read_once(shown, mark, end, after_window=True)
                shown = self.draw_and_hear(app)
                self.orca.stop()

    def test_passage_is_read_once_as_the_window_comes_back(self):
        self.orca.start()
        app = self.program_read()
        end = self.press_and_hear(app, "s", lambda u: u == SAVED, "the save after the start")
        self.assert_read_once(OPENING_NUMBER, self.opened, end, after_window=True)

        with self.subTest(back="from the menu bar"):
            mark = self.mark()
            self.menu_bar_keys(("Escape", focused(OPENING_NUMBER)))
            end = self.press_and_hear(app, "s", lambda u: u == SAVED, "the save after it")
            self.assert_read_once(OPENING_NUMBER, mark, end)

        # A command from the menu bar: its news waits until the menu bar lets go of the keyboard,
        # and a passage it shows is read as the focus, once.
        with self.subTest(back="from Save on the menu bar"):
            mark = self.mark()
            self.menu_bar_keys(("Right", "Previous."), ("Right", "Save."))
            self.desktop.run("xdotool", "key", "Return")
            end = self.speech.wait(lambda u: u == SAVED, "the save from the menu bar", mark)
            self.assert_read_once(OPENING_NUMBER, mark, end)
        with self.subTest(back="from Previous on the menu bar"):
            first = self.draw_and_hear(app)
            self.draw_and_hear(app)
            mark = self.mark()
            self.menu_bar_keys(("Right", "Previous."))
            self.desktop.run("xdotool", "key", "Return")
            self.speech.wait(lambda u: u == focused(first), "the passage before", mark)
            end = self.press_and_hear(app, "s", lambda u: u == SAVED, "the save after it")
            self.assert_read_once(first, mark, end)

    def test_flat_review_and_where_am_i_read_the_passage(self):
        self.orca.start()
        app = self.program_read()
        lines = passage_lines(app.process.pid)
        self.assertGreaterEqual(len(lines), 2)
        self.assertEqual(spoken("".join(lines)), caption(OPENING_NUMBER))
        # Flat review starts at the focus, the passage's first line, and goes down it line by
        # line as it is on the screen: the current line, then the next one and the next.
        for key, line in zip(["KP_Up"] + ["KP_Page_Up"] * (len(lines) - 1), lines):
            self.press_and_hear(app, key, lambda u: u == spoken(line), f"the line {line!r}")
        # Where am I: the passage, the focus, with its role.
        self.press_and_hear(app, "KP_Enter", lambda u: u == focused(OPENING_NUMBER),
                            "the passage, where the focus is")

    def test_failed_save_reads_its_message(self):
        self.orca.start()
        app = self.program_read()
        (app.dir / e2e.SAVED_FILE).mkdir()
        mark = self.mark()
        app.press("s")
        end = self.speech.wait(lambda u: u == "OK push button.", "the message box's button", mark)
        said = " ".join(self.speech.said()[mark:end])
        self.assertRegex(said, r"alert Orvanel\. Cannot write file .*Zaruvurid2\.txt: "
                               r"Is a directory\. OK push button\.$")
        box = e2e.wait_for(lambda: app.windows("Orvanel"), "the message box")[0]
        self.desktop.activate(box)
        mark = self.mark()
        self.desktop.run("xdotool", "key", "Return")
        e2e.wait_for(lambda: box not in app.windows(), "the message box to close")
        self.assertNotIn(SAVED, self.speech.said())
        # The window again, and its passage, once: the save that works now is the barrier.
        self.speech.wait(lambda u: u == focused(OPENING_NUMBER), "the passage again", mark)
        (app.dir / e2e.SAVED_FILE).rmdir()
        end = self.press_and_hear(app, "s", lambda u: u == SAVED, "the save after it")
        self.assert_read_once(OPENING_NUMBER, mark, end, after_window=True)

    def test_menus_read_their_names_and_access_keys(self):
        # A user who has Orca speak access keys ("speak object mnemonics"); the others' Orca
        # starts with a fresh user's settings again.
        settings = self.orca.prefs / "user-settings.conf"
        speaking = {"profile": ["Default", "default"], "enableMnemonicSpeaking": True}
        settings.write_text(json.dumps({"general": speaking, "profiles": {"default": speaking},
                                        "pronunciations": {}, "keybindings": {}}))
        self.addCleanup(settings.unlink)
        self.orca.start()
        self.program_read()
        # F10 to the window at the front (Alt alone has a test of its own).
        mark = self.mark()
        self.desktop.run("xdotool", "key", "F10")
        self.speech.wait(lambda u: u == "Exit.", "the first item", mark)
        for item in e2e.MENU_BAR[1:]:
            step = self.mark()
            self.desktop.run("xdotool", "key", "Right")
            self.speech.wait(lambda u: u.startswith(item), f"the item {item}", step)
        # Leaving the menu bar gives the passage the keyboard back, which closes what the bar
        # said.
        self.desktop.run("xdotool", "key", "Escape")
        end = self.speech.wait(lambda u: u == focused(OPENING_NUMBER), "the passage again", mark)
        heard = [u for u in self.speech.said()[mark:end - 1] if u not in ("F10", "escape")]
        # Each access letter after its item, as Orca reads GTK's; the drop-down as a menu.
        self.assertEqual(heard, ["Exit.", "X", "Previous.", "V", "Save.", "S",
                                 "Display popup menu.", "SPIN."])

    def test_alt_alone_opens_the_menu_bar_and_esc_or_a_second_alt_leaves_it(self):
        self.orca.start()
        app = self.program_read()
        # Qt holds each key until Orca has seen it, then delivers it again; a few tries, so that
        # one Orca answered before Alt was let go does not hide a loss. Out of the bar, Space is
        # the window's and draws: left in it, Space would run its first item, Exit.
        shown = OPENING_NUMBER
        for attempt, way_out in enumerate(("Escape", "alt") * 2):
            with self.subTest(attempt=attempt, way_out=way_out):
                mark = self.mark()
                self.desktop.run("xdotool", "key", "alt")
                self.speech.wait(lambda u: u == "Exit.", "the first item after Alt alone", mark)
                self.desktop.run("xdotool", "key", way_out)
                # The passage, which has the keyboard again: the one Space drew after the first.
                self.speech.wait(lambda u: u == focused(shown), "the passage again", mark)
                self.press_and_hear(app, "space", is_passage, "the passage Space drew")
                self.assertTrue(app.running(), f"Space after {way_out} ended the program")
                shown = e2e.wait_for(app.number, "the title's number")


def main():
    (binary,), options = e2e.command_line(__doc__)
    with e2e.Desktop(session_bus=os.environ["DBUS_SESSION_BUS_ADDRESS"]) as desktop:
        # Orca's own settings, in the private HOME, and none from a desktop's settings store.
        desktop.env["GSETTINGS_BACKEND"] = "memory"
        atspi_test.accessibility_bus(desktop.env["XDG_RUNTIME_DIR"])
        status = e2e.run_tests(options, str(Path(binary).resolve()), desktop,
                               speech=Speech(desktop))
    sys.exit(status)


if __name__ == "__main__":
    main()
