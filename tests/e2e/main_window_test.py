#!/usr/bin/python3
"""A plain start: the main window shows the start page under its menu bar, and the start page
turns to its offline notice (the site cannot be reached from the test machines). The menu bar's
File menu ends the program, and so does the end of the session while the menu is open."""

import e2e_case


class MainWindowTest(e2e_case.ProgramTestCase):
    def test_start_page_turns_offline_under_the_menu_bar(self):
        with self.desktop("start-page") as desktop, self.veyla(desktop) as veyla:
            window, look = veyla.wait_for_look("the main window shows the start page",
                                               lambda look: look.is_start_page)
            veyla.screenshot("start-page")
            self.assertEqual("Veyla", window.title)

            window, look = veyla.wait_for_look("the start page shows its offline notice",
                                               lambda look: look.shows_offline_notice)
            veyla.screenshot("offline-notice")
            self.assertTrue(15 <= look.menu_bar_height <= 60 and look.menu_bar_has_text,
                            f"no menu bar above the page: {look}")
            self.assertEqual([window], veyla.shown_windows())

    def test_file_menu_opens_from_the_menu_bar_and_the_program_ends_cleanly_with_it(self):
        for case, end in ENDINGS_WITH_THE_FILE_MENU_OPEN.items():
            with self.subTest(case), self.desktop(case) as desktop, \
                    self.veyla(desktop) as veyla:
                window, look = veyla.wait_for_look("the main window shows the start page",
                                                   lambda look: look.is_start_page)
                self.assertEqual([], [w for w in veyla.top_levels() if w.popup])

                veyla.click(window.x + 20, window.y + max(look.menu_bar_height, 1) // 2)
                menu = veyla.wait_for("a menu opens on a click on the menu bar's first title",
                                      lambda: open_menu(veyla))
                veyla.screenshot("file-menu")
                end(veyla, menu)


def open_menu(veyla):
    menus = [window for window in veyla.top_levels() if window.popup]
    return bool(menus), menus[0] if menus else "no menu open"


def choose_quit(veyla, file_menu):
    # "Quit Veyla" is the File menu's last entry.
    veyla.click(file_menu.x + 40, file_menu.y + file_menu.height - 12)
    veyla.wait_for_end("the program ends after File > Quit Veyla")


ENDINGS_WITH_THE_FILE_MENU_OPEN = {
    "Quit Veyla chosen from it": choose_quit,
    "the session ending meanwhile": lambda veyla, file_menu: None,  # the SIGTERM at the end
}


if __name__ == "__main__":
    e2e_case.main()
