#!/usr/bin/python3
"""The main window's guard on the real program, built against an HTTPS site on the loopback
(https://localhost:PORT). The same server under the name 127.0.0.1 is a second origin: refused at
the top, and in frames until a site page allows its host. The desktop's browser is a stand-in that
writes down what it is given.

A site page that leaves for a refused address keeps its document and its requests, and the
browser gets the address once, however the page leaves; after refused frames, the top page's own
refused redirect gives the browser its own address. An allowed frame that sends the top page to a
blob: of its own origin after a click leaves the site page where it is.

Each site page starts a request that the site holds until the test has seen the browser get the
address, and reports how that request ended: the report comes from the page's own document.
The program is built once, for every case. The programs trust the site's test CA through a
private mount namespace (see private_trust.py): without root the test is skipped."""

import contextlib
import json
import urllib.parse
from dataclasses import dataclass

import e2e_case
from browser_stand_in import BrowserStandIn
from local_site import LocalSite
from private_trust import trust_in_private_mounts
from release_build import ProgramBuild

SECOND_HOST = "127.0.0.1"
FULL_PAGE = "display:block; position:fixed; left:0; top:0; width:100vw; height:100vh"
MAIL_ADDRESS = "mailto:someone@example.com"


@dataclass(frozen=True)
class Departure:
    """A site page that leaves for `address` by itself, or when the test clicks it."""
    name: str
    body: str  # the HTML that leaves
    address: str  # what the browser gets
    clicked: bool = False


