#!/usr/bin/python3
"""Something else on the engine's port that answers one byte every 2 s: the supervisor's ticks
end by their request's deadline, and the program still ends cleanly at SIGTERM."""

import os
import socket
import threading

import e2e_case
from tray_host import TrayHost

# The real program's engine port and data folder: this test needs the port free.
ENGINE_PORT = 8796
DATA_FOLDER = os.path.join("home", ".local", "share", "com.tolvarenworks.veyla")
ENGINE_ENABLED = '{\n  "autostart": false,\n  "enabled": true\n}'
GAP_SECONDS = 2.0
# A reply that would take far longer to trickle out than the test runs.
ENDLESS_REPLY = b"HTTP/1.0 200 OK\r\n\r\n" + b" " * 1000 + b"{}"


class TricklingPeer:
    """Listens on the engine's port, reads each request and answers it one byte every 2 s."""

    def __init__(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", ENGINE_PORT))
        self._listener.listen()
        self._listener.settimeout(0.2)
        self._closing = threading.Event()
        self._lock = threading.Lock()
        self._request_lines = []
        self._threads = [threading.Thread(target=self._accept)]
        self._threads[0].start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._closing.set()
        for thread in self._threads:
            thread.join()
        self._listener.close()

    def request_lines(self):
        with self._lock:
            return list(self._request_lines)

    def _accept(self):
        while not self._closing.is_set():
            try:
                connection, _ = self._listener.accept()
            except socket.timeout:
                continue
            thread = threading.Thread(target=self._trickle, args=(connection,))
            self._threads.append(thread)
            thread.start()

    def _trickle(self, connection):
        with connection:
            connection.settimeout(5.0)
            request = b""
            try:
                while b"\r\n\r\n" not in request:
                    chunk = connection.recv(4096)
                    if not chunk:
                        return
                    request += chunk
            except OSError:
                return
            with self._lock:
                self._request_lines.append(request.split(b"\r\n")[0].decode(errors="replace"))
            for byte in ENDLESS_REPLY:
                if self._closing.wait(GAP_SECONDS):
                    return
                try:
                    connection.sendall(bytes([byte]))
                except OSError:
                    return  # the program gave up on the reply


class StalledEngineTest(e2e_case.ProgramTestCase):
    def test_a_trickling_peer_holds_neither_the_supervisor_nor_the_end(self):
        try:
            peer = TricklingPeer()
        except OSError as error:
            self.skipTest(f"127.0.0.1:{ENGINE_PORT} is not free here: {error}")
        with peer, self.desktop("trickling-peer") as desktop:
            os.makedirs(desktop.path(DATA_FOLDER))
            with open(desktop.path(DATA_FOLDER, "kestrow.json"), "w") as settings:
                settings.write(ENGINE_ENABLED)
            host = TrayHost(desktop)
            with self.veyla(desktop) as veyla:
                host.wait_for_item_of(veyla)
                # The tray line changes only once the first tick has ended.
                veyla.wait_for("the first tick ends while its reply still trickles",
                               lambda: (("Kestrow: not running", False) in host.menu(),
                                        (host.menu(), peer.request_lines())))
                # SIGTERM (at the end of this block) while a later tick's reply trickles.
                veyla.wait_for("a later tick asks for the status again",
                               lambda: (len(peer.request_lines()) >= 2, peer.request_lines()))
            self.assertTrue(all(line == "GET /api/status HTTP/1.0"
                                for line in peer.request_lines()), peer.request_lines())


if __name__ == "__main__":
    e2e_case.main()
