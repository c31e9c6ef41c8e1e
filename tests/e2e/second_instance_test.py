#!/usr/bin/python3
"""A second start hands its arguments to the running program and ends; the running program brings
its main window forward, whatever the arguments were."""

import e2e_case

SECOND_START_ARGUMENTS = {
    "no arguments": [],
    "a start in the background": ["--background"],
    "arguments that are no link": ["--verbose", "notes.txt"],
}


class SecondInstanceTest(e2e_case.ProgramTestCase):
    def test_second_start_brings_the_hidden_main_window_forward_and_ends(self):
        for case, arguments in SECOND_START_ARGUMENTS.items():
            with self.subTest(case), \
                    self.veyla_with_tray_host(case, "--background") as (veyla, _):
                second_start = self.run_to_end(veyla.desktop, [self.program, *arguments],
                                               "second-start")
                self.assertEqual(0, second_start)
                veyla.wait_for_look("the first instance shows its main window",
                                    lambda look: look.is_start_page)


if __name__ == "__main__":
    e2e_case.main()