class RefusedNavigationTest(e2e_case.ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = cls.enterClassContext(
            LocalSite(e2e_case.repo_path(), e2e_case.artifacts_path("site")))
        trust_in_private_mounts(cls.site.ca_file, e2e_case.artifacts_path())
        build = ProgramBuild(e2e_case.repo_path(), e2e_case.build_path(),
                             e2e_case.artifacts_path("build"), {"VEYLA_SITE_HOST": cls.site.host})
        cls.site_program = build.install(e2e_case.artifacts_path("installed"))
        cls.site.serve("/report", b"", "text/plain")

    def test_a_refused_departure_keeps_the_page_and_its_request_and_the_browser_gets_it_once(self):
        departures = self.departures()
        for departure, after in zip(departures, [*departures[1:], None]):
            self.serve_page(departure.name, departure.body, after and after.name)
        # Each page goes on to the next once it has reported: the first that fails ends the run.
        with self.site_program_on_desktop("departures", departures[0].name) as (veyla, browser):
            handed_on = []
            for departure in departures:
                self.wait_for_page(veyla, departure.name)
                if departure.clicked:
                    click_in_page(veyla, 0.5)
                handed_on.append(departure.address)
                veyla.wait_for(f"{departure.name}: the browser gets {departure.address}",
                               lambda: (browser.opened() == handed_on, browser.opened()))
                self.assertEqual("done", self.release_held_request(veyla, departure.name),
                                 f"{departure.name}: the page's request was stopped")
                self.assertEqual(handed_on, browser.opened(), f"{departure.name}: not once")
                self.assertEqual(1, len(self.site.requests(page_path(departure.name))),
                                 f"{departure.name}: the page was loaded again")
        self.assertEqual([], self.second_origin_requests())

    def test_after_refused_frames_the_browser_gets_the_address_the_top_page_was_refused_for(self):
        # The page frames a refused address A, then a site address that redirects to a refused
        # B, and then goes to a site address that redirects to A. Each step waits for the test.
        a, b = self.second_origin("/a"), self.second_origin("/b")
        self.site.redirect("/to-a", a)
        self.site.redirect("/to-b", b)
        # Its request in flight may end with the redirected load: the page tells that it stays
        # by asking the site again and again.
        self.site.serve(page_path("refused-frames"), (
            f"<!doctype html><iframe src='{a}'></iframe><script>"
            f"{step('frame-b')}.then(() => {{"
            "  const framed = document.createElement('iframe');"
            "  framed.src = '/to-b';"
            "  document.body.append(framed);"
            f"  return {step('leave')};"
            "}).then(() => {"
            "  location.href = '/to-a';"
            "  setInterval(() => fetch('/still-here'), 200);"
            "});</script>").encode(), "text/html")
        for name in ("frame-b", "leave"):
            self.site.serve(step_path(name), b"", "text/plain", held_until=name)
        with self.site_program_on_desktop("refused-frames", "refused-frames") as (veyla, browser):
            self.take_step(veyla, "frame-b")
            veyla.wait_for("the frame asks the site for the redirect to B",
                           lambda: self.requested("/to-b"))
            self.take_step(veyla, "leave")
            veyla.wait_for(f"the browser gets A, {a}", lambda: (browser.opened() == [a],
                                                               browser.opened()))
            asked = len(self.site.requests("/still-here"))
            veyla.wait_for("the page still runs after its redirect was refused",
                           lambda: (len(self.site.requests("/still-here")) > asked, "no"))
            self.assertEqual([a], browser.opened(), "A once, and B never")
        self.assertEqual([], self.second_origin_requests())

    def departures(self):
        away = self.second_origin
        form = ("<form method='{method}' action='{address}'><input name='q' value='1'></form>"
                "<script>document.forms[0].submit()</script>")
        # A click first: the pointer brings the focus into the window before any refusal marks
        # the page for a reload at the next focus.
        return [
            Departure("top-link", f"<a href='{away('/top-link')}' target='_top' "
                      f"style='{FULL_PAGE}'>away</a>", away("/top-link"), clicked=True),
            Departure("at-once", f"<script>location.href = '{away('/at-once')}'</script>",
                      away("/at-once")),
            Departure("form-get", form.format(method="get", address=away("/form-get")),
                      away("/form-get?q=1")),
            Departure("form-post", form.format(method="post", address=away("/form-post")),
                      away("/form-post")),
            Departure("mail-link", f"<a href='{MAIL_ADDRESS}' style='{FULL_PAGE}'>mail</a>",
                      MAIL_ADDRESS, clicked=True),
            # The page asks before it is left, and the click lets it: the refused link asks
            # nothing (a question would hold the address back).
            Departure("asks-before-leaving",
                      "<script>onbeforeunload = event => { event.preventDefault(); "
                      "event.returnValue = 'stay'; }</script>"
                      f"<a href='{away('/asks')}' style='{FULL_PAGE}'>away</a>",
                      away("/asks"), clicked=True),
        ]

    def test_an_allowed_frames_blob_at_the_top_leaves_the_site_page_in_place(self):
        # The blob page tells the site if it ever shows.
        blob_page = (f"<script>fetch('{self.site.url('/blob-shown')}', {{ mode: 'no-cors' }})"
                     "</script>blob")
        self.site.serve("/frame.html", (
            f"<button id='go' style='{FULL_PAGE}'>to the top</button><script>"
            "fetch('/frame-shown');"
            "document.getElementById('go').onclick = () => {"
            f"  top.location = URL.createObjectURL(new Blob([{script_string(blob_page)}],"
            "                                               { type: 'text/html' }));"
            "  fetch('/frame-clicked');"
            "};</script>").encode(), "text/html")
        # The frame's host is allowed at the top too: the site over http is not.
        away = f"http://{self.site.host}/away-after-blob"
        # The frame above, a link of the site page below it.
        self.serve_page("framed-blob", (
            "<iframe id='frame' style='position:fixed; left:0; top:0; width:100vw; height:60vh;"
            " border:0'></iframe>"
            f"<a href='{away}' style='display:block; position:fixed; left:0; bottom:0;"
            " width:100vw; height:30vh'>away</a><script>"
            f"__TW_INVOKE__('site_frame_allow', {{ host: '{SECOND_HOST}' }}).then(() =>"
            f" document.getElementById('frame').src = '{self.second_origin('/frame.html')}')"
            "</script>"), None)
        with self.site_program_on_desktop("framed-blob", "framed-blob") as (veyla, browser):
            self.wait_for_page(veyla, "framed-blob")
            veyla.wait_for("the allowed frame shows", lambda: self.requested("/frame-shown"))
            click_in_page(veyla, 0.3)
            veyla.wait_for("the frame sends the top page to its blob",
                           lambda: self.requested("/frame-clicked"))
            # The link below is still the site page's, and the blob opened nothing.
            click_in_page(veyla, 0.9)
            veyla.wait_for(f"the browser gets {away}",
                           lambda: (browser.opened() == [away], browser.opened()))
            # A frame's departure is not told of before it starts: it may stop the page's
            # requests, but the page stays.
            self.release_held_request(veyla, "framed-blob")
            self.assertEqual([], self.site.requests("/blob-shown"))

    def second_origin(self, path):
        return f"https://{SECOND_HOST}:{self.site.port}{path}"

    def serve_page(self, name, body, next_name):
        """Serves the site page `name` (see site_page) and the request it holds."""
        self.site.serve(page_path(name), site_page(name, body, next_name and page_path(next_name)),
                        "text/html")
        self.site.serve(f"/held-{name}", b"done", "text/plain", held_until=name)

    def take_step(self, veyla, name):
        """Lets the page take its step `name` once it waits for it."""
        veyla.wait_for(f"the page waits to take the step {name}",
                       lambda: self.requested(step_path(name)))
        self.site.open_gate(name)

    def second_origin_requests(self):
        return [request["target"] for request in self.site.requests()
                if request["headers"].get("host") != self.site.host]

    @contextlib.contextmanager
    def site_program_on_desktop(self, case, first_page):
        """The program built for the site on a fresh desktop with the browser stand-in, sent by
        the site to the page `first_page`: (program, browser)."""
        self.site.redirect("/desktop", page_path(first_page))
        with self.desktop(case) as desktop:
            browser = BrowserStandIn(desktop)
            with self.veyla(desktop, program=self.site_program) as veyla:
                yield veyla, browser

    def wait_for_page(self, veyla, name):
        """Waits until the page `name` has started its held request."""
        veyla.wait_for(f"{name}: the page is shown", lambda: self.requested(f"/held-{name}"))

    def release_held_request(self, veyla, name):
        """Lets the site answer the page's held request; returns how the page says it ended."""
        self.site.open_gate(name)
        return veyla.wait_for(f"{name}: the page reports how its request ended",
                              lambda: self.report(name))

    def report(self, name):
        for request in self.site.requests("/report"):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(request["target"]).query)
            if query.get("case") == [name]:
                return True, query["ended"][0]
        return False, "no report"

    def requested(self, path):
        found = self.site.requests(path)
        return bool(found), f"{len(found)} requests for {path}"


