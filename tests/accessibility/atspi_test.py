#!/usr/bin/python3
"""The built program as a screen reader meets it on Linux, through AT-SPI.

The test makes the session a screen-reader user has: a session bus of its own, its
accessibility bus, and on that bus the screen-reader flag turned on before the program starts,
as Orca does when it starts. Nothing forces the toolkit's accessibility on: the program must
join the bus because a screen reader is there. The program runs under the end-to-end test's
private Xvfb and openbox, and the test reads it from the accessibility bus as Orca does: the
window named by its title, the label by the passage shown after each command, the menu items by
their names, and the items working when the screen reader presses them. The passage has the focus
and gives its lines as they are on the screen, and nothing in the tree that the screen reader
takes for shown is hidden from the eye.

Usage: dbus-run-session -- /usr/bin/python3 atspi_test.py PATH/TO/orvanel
Debian's own Python, which has Debian's pyatspi; dbus-run-session gives the test its session
bus, on which the accessibility bus starts on demand.
"""

import os
import sys
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness as e2e  # noqa: E402  the private desktop, the program and the passage table

OPENING_NUMBER = 123  # the passage the window opens with


def accessible_app(pid):
    """The program's application object on the accessibility bus, once it is there."""
    desktop = pyatspi.Registry.getDesktop(0)
    # Asked again each time: the list of applications is kept from the first answer, and is
    # brought up to date only by events that this test, running no main loop, may never read.
    desktop.clear_cache()
    for app in desktop:
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None


def find(root, role, name=None):
    """The first object under root with this role (and name), depth first."""
    for index in range(root.childCount):
        child = root.getChildAtIndex(index)
        if child is None:
            continue
        if child.getRole() == role and (name is None or child.name == name):
            return child
        if found := find(child, role, name):
            return found
    return None


def walk(root):
    """root and everything under it."""
    yield root
    for index in range(root.childCount):
        if (child := root.getChildAtIndex(index)) is not None:
            yield from walk(child)


def press(item):
    """What a screen reader does to run a menu item: its first action, the press."""
    assert Atspi.Action.get_n_actions(item) > 0, f"{item.name} has no action"
    Atspi.Action.do_action(item, 0)


def _call(session, name, path, interface, method, arguments=None):
    return session.call_sync(name, path, interface, method, arguments, None,
                             Gio.DBusCallFlags.NONE, -1, None).unpack()


