#!/usr/bin/python3
"""The tray as a desktop's tray host sees it: the item and its menu, the hidden main window of a
start at login brought forward from it, and quitting from it."""

import e2e_case
from tray_host import TRAY_SEPARATOR

TRAY_MENU = [
    ("Open Veyla", True),
    TRAY_SEPARATOR,
    ("Kestrow: off", False),
    ("Open Kestrow setup", True),
    ("Open Orvet", True),
    ("This computer may sleep", False),
    TRAY_SEPARATOR,
    ("Restart to update", False),
    ("Quit Veyla", True),
]

# Ways a user brings the main window forward from the tray, as fake tray host commands.
BRING_FORWARD = {
    "primary click on the icon": ["activate"],
    "menu entry Open Veyla": ["click", "Open Veyla"],
}


class TrayTest(e2e_case.ProgramTestCase):
    def test_item_and_menu(self):
        with self.veyla_with_tray_host("item-and-menu") as (veyla, host):
            self.assertEqual(TRAY_MENU, host.menu())
            properties = host.item_properties()
            self.assertEqual("tray", properties.get("Id"))
            self.assertEqual("Veyla", properties.get("ToolTip", [None, None, None])[2])
            self.assertTrue(properties.get("IconPixmap"), "the item has no icon")

    def test_start_in_background_shows_no_window_until_the_tray_brings_it(self):
        for way, command in BRING_FORWARD.items():
            with self.subTest(way), \
                    self.veyla_with_tray_host(way, "--background") as (veyla, host):
                veyla.expect_throughout(
                    "no window is shown after a start in the background",
                    lambda: (not veyla.shown_windows(), [str(w) for w in veyla.top_levels()]),
                    duration=3.0)

                host.command(*command)
                veyla.wait_for_look("the main window shows the start page",
                                    lambda look: look.is_start_page)

    def test_the_icon_comes_back_after_the_panel_restarts(self):
        with self.veyla_with_tray_host("panel-restart") as (veyla, host):
            # The last kinds of watcher refuse the first registration: one owns its name before
            # it exports its object, the other fails the call.
            for options in ([], ["--export-after", "300"], ["--refuse", "1"]):
                with self.subTest(options=options):
                    host.restart(*options)
                    host.wait_for_item_of(veyla)
                    self.assertEqual(TRAY_MENU, host.menu())

    def test_quit_from_the_tray_menu_ends_the_program(self):
        with self.veyla_with_tray_host("quit") as (veyla, host):
            host.command("click", "Quit Veyla")
            veyla.wait_for_end("the program ends after Quit Veyla")


if __name__ == "__main__":
    e2e_case.main()