def page_path(name):
    return f"/{name}.html"


def site_page(name, body, next_path):
    """A site page that starts a request the site holds until the gate `name` opens, reports how
    it ended, and then goes on to `next_path`, if any; `body` leaves for elsewhere."""
    held = (f"fetch('/held-{name}').then(reply => reply.text(), error => String(error))"
            f".then(ended => fetch('/report?case={name}&ended=' + encodeURIComponent(ended)))")
    go_on = f".then(() => {{ onbeforeunload = null; location.href = '{next_path}'; }})"
    return (f"<!doctype html><body style='margin:0'><script>{held}"
            f"{go_on if next_path else ''}</script>{body}").encode()


def step_path(name):
    return f"/step-{name}"


def step(name):
    """A script's promise that settles once the test lets the page take the step `name`."""
    return f"fetch('{step_path(name)}')"


def script_string(text):
    """`text` as a string literal of a script inside an HTML script element."""
    return json.dumps(text).replace("</", "<\\/")


def click_in_page(veyla, height_fraction):
    """Clicks the main window in its middle, at `height_fraction` of its height."""
    window = veyla.shown_windows()[0]
    veyla.click(window.x + window.width // 2, window.y + int(window.height * height_fraction))


if __name__ == "__main__":
    e2e_case.main()
