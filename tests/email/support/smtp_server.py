"""An SMTP server for the tests: aiosmtpd on the test's loopback address.

usage: smtp_server.py ADDRESS PORT FOLDER MODE CERT KEY
MODE: plain (login without TLS), starttls (login only after STARTTLS), tls (TLS from the first byte), silent (takes
connections and never answers), sink (no login and no size limit; takes every mail and keeps only its size, for mails
too large to hold). Each mail goes to FOLDER/mail-N.eml; each AUTH attempt adds a line to FOLDER/auth.log.
"""
import os
import socket
import ssl
import sys
import threading
import time

address, port, folder, mode, cert, key = sys.argv[1:7]
port = int(port)

if mode == "silent":
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(16)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)

if mode == "sink":
    def serve(connection):
        stream = connection.makefile("rb")
        connection.sendall(b"220 sink\r\n")
        for line in stream:
            command = line[:4].upper()
            if command == b"EHLO":
                connection.sendall(b"250-sink\r\n250 8BITMIME\r\n")
            elif command == b"DATA":
                connection.sendall(b"354 go on\r\n")
                size = 0
                for data in stream:
                    if data == b".\r\n":
                        break
                    size += len(data)
                with lock:
                    number = len([name for name in os.listdir(folder) if name.endswith(".eml")])
                    with open(os.path.join(folder, "mail-%d.eml" % number), "w") as out:
                        out.write("%d bytes\n" % size)
                connection.sendall(b"250 OK\r\n")
            elif command == b"QUIT":
                connection.sendall(b"221 bye\r\n")
                break
            else:
                connection.sendall(b"250 OK\r\n")
        connection.close()

    lock = threading.Lock()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(16)
    with open(os.path.join(folder, "ready"), "w"):
        pass
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

lock = threading.Lock()


class Handler:
    async def handle_DATA(self, server, session, envelope):
        with lock:
            number = len([name for name in os.listdir(folder) if name.endswith(".eml")])
            with open(os.path.join(folder, "mail-%d.eml.part" % number), "wb") as out:
                out.write(envelope.original_content)
            os.rename(os.path.join(folder, "mail-%d.eml.part" % number), os.path.join(folder, "mail-%d.eml" % number))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    with lock, open(os.path.join(folder, "auth.log"), "a") as log:
        log.write(mechanism + "\n")
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"edi" and auth_data.password == b"pw-4711"
    return AuthResult(success=ok)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
parameters = dict(authenticator=authenticator, auth_required=True)
if mode == "plain":
    controller = Controller(Handler(), hostname=address, port=port, auth_require_tls=False, **parameters)
elif mode == "starttls":
    controller = Controller(Handler(), hostname=address, port=port, tls_context=context, require_starttls=True,
                            **parameters)
else:
    # aiosmtpd counts only STARTTLS as TLS; this connection is TLS from its first byte.
    controller = Controller(Handler(), hostname=address, port=port, ssl_context=context, auth_require_tls=False,
                            **parameters)
controller.start()
with open(os.path.join(folder, "ready"), "w"):
    pass
while True:
    time.sleep(3600)
