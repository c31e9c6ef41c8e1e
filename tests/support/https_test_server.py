#!/usr/bin/env python3
"""The HTTPS server that tests talk to, on 127.0.0.1 and a free port.

Usage: https_test_server.py CERTIFICATE KEY FOLDER

It answers each path with the reply scripted in FOLDER/replies.json (read for every request;
unscripted paths get an empty 404) and appends every request, before answering it, as one JSON
line to FOLDER/requests.jsonl. Once listening it writes its port to FOLDER/port. It ends with
the process that started it; its errors go to FOLDER/server.log.

A scripted reply: {"status": 200, "headers": [[name, value], ...], "body": hex of the bytes,
"hang": true to read the request and never answer, "hold_until": a file name in FOLDER to answer
only once that file exists, "close_delimited": true to send the body without a length and end it
by closing the connection}.
"""

import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

BODYLESS_STATUSES = {204, 304}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass  # the requests file is the record

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        self.server.record(self.command, self.path, self.headers.items(), body)
        reply = self.server.reply_for(urlsplit(self.path).path)
        if reply.get("hang"):
            threading.Event().wait()  # until the process ends
        if reply.get("hold_until"):
            gate = os.path.join(self.server.folder, reply["hold_until"])
            while not os.path.exists(gate):
                time.sleep(0.05)
        status = reply.get("status", 404)
        content = bytes.fromhex(reply.get("body", ""))
        self.send_response(status)
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        if reply.get("close_delimited"):
            self.send_header("Connection", "close")
            self.close_connection = True
        elif status not in BODYLESS_STATUSES:
            self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        if status not in BODYLESS_STATUSES:
            self.wfile.write(content)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, folder, context):
        self.folder = folder
        self.context = context
        self.record_lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread: a client that stalls in it, or
        # refuses the certificate, holds up no one else.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(tls, client_address)
            tls.unwrap()  # close_notify: a body that ends with the connection ends cleanly
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()

    def record(self, method, target, headers, body):
        line = json.dumps({"method": method, "target": target,
                           "headers": [[name, value] for name, value in headers],
                           "body": body.hex()})
        with self.record_lock, open(os.path.join(self.folder, "requests.jsonl"), "a") as out:
            out.write(line + "\n")

    def reply_for(self, path):
        try:
            with open(os.path.join(self.folder, "replies.json")) as replies:
                return json.load(replies).get(path, {})
        except FileNotFoundError:
            return {}


def end_with_parent():
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    certificate, key, folder = sys.argv[1:4]
    sys.stderr = open(os.path.join(folder, "server.log"), "a", buffering=1)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = Server(folder, context)
    threading.Thread(target=end_with_parent, daemon=True).start()
    port_file = os.path.join(folder, "port")
    with open(port_file + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
