"""Reads the start page off a screenshot of a window: its colours, the menu bar above it and the
offline notice's button."""

from dataclasses import dataclass

import numpy

PAGE_TOP = (0xDC, 0xEB, 0xF7)  # the background gradient's first colour
NAVY = (0x14, 0x3D, 0x59)  # the logo mark and the "Try again" button
GOLD = (0xF4, 0xB4, 0x1A)  # the arc of the logo mark and the progress bar

_MENU_BAR_SEARCH_ROWS = 150
# The logo mark is 80 pixels wide; only the button makes a wider solid navy row.
_BUTTON_MIN_WIDTH = 90
_BUTTON_MIN_ROWS = 20


def _near(pixels, colour, tolerance):
    return numpy.all(numpy.abs(pixels.astype(numpy.int16) - colour) <= tolerance, axis=-1)


def _exactly(pixels, colour):
    # Solid fills come out exact on a 24-bit screen; exact tests are fast enough to poll with.
    red, green, blue = colour
    return (pixels[..., 0] == red) & (pixels[..., 1] == green) & (pixels[..., 2] == blue)


def _longest_run(row_mask):
    padded = numpy.concatenate(([False], row_mask, [False])).astype(numpy.int8)
    edges = numpy.flatnonzero(numpy.diff(padded))
    return int((edges[1::2] - edges[::2]).max()) if edges.size else 0


@dataclass(frozen=True)
class StartPageLook:
    menu_bar_height: int | None  # rows between the window's top and the page; None: no page seen
    menu_bar_has_text: bool  # dark pixels (labels) in the band above the page
    navy_pixels: int
    gold_pixels: int
    button_rows: int  # rows of the page crossed by a wide solid navy block

    @property
    def is_start_page(self):
        return (self.menu_bar_height is not None and self.navy_pixels >= 2000
                and self.gold_pixels >= 150)

    @property
    def shows_offline_notice(self):
        return self.is_start_page and self.button_rows >= _BUTTON_MIN_ROWS

    def __str__(self):
        return (f"menu bar height {self.menu_bar_height} (labels: {self.menu_bar_has_text}), "
                f"navy pixels {self.navy_pixels}, gold pixels {self.gold_pixels}, "
                f"button rows {self.button_rows}")


def look_at(pixels, window):
    """`pixels`: a whole screenshot; `window`: the TopLevel whose content to read."""
    screen_height, screen_width, _ = pixels.shape
    left, top = max(window.x, 0), max(window.y, 0)
    right = min(window.x + window.width, screen_width)
    bottom = min(window.y + window.height, screen_height)
    content = pixels[top:bottom, left:right]
    if content.size == 0:
        return StartPageLook(None, False, 0, 0, 0)

    # The menu bar's right end holds no label: follow that column down to the page.
    column = content[:_MENU_BAR_SEARCH_ROWS, -8]
    page_rows = numpy.flatnonzero(_near(column, PAGE_TOP, 6))
    menu_bar_height = int(page_rows[0]) if page_rows.size else None
    band = content[: menu_bar_height or 0]
    menu_bar_has_text = bool(band.size and (band.max(axis=-1) < 100).any())

    page = content[menu_bar_height or 0:]
    navy = _exactly(page, NAVY)
    wide_navy_rows = [row for row in numpy.flatnonzero(navy.sum(axis=1) >= _BUTTON_MIN_WIDTH)
                      if _longest_run(navy[row]) >= _BUTTON_MIN_WIDTH]
    return StartPageLook(menu_bar_height, menu_bar_has_text, int(navy.sum()),
                         int(_exactly(page, GOLD).sum()), len(wide_navy_rows))
