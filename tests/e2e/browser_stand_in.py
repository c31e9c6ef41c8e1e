"""The web browser of a private desktop: the default application for http, https and mailto
links there. It writes down each address it is given, one a line, and shows nothing."""

import os

_DESKTOP_ID = "browser-stand-in.desktop"
_SCHEMES = ("http", "https", "mailto")


class BrowserStandIn:
    def __init__(self, desktop):
        self._record = desktop.path("browser-opened")
        program = desktop.path("home", "browser-stand-in")
        with open(program, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self._record}'\n")
        os.chmod(program, 0o755)
        applications = desktop.path("home", ".local", "share", "applications")
        os.makedirs(applications, exist_ok=True)
        mime_types = [f"x-scheme-handler/{scheme}" for scheme in _SCHEMES]
        with open(os.path.join(applications, _DESKTOP_ID), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Browser stand-in\n"
                        f"Exec={program} %u\nMimeType={';'.join(mime_types)};\n")
        with open(desktop.path("home", ".config", "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\n"
                           + "".join(f"{mime_type}={_DESKTOP_ID}\n" for mime_type in mime_types))

    def opened(self):
        """The addresses given so far, oldest first."""
        try:
            with open(self._record) as record:
                return record.read().splitlines()
        except FileNotFoundError:
            return []
