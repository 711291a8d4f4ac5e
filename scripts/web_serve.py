#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1 only: python3 scripts/web_serve.py FOLDER PORT.

The standard library's server, with the types a browser needs to compile
WebAssembly as it downloads and to take the manifest, and no caching of its
own (the service worker decides what is kept)."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit("usage: web_serve.py FOLDER PORT")
    handler = functools.partial(Handler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), handler) as server:
        print(f"serving {sys.argv[1]} on http://127.0.0.1:{sys.argv[2]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
