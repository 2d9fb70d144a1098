#!/usr/bin/python3
"""Load for the client/server interface, on its documented protocol.

usage: cs_load.py ADDRESS PORT USERS FILE
Logs in the users "u0" to "u<USERS-1>" (password "Pw-<n>") all at once, and each uploads FILE for partner "Acme",
creates a job and waits for its event. Prints the seconds that the uploads took.
"""
import socket
import struct
import sys
import threading
import time


def exact(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return bytes(data)


def line(sock):
    data = b""
    while not data.endswith(b"\r\n"):
        data += exact(sock, 1)
    return data


def request(sock, module, function, text=b"", ints=(), stream_size=None):
    flags, body = 1, struct.pack(">ii", module, function)
    if text:
        flags |= 4
        body += struct.pack(">i", len(text)) + text
    if ints:
        flags |= 8
        body += struct.pack(">i", 8 * len(ints)) + b"".join(struct.pack("<q", v) for v in ints)
    if stream_size is not None:
        flags |= 32
        body += struct.pack(">q", stream_size)
    sock.sendall(struct.pack(">i", flags) + body)


def reply(sock):
    flags = struct.unpack(">i", exact(sock, 4))[0]
    if flags == 0:
        return None, []
    function = struct.unpack(">ii", exact(sock, 8))[1]
    text, ints = b"", []
    if flags & 2:
        exact(sock, struct.unpack(">i", exact(sock, 4))[0])
    if flags & 4:
        text = exact(sock, struct.unpack(">i", exact(sock, 4))[0])
    if flags & 8:
        raw = exact(sock, struct.unpack(">i", exact(sock, 4))[0])
        ints = [struct.unpack("<q", raw[i:i + 8])[0] for i in range(0, len(raw), 8)]
    if flags & 16:
        exact(sock, struct.unpack(">i", exact(sock, 4))[0])
    return function, ints


def run(address, port, user, path, ready, go, results):
    sock = socket.create_connection((address, port), timeout=300)
    line(sock)
    connection = struct.unpack(">i", exact(sock, 4))[0]
    number = user[1:]
    request(sock, 0, 3, f"{user},Pw-{number}".encode(), [0])
    assert reply(sock)[1][0] == 0
    request(sock, 0, 0, b"Client/Server")
    module = reply(sock)[1][0]
    request(sock, module, 0, user.encode())
    client = reply(sock)[1][0]
    events = socket.create_connection((address, port + 1), timeout=300)
    events.sendall(struct.pack(">i", connection))
    line(events)
    request(sock, 0, 1, ints=[connection, module])
    reply(sock)
    ready.release()
    go.wait()
    request(sock, module, 100, b"Acme", [client])
    reply(sock)
    size = 0
    with open(path, "rb") as data:
        size = data.seek(0, 2)
        data.seek(0)
        request(sock, module, 103, f"{user}.bin".encode(), [client], size)
        while True:
            block = data.read(1 << 20)
            if not block:
                break
            sock.sendall(block)
    assert reply(sock)[1][0] == 0
    request(sock, module, 101, ints=[client])
    reply(sock)
    while reply(events)[0] != 10:
        pass
    results.append(user)


def main():
    address, port, users, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    ready, go, results = threading.Semaphore(0), threading.Event(), []
    threads = [threading.Thread(target=run, args=(address, port, f"u{n}", path, ready, go, results))
               for n in range(users)]
    for thread in threads:
        thread.start()
    for _ in threads:
        ready.acquire()
    start = time.monotonic()
    go.set()
    for thread in threads:
        thread.join()
    assert len(results) == users, (len(results), users)
    print(f"{time.monotonic() - start:.3f}")


if __name__ == "__main__":
    main()
