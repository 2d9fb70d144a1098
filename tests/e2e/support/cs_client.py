#!/usr/bin/python3
"""A remote client program of the client/server interface, written from docs/remote-protocol.md alone.

usage: cs_client.py ADDRESS PORT UPLOAD_FILE
Logs in as "anna" (limited to partner Acme) and "bert", and checks what each may do.
usage: cs_client.py --logins ADDRESS PORT USER PASSWORD...
Logs in once with each password, each time on a new connection, and prints the answer's code and its seconds.
usage: cs_client.py --login ADDRESS PORT USER PASSWORD
Logs in once and prints the answer's code and its text.
usage: cs_client.py --oftp ADDRESS PORT PARTNER DROP_FOLDER
Logs in as "anna", sends a file to the partner over OFTP and follows the job to its receipt; then drops a file into
the partner's folder of files to send back and reads their delivery from the inbox. Tells what it saw on stderr.
Each prints "ok" at the end; any failed check raises.
"""
import csv
import os
import socket
import struct
import sys
import time

MESSAGE, PARAM, TEXT, INTS, DATA, STREAM, STAMP = 1, 2, 4, 8, 16, 32, 64


class Reply:
    def __init__(self, handled, module=0, function=0, text=b"", ints=(), data=b"", stream=None):
        self.handled, self.module, self.function = handled, module, function
        self.text, self.ints, self.data, self.stream = text, list(ints), data, stream

    def int(self, index):
        return self.ints[index] if index < len(self.ints) else 0


class Connection:
    def __init__(self, address, port):
        self.sock = socket.create_connection((address, port), timeout=30)

    def exact(self, count):
        chunks, got = [], 0
        while got < count:
            chunk = self.sock.recv(min(count - got, 1 << 20))
            if not chunk:
                raise EOFError("closed by the server")
            chunks.append(chunk)
            got += len(chunk)
        return b"".join(chunks)

    def line(self):
        data = b""
        while not data.endswith(b"\r\n"):
            data += self.exact(1)
        return data.decode("cp1252")

    def int32(self):
        return struct.unpack(">i", self.exact(4))[0]

    def closed(self):
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True

    def send(self, module, function, text=None, ints=(), stream=None):
        flags, body = MESSAGE, struct.pack(">ii", module, function)
        if text:
            raw = text.encode("cp1252")
            flags |= TEXT
            body += struct.pack(">i", len(raw)) + raw
        if ints:
            flags |= INTS
            body += struct.pack(">i", 8 * len(ints)) + b"".join(struct.pack("<q", v) for v in ints)
        if stream is not None:
            flags |= STREAM
            body += struct.pack(">q", len(stream)) + stream
        self.sock.sendall(struct.pack(">i", flags) + body)

    def reply(self):
        flags = self.int32()
        if flags == 0:
            return Reply(False)
        module, function = struct.unpack(">ii", self.exact(8))
        reply = Reply(True, module, function)
        if flags & PARAM:
            self.exact(self.int32())
        if flags & TEXT:
            reply.text = self.exact(self.int32())
        if flags & INTS:
            raw = self.exact(self.int32())
            reply.ints = [struct.unpack("<q", raw[i:i + 8])[0] for i in range(0, len(raw), 8)]
        if flags & DATA:
            reply.data = self.exact(self.int32())
        if flags & STAMP:
            self.exact(self.int32())
        if flags & STREAM:
            reply.stream = self.exact(struct.unpack(">q", self.exact(8))[0])
        return reply

    def call(self, module, function, text=None, ints=(), stream=None):
        self.send(module, function, text, ints, stream)
        return self.reply()


class Client:
    """One logged-in user with its event connection."""

    def __init__(self, address, port, user, password):
        self.request = Connection(address, port)
        assert self.request.line() == "OFTPInterface Password.\r\n"
        self.connection_id = self.request.int32()
        login = self.request.call(0, 3, f"{user},{password}", [0])
        assert login.handled and login.int(0) == 0, (user, login.ints)
        self.module = self.request.call(0, 0, "Client/Server").int(0)
        assert self.module > 0
        self.id = self.request.call(self.module, 0, user).int(0)
        assert self.id >= 0
        self.events = Connection(address, port + 1)
        self.events.sock.sendall(struct.pack(">i", self.connection_id))
        assert self.events.line() == "Ready.\r\n"
        self.request.send(0, 1, ints=[self.connection_id, self.module])
        assert not self.request.reply().handled

    def call(self, function, text=None, ints=None, stream=None):
        return self.request.call(self.module, function, text, [self.id] + list(ints or []), stream)

    def event(self, function):
        while True:
            event = self.events.reply()
            if event.function == function:
                return event


