#!/usr/bin/python3
"""`cmake --install` of the program component, as a distribution package stages it: the program
folder with its mark, and the launcher (desktop entry and icon) under share/.

    program_install_test.py --build BUILD --repo REPO [unittest arguments]"""

import argparse
import os
import stat
import subprocess
import sys
import tempfile
import unittest

IDENTIFIER = "com.tolvarenworks.veyla"
# A prefix with a blank: the entry's Exec line must quote it.
PREFIX = "/opt/Tolvaren Veyla"

_options = None


class ProgramInstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stage = tempfile.TemporaryDirectory(prefix="veyla-install-")
        cls.addClassCleanup(stage.cleanup)
        cls.stage = stage.name
        cls.root = os.path.join(stage.name, PREFIX.lstrip("/"))
        done = subprocess.run(
            ["cmake", "--install", _options.build, "--component", "program", "--prefix", PREFIX],
            env={**os.environ, "DESTDIR": stage.name}, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(f"cmake --install failed with {done.returncode}:\n"
                                 f"{done.stdout}{done.stderr}")
        cls.entry = os.path.join(cls.root, "share", "applications", f"{IDENTIFIER}.desktop")
        cls.icon = os.path.join(cls.root, "share", "icons", "hicolor", "256x256", "apps",
                                f"{IDENTIFIER}.png")

    def test_the_entry_is_valid_and_starts_the_installed_program(self):
        validated = subprocess.run(["desktop-file-validate", self.entry], capture_output=True,
                                   text=True)
        self.assertEqual((0, ""), (validated.returncode, validated.stdout + validated.stderr))
        with open(self.entry, encoding="utf-8") as entry:
            lines = entry.read().splitlines()
        # The installed path, without the staging folder.
        self.assertIn(f'Exec="{PREFIX}/veyla/veyla" %u', lines)
        self.assertIn(f"Icon={IDENTIFIER}", lines)
        self.assertIn("MimeType=x-scheme-handler/tolvarenveyla;", lines)

    def test_the_icon_is_the_programs_own_in_the_icon_theme(self):
        with open(self.icon, "rb") as installed, \
                open(os.path.join(_options.repo, "config", "icons", "icon.png"), "rb") as own:
            self.assertEqual(own.read(), installed.read())

    def test_everyone_may_read_the_launcher(self):
        for path in (self.entry, self.icon):
            self.assertEqual(0o644, stat.S_IMODE(os.stat(path).st_mode), path)
        for folder in ("share/applications", "share/icons/hicolor/256x256/apps"):
            path = os.path.join(self.root, folder)
            self.assertEqual(0o755, stat.S_IMODE(os.stat(path).st_mode), path)

    def test_the_launcher_is_in_the_manifest_but_not_in_the_program_folders_mark(self):
        with open(os.path.join(_options.build, "install_manifest_program.txt"),
                  encoding="utf-8") as manifest:
            installed = manifest.read().splitlines()
        # As installed, without the staging folder.
        for path in (self.entry, self.icon):
            self.assertIn("/" + os.path.relpath(path, self.stage), installed)
        with open(os.path.join(self.root, "veyla", ".veyla-files"), encoding="utf-8") as mark:
            self.assertEqual("veyla program folder\nveyla\n", mark.read())


def main():
    global _options
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--repo", required=True)
    _options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
