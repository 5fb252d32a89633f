#!/usr/bin/env python3
"""Web server of the demo fee-station application ("检测站收费系统").

Serves the application folder (demo/app) under /tolls/ and /station/ on
127.0.0.1 only, redirects / to the application, and takes two small JSON
calls from the pages:

  POST <app>/api/report   {"event": ..., "value": ...}   an operator action worth keeping
  POST <app>/api/closing                                 the page's iClose() as the shell closes

Every request is logged as one JSON line (time, method, path, user agent, body)
to the file given by --log, which is how the end-to-end tests see what the
shell's browser asked for. Python 3 standard library only.

    python3 demo/server.py [--port 17841] [--log FILE] [--home PATH]
                           [--mount PREFIX=FOLDER ...]
"""

import argparse
import json
import mimetypes
import os
import posixpath
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEMO_DIR = os.path.dirname(os.path.abspath(__file__))
APP_DIR = os.path.join(DEMO_DIR, "app")
APP_PREFIXES = ("/tolls", "/station")
DEFAULT_PORT = 17841
MAX_BODY = 64 * 1024  # the pages only ever send a few hundred bytes

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
}


class RequestLog:
    """Keeps every request: in memory for callers in this process, and as JSON lines
    in a file when one is given. Safe to use from the server's threads."""

    def __init__(self, path=None):
        self.records = []
        self._path = path
        self._changed = threading.Condition()
        if path:
            open(path, "a", encoding="utf-8").close()

    def add(self, record):
        line = json.dumps(record, ensure_ascii=False)
        with self._changed:
            self.records.append(record)
            if self._path:
                with open(self._path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
            self._changed.notify_all()

    def clear(self):
        with self._changed:
            self.records.clear()

    def wait_for(self, predicate, timeout):
        """The first record for which predicate holds, waiting up to timeout seconds;
        None when none came."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for record in self.records:
                    if predicate(record):
                        return record
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._changed.wait(left)


def resolve_in_folder(folder, relative):
    """(file, is_folder) for a URL path below folder: the file itself, or the
    index.html of a folder. None when the path would leave the folder (.., symbolic
    links pointing out) or names nothing servable."""
    relative = posixpath.normpath("/" + relative).lstrip("/")
    if "\0" in relative:
        return None
    root = os.path.realpath(folder)
    candidate = os.path.realpath(os.path.join(root, relative))
    if os.path.commonpath([root, candidate]) != root:
        return None
    if os.path.isdir(candidate):
        index = os.path.join(candidate, "index.html")
        return (index, True) if os.path.isfile(index) else None
    return (candidate, False) if os.path.isfile(candidate) else None


class DemoHandler(BaseHTTPRequestHandler):
    """Routes of the demo application. The server object carries the settings:
    request_log, home (where / and the bare application paths lead) and mounts
    (URL prefix -> folder, longest first)."""

    server_version = "StationDemo/1.0"
    protocol_version = "HTTP/1.1"

    # -- request entry points ------------------------------------------------

    def do_GET(self):
        self._handle("GET")

    def do_HEAD(self):
        self._handle("HEAD")

    def do_POST(self):
        self._handle("POST")

    def _handle(self, method):
        url = urllib.parse.urlsplit(self.path)
        body = self._read_body() if method == "POST" else b""
        record = {
            "time": time.time(),
            "method": method,
            "path": self.path,
            "ua": self.headers.get("User-Agent", ""),
        }
        if body:
            record["body"] = self._decode_body(body)
        self.server.request_log.add(record)

        path = urllib.parse.unquote(url.path)
        if path in ("/", "") or path in APP_PREFIXES:
            self._redirect(self.server.home or (path if path in APP_PREFIXES else "/tolls") + "/")
            return
        prefix, rest = self._split_app_path(path)
        if prefix is None:
            self._send_error(HTTPStatus.NOT_FOUND)
            return
        if rest.startswith("/api/"):
            if not self.handle_api(rest[len("/api/"):], method, url, record.get("body")):
                self._send_error(HTTPStatus.NOT_FOUND)
            return
        if method == "POST":
            self._send_error(HTTPStatus.METHOD_NOT_ALLOWED)
            return
        self._send_file(prefix + rest, method)

    # -- API -------------------------------------------------------------------

    def handle_api(self, name, method, url, body):
        """Answers one API call below <app>/api/; False when the name is unknown.
        The record of the call is already in the log."""
        if name in ("report", "closing"):
            self.send_response(HTTPStatus.NO_CONTENT)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return True
        return False

    # -- helpers ---------------------------------------------------------------

    def _split_app_path(self, path):
        for prefix in APP_PREFIXES:
            if path.startswith(prefix + "/"):
                return prefix, path[len(prefix):]
        return None, None

    def _read_body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = 0
        return self.rfile.read(max(0, min(length, MAX_BODY)))

    @staticmethod
    def _decode_body(body):
        text = body.decode("utf-8", errors="replace")
        try:
            return json.loads(text)
        except ValueError:
            return text

    def _folder_for(self, path):
        for prefix, folder in self.server.mounts:
            if path.startswith(prefix + "/"):
                return folder, path[len(prefix):]
        _, rest = self._split_app_path(path)
        return APP_DIR, rest

    def _send_file(self, path, method):
        folder, relative = self._folder_for(path)
        found = resolve_in_folder(folder, relative)
        if found is None:
            self._send_error(HTTPStatus.NOT_FOUND)
            return
        file_path, is_folder = found
        if is_folder and not path.endswith("/"):
            self._redirect(path + "/")
            return
        with open(file_path, "rb") as f:
            content = f.read()
        extension = os.path.splitext(file_path)[1].lower()
        content_type = CONTENT_TYPES.get(extension) or (
            mimetypes.guess_type(file_path)[0] or "application/octet-stream"
        )
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(content)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if method != "HEAD":
            self.wfile.write(content)

    def _redirect(self, location):
        self.send_response(HTTPStatus.FOUND)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _send_error(self, status):
        content = (
            "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
            f"<title>{status.value}</title></head><body><h1>{status.value} {status.phrase}</h1>"
            "</body></html>"
        ).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(content)

    def log_message(self, format, *args):
        if not self.server.quiet:
            sys.stderr.write("%s - %s\n" % (self.log_date_time_string(), format % args))


class DemoServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that goes away mid-request (a window closing) is no error of ours.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def make_server(port=DEFAULT_PORT, log_path=None, home=None, mounts=(), handler=DemoHandler,
                quiet=False):
    """A server bound to 127.0.0.1:port (0 picks a free port), not yet serving.
    mounts: (URL prefix, folder) pairs served before the application folder."""
    server = DemoServer(("127.0.0.1", port), handler)
    server.request_log = RequestLog(log_path)
    server.home = home
    server.mounts = sorted(
        ((prefix.rstrip("/"), os.path.abspath(folder)) for prefix, folder in mounts),
        key=lambda m: len(m[0]),
        reverse=True,
    )
    server.quiet = quiet
    return server


def parse_mount(text):
    prefix, sep, folder = text.partition("=")
    if not sep or not prefix.startswith("/") or not os.path.isdir(folder):
        raise argparse.ArgumentTypeError(f"expected /PREFIX=FOLDER with an existing folder: {text}")
    return prefix, folder


def main(argv=None):
    parser = argparse.ArgumentParser(description="Demo fee-station web application server.")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="port on 127.0.0.1")
    parser.add_argument("--log", help="append every request as a JSON line to this file")
    parser.add_argument("--home", help="where / and /tolls lead (default: the application)")
    parser.add_argument("--mount", action="append", default=[], type=parse_mount,
                        metavar="PREFIX=FOLDER", help="serve FOLDER under the URL prefix")
    parser.add_argument("--quiet", action="store_true", help="no access log on stderr")
    args = parser.parse_args(argv)

    try:
        server = make_server(args.port, args.log, args.home, args.mount, quiet=args.quiet)
    except OSError as e:
        print(f"server.py: cannot listen on 127.0.0.1:{args.port}: {e}", file=sys.stderr)
        return 1
    print(f"demo server on http://127.0.0.1:{server.server_address[1]}/tolls/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