def over_oftp(address, port, partner, drop):
    anna = Client(address, port, "anna", "Anna-Pw-1")
    anna.events.sock.settimeout(120)
    assert not anna.call(100, partner).handled
    assert anna.call(103, "ORDERS", stream=b"order from anna\r\n" * 1000).int(0) == 0
    assert not anna.call(101).handled
    # The job's lines may come before the news of the job itself.
    job, lines, gone = None, [], False
    while job is None or "EERP received" not in [status for of, status in lines if of == job] or not gone:
        event = anna.events.reply()
        if event.function == 10:
            job = event.int(1)
            print(f"event 10: job {job} for {event.text.decode('cp1252')}", file=sys.stderr)
            anna.call(300, ints=[job])
        elif event.function == 12:
            line = next(csv.reader([event.text.decode("cp1252")]))
            lines.append((event.int(1), line[4]))
            print(f"event 12: {line}", file=sys.stderr)
        elif event.function in (11, 30, 31):
            print(f"event {event.function}: job {event.int(1)} {event.ints[2:]}", file=sys.stderr)
            gone = gone or (event.function == 11 and event.int(1) == job)
    statuses = [status for of, status in lines if of == job]
    assert statuses[:3] == ["Outgoing connection", "Start session", "Start sending"], statuses
    assert "End sending" in statuses, statuses
    box = anna.call(3).text.decode("cp1252")
    assert "EERP received" in box and "ORDERS" in box, box
    assert anna.call(106, ints=[job]).int(0) == -1  # done, and so gone

    os.makedirs(drop, exist_ok=True)
    staged = os.path.join(os.path.dirname(os.path.normpath(drop)), "INVOIC")
    with open(staged, "wb") as answer:
        answer.write(b"invoice for anna")
    os.rename(staged, os.path.join(drop, "INVOIC"))
    delivery = anna.event(20)
    line = delivery.text.decode("cp1252")
    print(f"event 20: {line}", file=sys.stderr)
    parts = next(csv.reader([line], delimiter="|"))
    assert parts[0] == partner and parts[1].startswith("0,1,"), line
    name = next(csv.reader([parts[2]]))[0]
    assert anna.call(5, ints=[1]).text.decode("cp1252").splitlines() == [line]
    read = anna.request.call(anna.module, 201, f"{partner}|{name}")
    assert read.stream == b"invoice for anna", (name, read.handled, read.ints, read.stream)
    assert not anna.call(203, ints=[delivery.int(3)]).handled
    assert anna.call(5, ints=[0]).text == b""
    # By now the first connection has ended, and the box says so.
    box = [next(csv.reader([line])) for line in anna.call(3).text.decode("cp1252").splitlines()]
    assert [line[4] for line in box if line[2] == str(job)][-1] == "End connection", box
    print("ok")


def logins(address, port, user, passwords):
    for password in passwords:
        request = Connection(address, port)
        assert request.line() == "OFTPInterface Password.\r\n"
        request.int32()
        begin = time.monotonic()
        login = request.call(0, 3, f"{user},{password}", [0])
        print(login.int(0), round(time.monotonic() - begin, 2))
        request.sock.close()


def login(address, port, user, password):
    request = Connection(address, port)
    assert request.line() == "OFTPInterface Password.\r\n"
    request.int32()
    answer = request.call(0, 3, f"{user},{password}", [0])
    print(answer.int(0), answer.text.decode("cp1252"))


