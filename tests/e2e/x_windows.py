"""The top-level windows of an X screen as its clients see them, and a pointer to click with.

There is no window manager on the test screens: every top-level window is a child of the root."""

from dataclasses import dataclass

from Xlib import X, Xatom, error
from Xlib import display as xdisplay
from Xlib.ext import xtest


@dataclass(frozen=True)
class TopLevel:
    window_id: int
    pid: int | None
    title: str
    x: int
    y: int
    width: int
    height: int
    popup: bool  # override-redirect: menus, tooltips

    def __str__(self):
        kind = "popup" if self.popup else "window"
        return (f"{kind} 0x{self.window_id:x} pid {self.pid} {self.title!r} "
                f"{self.width}x{self.height}+{self.x}+{self.y}")


class XWindows:
    def __init__(self, display_name):
        self._display = xdisplay.Display(display_name)
        self._root = self._display.screen().root
        self._pid_atom = self._display.intern_atom("_NET_WM_PID")
        self._name_atom = self._display.intern_atom("_NET_WM_NAME")
        self._utf8_atom = self._display.intern_atom("UTF8_STRING")

    def close(self):
        self._display.close()

    def mapped(self):
        """The mapped top-level windows, bottom to top."""
        found = []
        for window in self._root.query_tree().children:
            try:
                attributes = window.get_attributes()
                if attributes.map_state != X.IsViewable:
                    continue
                geometry = window.get_geometry()
                found.append(TopLevel(window.id, self._pid(window), self._title(window),
                                      geometry.x, geometry.y, geometry.width, geometry.height,
                                      bool(attributes.override_redirect)))
            except (error.BadWindow, error.BadDrawable):
                continue  # went away while we looked
        return found

    def wm_class(self, window_id):
        """The window's WM_CLASS as (instance, class); None when it has none."""
        return self._display.create_resource_object("window", window_id).get_wm_class()

    def click(self, x, y):
        """A left click at a point of the screen, as a user's pointer would make it."""
        xtest.fake_input(self._display, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self._display, X.ButtonPress, 1)
        xtest.fake_input(self._display, X.ButtonRelease, 1)
        self._display.sync()

    def _pid(self, window):
        prop = window.get_full_property(self._pid_atom, Xatom.CARDINAL)
        return int(prop.value[0]) if prop and len(prop.value) else None

    def _title(self, window):
        prop = window.get_full_property(self._name_atom, self._utf8_atom)
        if prop is None:
            prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        if prop is None:
            return ""
        value = prop.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
