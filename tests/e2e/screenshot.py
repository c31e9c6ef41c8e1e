#!/usr/bin/python3
"""Screenshots of a whole X screen through GDK.

As a program: screenshot.py OUT.png  -- saves a PNG of the screen of $DISPLAY.
"""

import functools
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

import numpy  # noqa: E402


class Screenshot:
    def __init__(self, pixbuf):
        self._pixbuf = pixbuf

    @functools.cached_property
    def pixels(self):
        """Height x width x RGB, one byte per channel."""
        pixbuf = self._pixbuf
        channels = pixbuf.get_n_channels()
        data = numpy.frombuffer(pixbuf.get_pixels(), dtype=numpy.uint8)
        # Rows may be padded, and the last one is not: index the buffer through its row stride.
        image = numpy.lib.stride_tricks.as_strided(
            data, shape=(pixbuf.get_height(), pixbuf.get_width(), channels),
            strides=(pixbuf.get_rowstride(), channels, 1), writeable=False)
        return image[:, :, :3]

    def save(self, path):
        self._pixbuf.savev(path, "png", [], [])
        return path


class Screen:
    """One X screen; a connection of its own, so screenshots of several screens can be taken."""

    def __init__(self, display_name):
        self._display = Gdk.Display.open(display_name)
        if self._display is None:
            raise RuntimeError(f"cannot open the X display {display_name}")

    def grab(self):
        root = self._display.get_default_screen().get_root_window()
        pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        if pixbuf is None:
            raise RuntimeError("the X server gave no image of its screen")
        return Screenshot(pixbuf)

    def close(self):
        """Call while the X server still runs: GDK ends the process when a connection it still
        holds breaks, so the connection is dropped here and now."""
        self._display.close()
        self._display = None


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: screenshot.py OUT.png")
    display_name = os.environ.get("DISPLAY")
    if not display_name:
        sys.exit("screenshot.py: no X display ($DISPLAY is not set)")
    screen = Screen(display_name)
    try:
        screen.grab().save(argv[1])
    finally:
        screen.close()


if __name__ == "__main__":
    main(sys.argv)