def main():
    if sys.argv[1] == "--login":
        return login(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    if sys.argv[1] == "--logins":
        return logins(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:])
    if sys.argv[1] == "--oftp":
        return over_oftp(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    address, port, upload = sys.argv[1], int(sys.argv[2]), open(sys.argv[3], "rb").read()
    anna = Client(address, port, "anna", "Anna-Pw-1")
    bert = Client(address, port, "bert", "Bert-Pw-2")

    # The addresses that each may use.
    assert [line.split("~")[0] for line in anna.call(2).text.decode("cp1252").splitlines()] == ["Acme"]
    assert sorted(line.split("~")[0] for line in bert.call(2).text.decode("cp1252").splitlines()) == ["Acme", "Other"]

    # Upload and a job.
    assert not anna.call(100, "Acme").handled
    assert anna.call(103, "big.bin", stream=upload).int(0) == 0
    assert "big.bin" in anna.call(6, "Acme").text.decode("cp1252")
    assert not anna.call(101).handled
    created = anna.event(10)
    job = created.int(1)
    assert created.text == b"Acme" and created.int(0) == anna.id
    assert anna.call(106, ints=[job]).int(0) in (0, 1)
    assert f"{job}~Acme" in anna.call(4).text.decode("cp1252")

    # Bert's job for a partner that anna may not see.
    assert not bert.call(100, "Other").handled
    assert bert.call(103, "b.txt", stream=b"bert's").int(0) == 0
    assert not bert.call(101).handled
    bert_job = bert.event(10).int(1)

    # A delivery in the inbox, and its file.
    inbox = anna.call(5, ints=[1]).text.decode("cp1252")
    assert inbox.startswith("Acme|") and len(inbox.splitlines()) == 1, inbox
    file = anna.request.call(anna.module, 201, "Acme|delivery.txt")
    assert file.stream == b"delivered to anna", file.stream

    # What a limited user may not reach: (function, text, integers after the client id).
    refused = [
        (100, "Other", []),               # an upload for another partner
        (6, "Other", []),                 # another partner's upload folder
        (201, "Other|secret.txt", []),    # another partner's file
        (204, "Other|secret.txt", []),
        (201, "Acme|..\\..\\Other\\secret.txt", []),  # out of the folder
        (201, "Acme|/etc/passwd", []),
        (204, "Acme|../Other/secret.txt", []),
        (202, "Acme|sub/../../Other/secret.txt", []),
        (111, "Other", []),
        (120, "Other", []),
        (112, "Acme", []), (121, "Acme", []),  # no upload begun
    ]
    for function, text, ints in refused:
        reply = anna.call(function, text, ints)
        assert not reply.handled, (function, text, reply.ints)
    assert anna.call(106, ints=[bert_job]).int(0) == -1     # another user's job of a hidden partner
    assert not anna.call(300, ints=[bert_job]).handled
    assert anna.request.call(anna.module, 0, "bert").int(0) == -1  # another user's id
    assert not anna.request.call(anna.module, 3, ints=[bert.id]).handled  # another user's client id
    assert not anna.request.call(anna.module, 5, ints=[bert.id, 0]).handled
    assert not anna.request.call(anna.module, 104, ints=[bert.id, bert_job, 1]).handled
    assert not anna.call(104, ints=[bert_job, 1]).handled  # another user's job, with anna's own id
    assert bert.call(106, ints=[bert_job]).int(0) != -1     # still there
    anna.request.send(0, 1, ints=[bert.connection_id, anna.module])  # another connection's events
    assert not anna.request.reply().handled
    thief = Connection(address, port + 1)
    thief.sock.sendall(struct.pack(">i", bert.connection_id))  # bert's event connection is attached already
    assert thief.closed()
    assert not anna.call(103, "..\\..\\evil.bin", stream=b"e" * 10).handled  # a name out of the folder
    # Before a login a lying length ends the connection instead of being believed.
    liar = Connection(address, port)
    liar.line()
    liar.int32()
    liar.sock.sendall(struct.pack(">iii", MESSAGE | TEXT, 0, 3) + struct.pack(">i", 0x7FFFFFFF) + b"anna")
    assert liar.closed()
    # 103 without 100 is refused, and leaves no file.
    assert anna.call(103, "stray.bin", stream=b"x" * 1000).int(0) == 1

    # A job is made only of an upload that 100 began: after 102 the file stays where it is.
    assert not anna.call(100, "Acme").handled
    assert anna.call(103, "kept.bin", stream=b"k" * 100).int(0) == 0
    assert not anna.call(102).handled
    assert not anna.call(101).handled
    assert "kept.bin" in anna.call(6, "Acme").text.decode("cp1252")
    # Each hears only of its own jobs: anna's next news is of her new job, not of bert's, made or deleted before.
    assert not anna.call(100, "Acme").handled
    assert not anna.call(101).handled
    second = anna.event(10)
    assert second.text == b"Acme" and second.int(1) not in (job, bert_job), (second.text, second.ints)
    assert not bert.call(104, ints=[bert_job, 1]).handled
    assert bert.event(11).int(1) == bert_job
    assert not anna.call(104, ints=[second.int(1), 1]).handled
    while (deleted := anna.event(11).int(1)) != second.int(1):
        assert deleted != bert_job

    # A second login of anna is refused unless forced; forced, it ends the first session.
    again = Connection(address, port)
    again.line()
    again.int32()
    assert again.call(0, 3, "anna,Anna-Pw-1", [0]).int(0) == 1
    assert again.call(0, 3, "anna,Anna-Pw-1", [1]).int(0) == 0
    assert anna.request.closed()
    client_id = again.call(anna.module, 0, "anna").int(0)
    assert not again.call(anna.module, 100, "Acme", [client_id]).handled
    # An upload that announces 1 MiB and breaks off after 1000 bytes.
    again.sock.sendall(struct.pack(">iii", MESSAGE | TEXT | INTS | STREAM, anna.module, 103)
                       + struct.pack(">i", 7) + b"cut.bin" + struct.pack(">i", 8) + struct.pack("<q", client_id)
                       + struct.pack(">q", 1 << 20) + b"c" * 1000)
    again.sock.close()
    print("ok")


if __name__ == "__main__":
    main()
