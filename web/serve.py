#!/usr/bin/env python3
"""Serves the browser build's folder on this machine only, as a static web host would.

usage: serve.py FOLDER [--port N] [--port-file FILE]

Listens on 127.0.0.1 (port 8642 by default; 0 picks a free one). Files go out gzip-compressed
to a browser that accepts it, as most static hosts send them, and .wasm with the type that lets
the browser compile it while it arrives. The first line printed is the page's address;
--port-file also writes the port there, for a test that started the server.
"""
import argparse
import functools
import gzip
import http.server
import os
import re
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
}
# NAME.DIGEST.EXT, as web/publish.py names the page's files.
DIGEST_NAMED = re.compile(r"\.[0-9a-f]{16}\.[a-z]+$")
# Already compressed: sent as they are.
STORED = {".png"}


class Handler(http.server.SimpleHTTPRequestHandler):
    compressed = {}

    def log_message(self, fmt, *args):
        if os.environ.get("CORVALE_SERVE_QUIET") is None:
            sys.stderr.write("serve: " + (fmt % args) + "\n")

    def do_GET(self):
        self.send_file(head_only=False)

    def do_HEAD(self):
        self.send_file(head_only=True)

    def send_file(self, head_only):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        if not os.path.isfile(path) or ext not in TYPES:
            self.send_error(404, "not found")
            return
        with open(path, "rb") as f:
            body = f.read()
        gzip_ok = "gzip" in self.headers.get("Accept-Encoding", "") and ext not in STORED
        if gzip_ok:
            key = (path, os.path.getmtime(path))
            if key not in Handler.compressed:
                Handler.compressed[key] = gzip.compress(body, compresslevel=9, mtime=0)
            body = Handler.compressed[key]
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        self.send_header("Content-Length", str(len(body)))
        # A file named by its digest never changes: the browser keeps it as long as it likes
        # (the service worker's copy then comes from the browser's cache, not a second
        # download). The page's own files are asked for again each time.
        if DIGEST_NAMED.search(os.path.basename(path)):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        if gzip_ok:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        if not head_only:
            self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser(description="Serves the browser build on 127.0.0.1.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8642)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit(f"serve: no index.html in {folder}: build it with `make web`")
    # The folder by its name, so that a rebuild that makes it anew is served too.
    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    port = server.server_address[1]
    print(f"http://127.0.0.1:{port}/", flush=True)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