def accessibility_bus(runtime_dir):
    """Starts the session's accessibility bus in the desktop's runtime folder. Made anywhere
    else, the bus would take the one path every session of the user shares, and a session
    running beside this one, or ending while it runs, would take this test's bus from it."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    _call(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "UpdateActivationEnvironment",
          GLib.Variant("(a{ss})", ({"XDG_RUNTIME_DIR": runtime_dir},)))
    # The bus starts now, with that environment, unless something started it already.
    address = _call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
    if f"path={runtime_dir}/" not in address:
        raise RuntimeError(f"the accessibility bus is not this session's own: {address}")
    return session


def screen_reader_session(runtime_dir):
    """The session's accessibility bus, with the screen-reader flag turned on there, as a
    screen reader does when it starts."""
    session = accessibility_bus(runtime_dir)

    def call(*args):
        return _call(session, *args)

    status = ("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties")
    call(*status, "Set", GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled",
                                                GLib.Variant("b", True))))
    if not call(*status, "Get", GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled")))[0]:
        raise RuntimeError("the accessibility bus did not follow the screen reader's flag")


class ScreenReaderTest(e2e.ProgramTest):

    def setUp(self):
        self.program = self.launch().__enter__()
        self.addCleanup(self.program.__exit__)
        self.app = e2e.wait_for(lambda: accessible_app(self.program.process.pid),
                                "the program on the accessibility bus")
        self.window = self.app.getChildAtIndex(0)
        self.label = find(self.window, pyatspi.ROLE_LABEL)
        self.assertIsNotNone(self.label)

    def heard(self):
        """The label's name as the screen reader reads it now, not from a cache."""
        self.label.clear_cache()
        return self.label.name

    def window_name(self):
        self.window.clear_cache()
        return self.window.name

    def test_reads_the_title_and_the_passage_after_each_command(self):
        self.assertEqual(self.window_name(), e2e.OPENING_TITLE)
        self.assertEqual(self.heard(), e2e.caption_of(OPENING_NUMBER))

        first = self.program.draw()
        self.assertEqual(self.heard(), e2e.caption_of(first))
        self.assertEqual(self.window_name(), self.program.title())
        second = self.program.draw()
        self.assertEqual(self.heard(), e2e.caption_of(second))

        press(find(self.window, pyatspi.ROLE_MENU_ITEM, "Previous"))
        e2e.wait_for(lambda: self.heard() == e2e.caption_of(first), "Previous to be read")

        title = self.program.title()
        press(find(self.window, pyatspi.ROLE_MENU_ITEM, "SPIN"))
        number = e2e.wait_for(lambda: self.program.title() != title and self.program.number(),
                              "SPIN's last draw")
        e2e.wait_for(lambda: self.heard() == e2e.caption_of(number), "SPIN's passage to be read")

    def test_spin_tells_of_its_thousand_captions_once(self):
        # What a screen reader that keeps the label's name is told: a change once each command's
        # caption is shown, one for all of SPIN's; and no change of its text on the way, as a
        # label that lays its text out for editing would send for every caption. The draw before
        # SPIN shows that the program sends them at all; the draw after it, and a call answered
        # after its change, are the barrier behind which no more come: the bus keeps the order
        # of what the program sends.
        changes, edits = [], []
        for kind, events in (("object:property-change:accessible-name", changes),
                             ("object:text-changed", edits)):
            listener = Atspi.EventListener.new(
                lambda event, events=events: events.append(event)
                if event.source.getRole() == pyatspi.ROLE_LABEL else None)
            listener.register(kind)
            self.addCleanup(listener.deregister, kind)

        def told():
            while GLib.MainContext.default().iteration(False):
                pass
            return len(changes)

        self.program.draw()
        e2e.wait_for(told, "the draw's name change")
        title = self.program.title()
        press(find(self.window, pyatspi.ROLE_MENU_ITEM, "SPIN"))
        e2e.wait_for(lambda: self.program.title() != title and self.program.number(),
                     "SPIN's last draw")
        last = self.program.draw()
        e2e.wait_for(lambda: told() >= 3, "the name change of the draw after SPIN")
        self.assertEqual(self.heard(), e2e.caption_of(last))
        self.assertEqual(told(), 3)
        self.assertEqual(edits, [])

    def test_passage_has_the_focus_and_its_lines_are_on_the_screen(self):
        e2e.wait_for(self.active, "the window to be active")
        self.label.clear_cache()
        states = self.label.getState()
        self.assertTrue(states.contains(pyatspi.STATE_FOCUSED))
        self.assertTrue(states.contains(pyatspi.STATE_FOCUSABLE))
        self.assertFalse(self.window.getState().contains(pyatspi.STATE_FOCUSED))

        # The lines, one after the other from the first, make the passage.
        text = self.label.queryText()
        lines, offset = [], 0
        while offset < text.characterCount:
            line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
            self.assertEqual(start, offset)
            lines.append((line, text.getRangeExtents(start, len(line.rstrip()) + start,
                                                     pyatspi.DESKTOP_COORDS)))
            offset = end
        self.assertEqual("".join(line for line, _ in lines), e2e.caption_of(OPENING_NUMBER))
        self.assertGreaterEqual(len(lines), 2)

        # Where the screen shows text, there is a line, and every line shows text. The label's
        # black is all there is around the white text, and a line's box holds its whole height.
        area = self.label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        image = self.program.desktop.screenshot().crop(area.x, area.y, area.width, area.height)
        inked = {y for y in range(image.height) for x in range(image.width)
                 if image.pixel(x, y) != e2e.BLACK}
        boxes = [range(y - area.y, y - area.y + height) for _, (_, y, _, height) in lines]
        self.assertEqual([y for y in sorted(inked) if not any(y in box for box in boxes)], [])
        self.assertEqual([line for (line, _), box in zip(lines, boxes) if not inked & set(box)],
                         [])

    def test_nothing_hidden_is_taken_for_shown(self):
        # Each object that says it is showing is visible, has a size, and lies in the window.
        e2e.wait_for(self.active, "the window to be active")
        frame = self.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        unseen = []
        for item in walk(self.window):
            if not item.getState().contains(pyatspi.STATE_SHOWING):
                continue
            box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            inside = (frame.x <= box.x and box.x + box.width <= frame.x + frame.width
                      and frame.y <= box.y and box.y + box.height <= frame.y + frame.height)
            if not (item.getState().contains(pyatspi.STATE_VISIBLE) and box.width > 0
                    and box.height > 0 and inside):
                unseen.append(f"{item.getRoleName()} {item.name!r} at {tuple(box)}")
        self.assertEqual(unseen, [])

    def active(self):
        """Whether the screen reader finds the window active now."""
        self.window.clear_cache()
        return self.window.getState().contains(pyatspi.STATE_ACTIVE)

    def test_another_program_taking_the_focus_ends_nothing(self):
        # Qt turns a loss of the focus into the window's deactivation on a timer of its own,
        # with nothing to see on the screen: the screen reader sees it, and the click after
        # it, which brings the window back, shows by its draw that the program went on.
        desktop = self.program.desktop
        e2e.wait_for(self.active, "the window to be active")
        other = desktop.start("xmessage", "-title", "Another program", "Another program")
        self.addCleanup(e2e.stop, other)
        window = e2e.wait_for(lambda: desktop.windows("--name", "^Another program$"),
                              "the other program's window")[0]
        desktop.activate(window)
        e2e.wait_for(lambda: not self.program.running() or not self.active(),
                     "the screen reader to see the window inactive")
        self.assertTrue(self.program.running(), "the program ended when another came forward")
        try:
            desktop.activate(self.program.window)
            self.program.draw()
        except AssertionError as error:
            how = "still runs" if self.program.running() else "has ended"
            raise AssertionError(f"no draw after the switch back; the program {how}: {error}")

    def test_menu_items_are_named_and_exit_ends_the_program(self):
        bar = find(self.window, pyatspi.ROLE_MENU_BAR)
        names = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
        self.assertEqual(names, list(e2e.MENU_BAR))
        # The item that opens the drop-down reads as a menu (Qt 6.4's nearest role), with it.
        display = find(bar, pyatspi.ROLE_POPUP_MENU, "Display")
        self.assertEqual(display.getIndexInParent(), e2e.MENU_BAR.index("Display"))
        self.assertEqual([find(display, pyatspi.ROLE_MENU_ITEM, name) is not None
                          for name in e2e.DISPLAY_MENU], [True] * len(e2e.DISPLAY_MENU))

        press(find(self.window, pyatspi.ROLE_MENU_ITEM, "Exit"))
        self.assertEqual(self.program.wait_exit(), 0)


def main():
    (binary,), options = e2e.command_line(__doc__)
    # The program on the bus dbus-run-session made, where the accessibility bus is found.
    with e2e.Desktop(session_bus=os.environ["DBUS_SESSION_BUS_ADDRESS"]) as desktop:
        screen_reader_session(desktop.env["XDG_RUNTIME_DIR"])
        status = e2e.run_tests(options, str(Path(binary).resolve()), desktop)
    sys.exit(status)


if __name__ == "__main__":
    main()
