#!/usr/bin/python3
"""A build folder of the program alone (VEYLA_LIBRARIES_FROM), linked with a full build's
libraries: it compiles only the identity and the program's own files, and another site, version
or updater key recompiles only the identity (with the start page, which carries the site) and
relinks.

    program_alone_test.py --build BUILD --repo REPO --folder FOLDER [unittest arguments]"""

import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import unittest

IDENTITY = "config/CMakeFiles/veyla_identity.dir/identity.cpp.o"
START_PAGE = "config/CMakeFiles/veyla_identity.dir/start_page_brotli.cpp.o"
LINKS = ["Linking CXX executable src/veyla", "Linking CXX executable src/veyla_install_launcher"]

_options = None


def run(argv):
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env={**os.environ, "NINJA_STATUS": "[%f/%t] "})
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed with {done.returncode}:\n"
                             f"{done.stdout}{done.stderr}")
    return done.stdout


def configure(**defines):
    run(["cmake", "-S", _options.repo, "-B", _options.folder, "-G", "Ninja",
         *(f"-D{name}={value}" for name, value in defines.items())])


def steps_to_build():
    """What building the program would do now, in ninja's words, sorted."""
    plan = run(["ninja", "-C", _options.folder, "-n", "veyla"])
    return sorted(re.findall(r"^\[\d+/\d+\] (.*)$", plan, re.MULTILINE))


def compiled(*objects):
    return [f"Building CXX object {name}" for name in objects]


class ProgramAloneTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(_options.folder, ignore_errors=True)
        configure(VEYLA_LIBRARIES_FROM=_options.build, VEYLA_VERSION="1.0.0")
        cls.first_build = steps_to_build()
        run(["cmake", "--build", _options.folder, "--target", "veyla"])

    def test_only_the_identity_and_the_programs_own_files_compile(self):
        self.assertEqual(
            sorted(compiled(IDENTITY, START_PAGE, "src/CMakeFiles/veyla.dir/main/main.cpp.o",
                            "src/CMakeFiles/veyla_install_launcher.dir/main/"
                            "install_launcher.cpp.o")),
            [step for step in self.first_build if step.startswith("Building CXX object ")])

    def test_another_identity_recompiles_only_the_identity_and_relinks(self):
        other_key = base64.b64encode(b"untrusted comment: another key\nRWQ\n").decode()
        for name, value, steps in [
            ("VEYLA_VERSION", "9.0.0", compiled(IDENTITY) + LINKS),
            ("VEYLA_UPDATER_PUBKEY", other_key, compiled(IDENTITY) + LINKS),
            ("VEYLA_SITE_HOST", "localhost:8443",
             compiled(IDENTITY, START_PAGE) + LINKS +
             ["Compressing the start page", "Embedding start_page_brotli"]),
        ]:
            with self.subTest(name):
                configure(**{name: value})
                planned = steps_to_build()
                run(["cmake", "--build", _options.folder, "--target", "veyla"])
                self.assertEqual(sorted(steps), planned)


def main():
    global _options
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--repo", required=True)
    parser.add_argument("--folder", required=True)
    _options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
