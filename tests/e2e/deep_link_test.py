#!/usr/bin/python3
"""Links of the program's scheme opened the way a desktop opens them (xdg-open) reach the running
program through the handler it registered; that handler is the program's launcher."""

import configparser
import os
import subprocess

import e2e_case

SCHEME_HANDLER = "x-scheme-handler/tolvarenveyla"
LAUNCHER = "com.tolvarenworks.veyla.desktop"


class DeepLinkTest(e2e_case.ProgramTestCase):
    def test_link_with_a_page_leaves_the_start_page(self):
        with self.veyla_with_tray_host("page-link") as (veyla, _):
            veyla.wait_for_look("the main window shows the start page",
                                lambda look: look.is_start_page)
            self.open_link(veyla, "tolvarenveyla://open?path=/app/calendar")
            veyla.wait_for_look("the main window leaves the start page for the link's page",
                                lambda look: not look.is_start_page)
            veyla.screenshot("link-page")

    def test_link_without_a_page_brings_the_hidden_main_window_forward(self):
        with self.veyla_with_tray_host("bare-link", "--background") as (veyla, _):
            self.open_link(veyla, "tolvarenveyla://open")
            veyla.wait_for_look("the main window shows the start page",
                                lambda look: look.is_start_page)

    def test_the_launcher_names_the_class_of_the_programs_windows(self):
        with self.desktop("launcher") as desktop:
            # The class holds whatever name the program was started by.
            started_as = desktop.path("home", "tolvaren-veyla")
            os.symlink(self.program, started_as)
            with self.veyla(desktop, program=started_as) as veyla:
                window, _ = veyla.wait_for_look("the main window shows the start page",
                                                lambda look: look.is_start_page)
                entry = configparser.RawConfigParser(interpolation=None)
                entry.optionxform = str  # keys are case-sensitive
                entry.read(desktop.path("home", ".local", "share", "applications", LAUNCHER),
                           encoding="utf-8")
                launcher = entry["Desktop Entry"]
                self.assertNotIn("NoDisplay", launcher, "the launcher is shown in menus")
                # A dock groups the windows under the launcher by this class.
                instance_and_class = veyla.wm_class(window)
                self.assertIsNotNone(instance_and_class, f"{window} carries no WM_CLASS")
                self.assertEqual(launcher["StartupWMClass"], instance_and_class[1])

    def open_link(self, veyla, link):
        handler = subprocess.run(["xdg-mime", "query", "default", SCHEME_HANDLER],
                                 env=veyla.desktop.env, capture_output=True, text=True)
        self.assertNotEqual("", handler.stdout.strip(),
                            f"no handler of {SCHEME_HANDLER} is registered: {handler.stderr}")
        self.assertEqual(0, self.run_to_end(veyla.desktop, ["xdg-open", link], "xdg-open"))


if __name__ == "__main__":
    e2e_case.main()
