#!/usr/bin/python3
"""A plain start: the main window shows the start page under its menu bar, and the start page
turns to its offline notice (the site cannot be reached from the test machines). The menu bar's
File menu ends the program, and so does the end of the session while the menu is open. A web
process that dies is replaced and the page comes back."""

import os
import signal

import e2e_case
import processes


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

    def test_the_page_comes_back_when_its_web_process_is_killed(self):
        with self.desktop("web-process-killed") as desktop, self.veyla(desktop) as veyla:
            veyla.wait_for_look("the start page shows its offline notice",
                                lambda look: look.shows_offline_notice)
            killed = []
            # The second kill comes right after the first reload: that one waits a second. Each
            # kill waits for the page: WebKit itself aborts the program when a web process dies
            # before it has told its launcher its process id.
            for delay in ["", " in 1000 ms"]:
                web_process = veyla.wait_for("a web process shows the page",
                                             lambda: new_web_process(veyla, killed))
                veyla.wait_for_look("the start page shows", lambda look: look.is_start_page)
                os.kill(web_process, signal.SIGKILL)
                killed.append(web_process)
                line = f"the web process of window main crashed; loading {START_PAGE} again{delay}"
                veyla.wait_for(f"kill {len(killed)}: the program loads its start page again",
                               lambda: (line in veyla.log_text().splitlines(), "not logged"))
            veyla.wait_for("a new web process shows the page",
                           lambda: new_web_process(veyla, killed))
            veyla.wait_for_look("the start page shows its offline notice again",
                                lambda look: look.shows_offline_notice)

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


START_PAGE = "veyla://localhost/index.html"


def new_web_process(veyla, killed):
    """The program's one web process when it is none of those killed."""
    running = [pid for pid in processes.descendants(veyla.pid)
               if processes.name(pid) == "WebKitWebProces" and pid not in killed]
    return len(running) == 1, running[0] if len(running) == 1 else f"web processes: {running}"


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
