"""The site on the loopback: tests/support/https_test_server.py serving "localhost" with a
certificate from a test CA of its own, made with openssl when the test runs. The program's own
HTTPS client trusts it through SSL_CERT_FILE, its web views only as private_trust.py arranges;
TLS verification stays on."""

import json
import os
import subprocess
import time

_START_TIMEOUT = 30.0
_OPENSSL = "/usr/bin/openssl"
_PYTHON = "/usr/bin/python3"
_NEW_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
_SERVER_CERTIFICATE_EXTENSIONS = """subjectAltName=DNS:localhost,IP:127.0.0.1
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
"""


class LocalSite:
    def __init__(self, repo, folder):
        self.repo = repo
        self.folder = folder
        self.port = None
        self._server = None
        self._replies = {}

    def __enter__(self):
        os.makedirs(self.folder, exist_ok=True)
        self._make_certificates()
        self._start_server()
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def host(self):
        """The site host a program is built against: name and port."""
        return f"localhost:{self.port}"

    @property
    def ca_file(self):
        return os.path.join(self.folder, "ca.pem")

    def url(self, path):
        return f"https://{self.host}{path}"

    def serve(self, path, body, content_type, held_until=None):
        """Answers `path` with 200 and `body` (bytes) from now on; with `held_until`, only once
        that gate is open (see open_gate)."""
        reply = {"status": 200, "headers": [["Content-Type", content_type]], "body": body.hex()}
        if held_until:
            reply["hold_until"] = _gate_file(held_until)
        self._set_reply(path, reply)

    def redirect(self, path, location):
        """Answers `path` with a redirect to `location` from now on."""
        self._set_reply(path, {"status": 302, "headers": [["Location", location]]})

    def open_gate(self, name):
        """Answers the requests held until the gate `name`, and those to come."""
        with open(os.path.join(self.folder, _gate_file(name)), "w"):
            pass

    def _set_reply(self, path, reply):
        self._replies[path] = reply
        # The server reads the file for every request: it must never see half of it.
        replies = os.path.join(self.folder, "replies.json")
        with open(replies + ".part", "w") as out:
            json.dump(self._replies, out)
        os.replace(replies + ".part", replies)

    def requests(self, path=None):
        """The requests for `path` (for any path without one) so far, oldest first: {"method",
        "target", "headers"}."""
        try:
            with open(os.path.join(self.folder, "requests.jsonl")) as log:
                lines = log.read().splitlines()
        except FileNotFoundError:
            return []
        found = []
        for line in lines:
            try:
                request = json.loads(line)
            except json.JSONDecodeError:
                continue  # the last line may be half written
            if path is None or request["target"].split("?")[0] == path:
                request["headers"] = {name.lower(): value for name, value in request["headers"]}
                found.append(request)
        return found

    def forget_requests(self):
        """Starts the record of requests afresh; call it while no program talks to the site."""
        try:
            os.remove(os.path.join(self.folder, "requests.jsonl"))
        except FileNotFoundError:
            pass

    def close(self):
        if self._server and self._server.poll() is None:
            self._server.terminate()
            self._server.wait()

    def _openssl(self, *arguments):
        done = subprocess.run([_OPENSSL, *arguments], cwd=self.folder, capture_output=True,
                              text=True)
        if done.returncode != 0:
            raise RuntimeError(f"openssl {arguments[0]} failed making the test certificates: "
                               f"{done.stderr.strip()}")

    def _make_certificates(self):
        self._openssl("req", "-x509", *_NEW_KEY, "-keyout", "ca.key", "-out", "ca.pem", "-days",
                      "2", "-subj", "/CN=Veyla test CA", "-addext",
                      "basicConstraints=critical,CA:TRUE", "-addext",
                      "keyUsage=critical,keyCertSign,cRLSign")
        self._openssl("req", *_NEW_KEY, "-keyout", "server.key", "-out", "server.csr", "-subj",
                      "/CN=localhost")
        with open(os.path.join(self.folder, "server.ext"), "w") as out:
            out.write(_SERVER_CERTIFICATE_EXTENSIONS)
        self._openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-set_serial", "1", "-days", "2", "-out", "server.pem", "-extfile",
                      "server.ext")

    def _start_server(self):
        script = os.path.join(self.repo, "tests", "support", "https_test_server.py")
        # The server ends by itself when this process ends.
        self._server = subprocess.Popen([_PYTHON, script, "server.pem", "server.key", self.folder],
                                        cwd=self.folder, stdin=subprocess.DEVNULL)
        port_file = os.path.join(self.folder, "port")
        deadline = time.monotonic() + _START_TIMEOUT
        while time.monotonic() < deadline and self._server.poll() is None:
            if os.path.exists(port_file):
                with open(port_file) as port:
                    self.port = int(port.read())
                return
            time.sleep(0.05)
        self.close()
        raise RuntimeError("the HTTPS test server did not start; its log: "
                           + os.path.join(self.folder, "server.log"))


def _gate_file(name):
    """The file in the site's folder whose presence opens the gate `name`."""
    return f"gate-{name}"
