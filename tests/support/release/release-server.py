#!/usr/bin/env python3
"""The tests' stand-in for the release download server, and its archives.

release-server.py serve DIR PORTFILE
    Serves DIR on 127.0.0.1 (a free port, written to PORTFILE once listening):
    /NAME            the file DIR/NAME, with its Content-Length
    /truncated/NAME  announces the whole length, sends half, hangs up
    /stall/NAME      announces the whole length, sends half, then waits for
                     the client to hang up (at most 60 s)
    /loop            redirects to itself
    anything else    404
release-server.py pack SRC OUT [--escape NAME]
    Writes SRC's content as a .tar.gz at OUT (members "./..."), plus, with
    --escape, a file member named NAME (e.g. "../escaped").
"""

import http.server
import io
import os
import sys
import tarfile


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def body(self, name):
        path = os.path.join(self.server.folder, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as file:
            return file.read()

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts == ["loop"]:
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        mode = parts[0] if len(parts) == 2 else "whole"
        data = self.body(parts[-1])
        if data is None or mode not in ("whole", "truncated", "stall"):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/gzip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode == "whole":
            self.wfile.write(data)
            return
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        if mode == "stall":
            self.connection.settimeout(60)
            try:
                self.rfile.read(1)
            except OSError:
                pass
        self.close_connection = True


def serve(folder, portfile):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = folder
    with open(portfile + ".part", "w") as file:
        file.write(str(server.server_address[1]))
    os.rename(portfile + ".part", portfile)
    server.serve_forever()


def pack(source, out, escape=None):
    with tarfile.open(out, "w:gz") as archive:
        archive.add(source, arcname=".")
        if escape:
            data = b"escaped\n"
            member = tarfile.TarInfo(escape)
            member.size = len(data)
            archive.addfile(member, io.BytesIO(data))


if __name__ == "__main__":
    if sys.argv[1:2] == ["serve"] and len(sys.argv) == 4:
        serve(sys.argv[2], sys.argv[3])
    elif sys.argv[1:2] == ["pack"] and len(sys.argv) in (4, 6):
        pack(sys.argv[2], sys.argv[3], sys.argv[5] if len(sys.argv) == 6 else None)
    else:
        sys.exit(__doc__)
