"""Running a file of tests: its command line, and the program and desktop each test is given."""

import shutil
import signal
import sys
import unittest

from .program import MenuLayout, Orvanel
from .screen import SHOTS


class ProgramTest(unittest.TestCase):
    """A test of the program on a desktop: run_tests gives each test the program's path as
    binary, the run's X session as desktop (None where every test makes its own) and the run's
    menu bar layout as menu, which every window it launches shares unless given another."""

    binary = None
    desktop = None
    menu = None
    driver = Orvanel  # the Windows build's tests drive the program with their own

    def launch(self, *args, desktop=None, **options):
        """The program on the run's desktop, or on another; started by with."""
        options.setdefault("menu", self.menu)
        return self.driver(self.binary, desktop or self.desktop, *args, **options)


def interrupted(*_):
    raise KeyboardInterrupt  # unwinds every scenario's clean-up, as Ctrl+C does


def command_line(usage, count=1, tools=()):
    """The run's first count arguments and the unittest options after them. Ends the run with
    the usage, or with the tools it lacks; readies it to unwind on SIGTERM and for screenshots."""
    if len(sys.argv) < 1 + count:
        sys.exit(usage)
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        sys.exit(f"missing tools: {', '.join(missing)} (see the README's set-up)")
    signal.signal(signal.SIGTERM, interrupted)
    SHOTS.mkdir(parents=True, exist_ok=True)
    print(f"Screenshots: {SHOTS}", file=sys.stderr)
    return sys.argv[1:1 + count], sys.argv[1 + count:]


def tests_in(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from tests_in(test)
        else:
            yield test


class _Run(unittest.TestProgram):
    """unittest's own run of the __main__ module, with the parameters handed to each test."""

    def __init__(self, options, parameters):
        self.parameters = parameters
        super().__init__(module="__main__", argv=[sys.argv[0], *options], verbosity=2,
                         exit=False)

    def runTests(self):
        for test in tests_in(self.test):
            if isinstance(test, ProgramTest):
                vars(test).update(self.parameters)
        super().runTests()


def run_tests(options, binary, desktop=None, **parameters):
    """Runs the tests of the __main__ module; returns the exit status for the run. Every
    ProgramTest is given binary, desktop, one menu bar layout for the run (a new one unless menu
    is given) and any further parameters."""
    parameters.setdefault("menu", MenuLayout())
    result = _Run(options, dict(binary=binary, desktop=desktop, **parameters)).result
    return 0 if result.wasSuccessful() else 1
