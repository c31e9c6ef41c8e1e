"""The frame of every whole-program test program:

    TEST.py --program BUILD/src/veyla --repo REPO --artifacts FOLDER [--build BUILD]
            [--stand-in-engine PROGRAM] [unittest arguments]

Each case runs the real program on a private desktop of its own; screenshots and logs stay in
FOLDER/<case>/ for a look after a failure."""

import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import unittest

import waiting
from tray_host import TrayHost
from veyla_process import Veyla
from virtual_desktop import VirtualDesktop

_options = None


class ProgramTestCase(unittest.TestCase):
    @contextlib.contextmanager
    def desktop(self, case, **environment):
        """A fresh private desktop for one case; `case` names its artifacts folder, `environment`
        adds variables for the programs on it."""
        folder = artifacts_path(re.sub(r"[^A-Za-z0-9_.-]+", "-", case))
        with VirtualDesktop(_options.repo, folder, environment) as desktop:
            yield desktop

    @contextlib.contextmanager
    def veyla(self, desktop, *arguments, program=None, log_name="veyla"):
        """The program (by default the one under test, else `program`) started on `desktop`; a
        failed check inside adds a screenshot and the program's log to its message. At the end
        the program must still run, and end cleanly."""
        veyla = Veyla(desktop, program or _options.program, arguments, log_name)
        try:
            yield veyla
            veyla.end_cleanly()
        except waiting.Unmet:
            raise  # carries its evidence already
        except AssertionError as failure:
            raise AssertionError(f"{failure}\n{veyla.evidence()}") from None
        finally:
            veyla.close()

    @contextlib.contextmanager
    def veyla_with_tray_host(self, case, *arguments):
        """The program on a fresh desktop with a tray host, once its tray is registered."""
        with self.desktop(case) as desktop:
            host = TrayHost(desktop)
            with self.veyla(desktop, *arguments) as veyla:
                host.wait_for_item_of(veyla)
                yield veyla, host

    def run_to_end(self, desktop, argv, log_name, timeout=waiting.TIMEOUT):
        """Runs a command on the desktop and returns its exit code."""
        process = desktop.spawn(argv, log_name)
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise waiting.Unmet(f"{' '.join(argv)} did not end within {timeout:.0f} s; its log: "
                                f"{desktop.log_path(log_name)}") from None

    @property
    def program(self):
        return _options.program


def artifacts_path(*parts):
    return os.path.join(_options.artifacts, *parts)


def repo_path(*parts):
    return os.path.join(_options.repo, *parts)


def build_path():
    """The build folder of the program under test, for tests that link its libraries."""
    if not _options.build:
        raise RuntimeError("this test needs --build, the build folder of the program under test")
    return _options.build


def stand_in_engine_path():
    """The stand-in engine program (tests/support/fake_engine_main.cpp), for tests that ship it."""
    if not _options.stand_in_engine:
        raise RuntimeError("this test needs --stand-in-engine, the stand-in engine program")
    return _options.stand_in_engine


def main():
    global _options
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--repo", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--build")
    parser.add_argument("--stand-in-engine")
    _options, rest = parser.parse_known_args()
    shutil.rmtree(_options.artifacts, ignore_errors=True)
    os.makedirs(_options.artifacts)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
