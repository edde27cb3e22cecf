#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1 with the given certificate and key, on a
free port, which it prints on its first line.

    https_server.py <folder> <cert.pem> <key.pem>
"""
import functools
import http.server
import ssl
import sys

folder, cert, key = sys.argv[1:4]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
