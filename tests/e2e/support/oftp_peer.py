#!/usr/bin/python3
"""A small OFTP peer that judges the program from outside.

Written from RFC 2204 (OFTP 1.3) and RFC 5024 (OFTP 2.0), with the 1.4 layouts of SFID, EERP and NERP (eight-digit
dates, a ten-digit time with counter, the NERP). It speaks over TCP with Stream Transmission Buffers (RFC 5024, 10.2),
calls or is called, sends and receives files in the formats U, T, F and V with restart, credit and buffer compression,
owes and answers EERP and NERP, and knows no security of level 2.0 but TLS with a client certificate (RFC 5024,
10.3). Standard library only.

Everything it sees goes into a JSON report, which the tests read.
"""

import argparse
import datetime
import hashlib
import json
import os
import socket
import ssl
import sys

LEVELS = {"1.2": 1, "1.3": 2, "1.4": 4, "2.0": 5}
CR = b"\r"


class Cut(Exception):
    """The test asked the peer to break the connection here."""


class Ended(Exception):
    """The partner ended the session, or the connection."""


def field(text, width):
    data = text.encode("latin-1") if isinstance(text, str) else text
    return data[:width].ljust(width, b" ")


def num(value, width):
    return str(value).rjust(width, "0")[-width:].encode("ascii")


def text_of(data):
    return data.decode("latin-1").rstrip(" ")


def number_of(data):
    text = data.decode("latin-1")
    if not text.isdigit():
        raise ValueError("not a number: %r" % text)
    return int(text)


class Wire:
    """Stream Transmission Buffers: a 4-byte header (version 1, no flags, 24-bit length with itself) and a command."""

    def __init__(self, sock, trace):
        self.sock = sock
        self.trace = trace

    def send(self, command):
        length = len(command) + 4
        self.sock.sendall(bytes([0x10, (length >> 16) & 0xFF, (length >> 8) & 0xFF, length & 0xFF]) + command)
        self.trace.append(">" + command[:1].decode("latin-1"))

    def _exactly(self, count):
        data = b""
        while len(data) < count:
            part = self.sock.recv(count - len(data))
            if not part:
                raise Ended("connection closed")
            data += part
        return data

    def receive(self):
        header = self._exactly(4)
        if header[0] >> 4 != 1:
            raise ValueError("stream header version %d" % (header[0] >> 4))
        length = (header[1] << 16 | header[2] << 8 | header[3]) - 4
        if length <= 0:
            raise ValueError("empty stream buffer")
        command = self._exactly(length)
        self.trace.append("<" + command[:1].decode("latin-1"))
        return command


class Options:
    def __init__(self, args):
        self.level = LEVELS[args.level]
        self.own_id = args.own_id
        self.password = args.password
        self.partner_id = args.partner_id
        self.partner_password = args.partner_password
        self.dest = args.dest or args.partner_id
        self.buffer = args.buffer
        self.credit = args.credit
        self.compress = args.compress
        self.restart = not args.no_restart
        self.mode = args.mode
        self.cut_after = args.cut_after
        self.give_up_after = args.give_up_after
        self.cut_before_rtr = args.cut_before_rtr
        self.cut_before_efpa = args.cut_before_efpa
        self.nerp = dict(item.split("=", 1) for item in args.nerp)
        self.state = args.state
        self.inbox = args.inbox
        os.makedirs(self.state, exist_ok=True)
        os.makedirs(self.inbox, exist_ok=True)


class OutFile:
    """A file to send: `path[,dsn[,format[,lrecl]]]`."""

    def __init__(self, spec):
        parts = spec.split(",")
        self.path = parts[0]
        self.dsn = parts[1] if len(parts) > 1 and parts[1] else os.path.basename(self.path).upper()
        self.format = parts[2] if len(parts) > 2 and parts[2] else "U"
        self.lrecl = int(parts[3]) if len(parts) > 3 and parts[3] else 0
        with open(self.path, "rb") as stream:
            data = stream.read()
        if self.format == "F":
            self.records = [data[i:i + self.lrecl] for i in range(0, len(data), self.lrecl)]
        elif self.format == "V":
            self.records = [line.rstrip(b"\r") for line in data.split(b"\n")]
            if self.records and self.records[-1] == b"":
                self.records.pop()
            self.lrecl = max([len(r) for r in self.records] + [1])
        else:
            self.records = None
        self.data = data
        stamp = datetime.datetime.fromtimestamp(os.path.getmtime(self.path))
        self.date = stamp.strftime("%Y%m%d")
        self.time = stamp.strftime("%H%M%S")
        self.counter = 1

    def octets(self):
        if self.records is None:
            return len(self.data)
        return sum(len(r) for r in self.records)

    def units(self):
        """What a restart position counts: records, or 1024-byte blocks."""
        if self.records is not None:
            return len(self.records)
        return len(self.data) // 1024


class Session:
    def __init__(self, sock, options, initiator, report):
        self.options = options
        self.initiator = initiator
        self.report = report
        self.wire = Wire(sock, report["trace"])
        self.level = options.level
        self.buffer = options.buffer
        self.credit = options.credit
        self.compress = options.compress
        self.restart = options.restart
        self.outgoing = []
        self.owed = []
        self.sent_bytes = 0
        self.received_bytes = 0

    # Commands, as each level lays them out

    def ssid(self):
        auth = b"N" if self.level >= 5 else b" "
        return (b"X" + str(self.level).encode() + field(self.options.own_id, 25) + field(self.options.password, 8) +
                num(self.buffer, 5) + self.options.mode.encode() + (b"Y" if self.compress else b"N") +
                (b"Y" if self.restart else b"N") + b"N" + num(self.credit, 3) + auth + b"    " + b" " * 8 + CR)

    def datetime_fields(self, date, time, counter, reserved):
        if self.level >= 4:
            return b" " * (reserved - 6) + field(date, 8) + field(time, 6) + num(counter, 4)
        return b" " * reserved + field(date[2:], 6) + field(time, 6)

    def sfid(self, out, restart):
        head = b"H" + field(out.dsn, 26) + self.datetime_fields(out.date, out.time, out.counter, 9) + b" " * 8
        head += field(self.options.dest, 25) + field(self.options.own_id, 25) + out.format.encode()
        size = (out.octets() + 1023) // 1024
        head += num(out.lrecl if out.format in "FV" else 0, 5)
        if self.level >= 5:
            return head + num(size, 13) + num(size, 13) + num(restart, 17) + b"00" + b"00" + b"0" + b"0" + b"N" + b"000"
        return head + num(size, 7) + num(restart, 9)

    def parse_sfid(self, command):
        dsn = text_of(command[1:27])
        if self.level >= 4:
            date, time, counter = text_of(command[30:38]), text_of(command[38:44]), number_of(command[44:48])
        else:
            date, time, counter = "20" + text_of(command[36:42]), text_of(command[42:48]), 1
        info = {"dsn": dsn, "date": date, "time": time, "counter": counter, "dest": text_of(command[56:81]),
                "orig": text_of(command[81:106]), "format": command[106:107].decode(),
                "lrecl": number_of(command[107:112])}
        if self.level >= 5:
            info["size"] = number_of(command[112:125])
            info["restart"] = number_of(command[138:155])
            info["security"] = [number_of(command[155:157]), number_of(command[157:159]), command[159] - 48,
                                command[160] - 48]
            length = number_of(command[162:165])
            info["description"] = command[165:165 + length].decode("utf-8")
        else:
            info["size"] = number_of(command[112:119])
            info["restart"] = number_of(command[119:128])
        return info

    def count_field(self):
        return 17 if self.level >= 5 else 9

    def reason_text(self, command, at):
        length = number_of(command[at:at + 3])
        return command[at + 3:at + 3 + length].decode("utf-8")

    def esid(self, reason, text=""):
        if self.level >= 5:
            data = text.encode("utf-8")
            return b"F" + num(reason, 2) + num(len(data), 3) + data + CR
        if self.level >= 2:
            return b"F" + num(reason, 2) + CR
        return b"F" + num(reason, 2)

    def receipt(self, owed):
        """The EERP, or the NERP of level 1.4 and up, that repeats the file's identity as it came."""
        if owed.get("nerp") is not None and self.level >= 4:
            command = b"N" + field(owed["dsn"], 26) + b" " * 6 + field(owed["date"], 8) + field(owed["time"], 6)
            command += num(owed["counter"], 4) + field(owed["orig"], 25) + field(owed["dest"], 25)
            command += field(self.options.own_id, 25) + num(owed["nerp"], 2)
            if self.level >= 5:
                command += b"000" + b"\0\0\0\0"
            return command
        command = b"E" + field(owed["dsn"], 26) + self.datetime_fields(owed["date"], owed["time"], owed["counter"], 9)
        command += b" " * 8 + field(owed["orig"], 25) + field(owed["dest"], 25)
        if self.level >= 5:
            command += b"\0\0\0\0"
        return command

    def parse_receipt(self, command):
        if command[:1] == b"N":
            return {"dsn": text_of(command[1:27]), "date": text_of(command[33:41]), "time": text_of(command[41:47]),
                    "counter": number_of(command[47:51]), "dest": text_of(command[51:76]),
                    "orig": text_of(command[76:101]), "creator": text_of(command[101:126]),
                    "reason": number_of(command[126:128]),
                    "text": self.reason_text(command, 128) if self.level >= 5 else ""}
        if self.level >= 4:
            date, time, counter = text_of(command[30:38]), text_of(command[38:44]), number_of(command[44:48])
        else:
            date, time, counter = text_of(command[36:42]), text_of(command[42:48]), 1
        return {"dsn": text_of(command[1:27]), "date": date, "time": time, "counter": counter,
                "dest": text_of(command[56:81]), "orig": text_of(command[81:106])}

    # Start

    def start(self):
        if self.initiator:
            ready = self.wire.receive()
            if ready != b"IODETTE FTP READY \r":
                raise ValueError("bad SSRM %r" % ready)
            self.wire.send(self.ssid())
            if self.options.give_up_after:
                self.wire.sock.settimeout(self.options.give_up_after)
            answer = self.expect(b"X")
            self.wire.sock.settimeout(60)
            self.take_ssid(answer, responder=False)
        else:
            self.wire.send(b"IODETTE FTP READY \r")
            command = self.expect(b"X")
            self.take_ssid(command, responder=True)
            self.wire.send(self.ssid())

    def take_ssid(self, command, responder):
        if len(command) != 61:
            return self.abort(6, "SSID of %d bytes" % len(command))
        code, password = text_of(command[2:27]), text_of(command[27:35])
        self.report["partner_ssid"] = code
        if self.options.partner_id and code != self.options.partner_id:
            return self.abort(3)
        if self.options.partner_password is not None and password != self.options.partner_password:
            return self.abort(4)
        level = command[1] - 48
        buffer, credit = number_of(command[35:40]), number_of(command[44:47])
        if responder:
            self.level = min(self.level, level)
        elif level > self.level or buffer > self.buffer or credit > self.credit:
            return self.abort(10, "the answer may not raise what was offered")
        else:
            self.level = level
        if self.level not in (1, 2, 4, 5) or buffer < 128 or credit < 1:
            return self.abort(10)
        self.buffer = min(self.buffer, buffer)
        self.credit = min(self.credit, credit)
        self.compress = self.compress and command[41:42] == b"Y"
        self.restart = self.restart and command[42:43] == b"Y"
        theirs = command[40:41].decode()
        if (theirs == "S" and self.options.mode == "S") or (theirs == "R" and self.options.mode == "R"):
            return self.abort(10)
        self.report["level"] = self.level
        self.report["buffer"] = self.buffer
        self.report["credit"] = self.credit

    def expect(self, *kinds):
        command = self.wire.receive()
        if command[:1] == b"F":
            self.take_esid(command)
        if command[:1] not in kinds:
            self.abort(2, "unexpected %r" % command[:1])
        return command

    def take_esid(self, command):
        self.report["esid_received"] = int(command[1:3]) if command[1:3].isdigit() else 99
        if self.level >= 5 and len(command) >= 6:
            self.report["esid_text"] = self.reason_text(command, 3)
        raise Ended("ESID")

    def abort(self, reason, text=""):
        self.report["esid_sent"] = reason
        self.wire.send(self.esid(reason, text))
        raise Ended("we ended the session with %d %s" % (reason, text))

    # Speaker

    def speak(self, by_change):
        sent = False
        while self.outgoing:
            out = self.outgoing.pop(0)
            sent = True
            if self.send_file(out):
                self.wire.send(b"R")
                return
        while self.owed:
            owed = self.owed.pop(0)
            sent = True
            self.wire.send(self.receipt(owed))
            if self.options.cut_before_rtr:
                raise Cut("before RTR")
            self.expect(b"P")
            self.report["receipts_sent"].append(owed["dsn"])
        if by_change and not sent:
            self.report["esid_sent"] = 0
            self.wire.send(self.esid(0))
            raise Ended("done")
        self.wire.send(b"R")

    def send_file(self, out):
        """Sends one file; true when the listener asked for the direction to change."""
        marker = os.path.join(self.options.state, "sending-" + out.dsn)
        offer = out.units() if self.restart and os.path.exists(marker) else 0
        self.wire.send(self.sfid(out, offer))
        answer = self.expect(b"2", b"3")
        entry = {"dsn": out.dsn, "offered": offer}
        self.report["sent"].append(entry)
        if answer[:1] == b"3":
            entry["outcome"] = "SFNA"
            entry["reason"] = number_of(answer[1:3])
            entry["retry"] = answer[3:4] == b"Y"
            if self.level >= 5:
                entry["text"] = self.reason_text(answer, 4)
            return False
        position = number_of(answer[1:1 + self.count_field()])
        if position > offer:
            self.abort(2, "restart beyond the offer")
        entry["restart"] = position
        open(marker, "w").close()
        if self.send_data(out, position) == 0:
            self.expect(b"C")  # a spent credit holds back the EFID too
        records = len(out.records) if out.records is not None else 0
        self.wire.send(b"T" + num(records, self.count_field()) + num(out.octets(), 17 if self.level >= 5 else 12))
        if self.options.cut_before_efpa:
            raise Cut("before EFPA")
        answer = self.expect(b"4", b"5")
        if answer[:1] == b"5":
            entry["outcome"] = "EFNA"
            entry["reason"] = number_of(answer[1:3])
            if self.level >= 5:
                entry["text"] = self.reason_text(answer, 3)
            return False
        entry["outcome"] = "EFPA"
        os.remove(marker)
        return answer[1:2] == b"Y"

    def subrecords(self, data, end_of_record):
        """Subrecord headers (RFC 5024, 7.3): end of record, compressed, and a count of up to 63."""
        parts = []
        i = 0
        while i < len(data) or (not parts and end_of_record):
            run = 1
            while self.compress and i + run < len(data) and run < 63 and data[i + run] == data[i]:
                run += 1
            if self.compress and run >= 3:
                parts.append([0x40 | run, data[i:i + 1]])
                i += run
                continue
            chunk = data[i:i + 63]
            parts.append([len(chunk), chunk])
            i += len(chunk)
        if end_of_record:
            parts[-1][0] |= 0x80
        return parts

    def send_data(self, out, position):
        if out.records is None:
            pieces = [(out.data[position * 1024:], False)]
        else:
            pieces = [(record, True) for record in out.records[position:]]
        credit = self.credit
        buffer = bytearray(b"D")
        for data, eor in pieces:
            for header, chunk in self.subrecords(data, eor):
                if len(buffer) + 1 + len(chunk) > self.buffer:
                    credit = self.flush(buffer, credit)
                    buffer = bytearray(b"D")
                buffer += bytes([header]) + chunk
        if len(buffer) > 1:
            credit = self.flush(buffer, credit)
        return credit

    def flush(self, buffer, credit):
        if credit == 0:
            self.expect(b"C")
            credit = self.credit
        self.wire.send(bytes(buffer))
        self.sent_bytes += len(buffer) - 1
        if self.options.cut_after is not None and self.sent_bytes >= self.options.cut_after:
            raise Cut("while sending")
        return credit - 1

    # Listener

    def listen(self):
        incoming = None
        buffers = 0
        while True:
            command = self.wire.receive()
            kind = command[:1]
            if kind == b"F":
                self.take_esid(command)
            elif kind == b"H":
                incoming = self.start_receiving(command)
                buffers = 0
            elif kind == b"D" and incoming:
                self.decode(command[1:], incoming)
                buffers += 1
                self.received_bytes += len(command) - 1
                if self.options.cut_after is not None and self.received_bytes >= self.options.cut_after:
                    raise Cut("while receiving")
                if buffers == self.credit:
                    self.wire.send(b"C  ")
                    buffers = 0
            elif kind == b"T" and incoming:
                self.end_receiving(command, incoming)
                incoming = None
            elif kind in (b"E", b"N"):
                receipt = self.parse_receipt(command)
                self.report["eerps" if kind == b"E" else "nerps"].append(receipt)
                if self.options.cut_before_rtr:
                    raise Cut("before RTR")
                self.wire.send(b"P")
            elif kind == b"R":
                return
            else:
                self.abort(2, "unexpected %r" % kind)

    def part_file(self, info):
        return os.path.join(self.options.state, "%s_%s_%s.part" % (info["dsn"], info["date"], info["time"]))

    def start_receiving(self, command):
        info = self.parse_sfid(command)
        if self.options.mode == "S":
            self.abort(2, "we only send")
        if info["dest"] != self.options.own_id:
            self.wire.send(b"3" + b"03" + b"N" + (b"000" if self.level >= 5 else b""))
            self.report["refused"].append(info["dsn"])
            return None
        part = self.part_file(info)
        kept = 0
        if info["restart"] and os.path.exists(part):
            with open(part, "rb") as stream:
                data = stream.read()
            unit = info["lrecl"] if info["format"] == "F" else 1024
            if info["format"] == "V":
                kept = min(info["restart"], data.count(b"\n"))
                lines = data.split(b"\n")[:kept]
                data = b"".join(line + b"\n" for line in lines)
            else:
                kept = min(info["restart"], len(data) // unit)
                data = data[:kept * unit]
            with open(part, "wb") as stream:
                stream.write(data)
        else:
            open(part, "wb").close()
        info["answered"] = kept
        info["bytes_at_start"] = os.path.getsize(part)
        self.wire.send(b"2" + num(kept, self.count_field()))
        info["stream"] = open(part, "ab")
        info["record"] = bytearray()
        return info

    def decode(self, data, info):
        i = 0
        while i < len(data):
            header = data[i]
            count = header & 0x3F
            if header & 0x40:
                piece = data[i + 1:i + 2] * count
                i += 2
            else:
                piece = data[i + 1:i + 1 + count]
                if len(piece) != count:
                    raise ValueError("subrecord beyond the buffer")
                i += 1 + count
            if info["format"] == "V":
                info["record"] += piece
                if header & 0x80:
                    info["stream"].write(bytes(info["record"]) + b"\n")
                    info["record"] = bytearray()
            else:
                info["stream"].write(piece)

    def end_receiving(self, command, info):
        info["stream"].close()
        part = self.part_file(info)
        name = os.path.join(self.options.inbox, info["dsn"])
        os.replace(part, name)
        with open(name, "rb") as stream:
            data = stream.read()
        width = self.count_field()
        entry = {key: info[key] for key in ("dsn", "date", "time", "counter", "dest", "orig", "format", "restart",
                                            "answered")}
        entry.update({"path": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                      "units": number_of(command[1 + width:])})
        self.report["received"].append(entry)
        self.wire.send(b"4N")
        owed = {"dsn": info["dsn"], "date": info["date"], "time": info["time"], "counter": info["counter"],
                "orig": info["orig"], "dest": info["dest"],
                "nerp": int(self.options.nerp[info["dsn"]]) if info["dsn"] in self.options.nerp else None}
        self.owed.append(owed)

    def run(self, files):
        self.outgoing = list(files)
        self.start()
        if self.initiator:
            self.speak(False)
        while True:
            self.listen()
            self.speak(True)


def empty_report():
    return {"result": None, "trace": [], "sent": [], "received": [], "eerps": [], "nerps": [], "refused": [],
            "receipts_sent": []}


def run_session(sock, options, initiator, files, report_file):
    report = empty_report()
    sock.settimeout(60)
    try:
        Session(sock, options, initiator, report).run(files)
    except Cut as cut:
        report["result"] = "cut " + str(cut)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
    except Ended as end:
        report["result"] = str(end)
    except (OSError, ValueError) as error:
        report["result"] = "error " + str(error)
    finally:
        sock.close()
    with open(report_file + ".tmp", "w") as stream:
        json.dump(report, stream, indent=1)
    os.replace(report_file + ".tmp", report_file)
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("role", choices=["call", "listen"])
    parser.add_argument("address")
    parser.add_argument("port", type=int)
    parser.add_argument("--level", default="2.0", choices=sorted(LEVELS))
    parser.add_argument("--own-id", required=True)
    parser.add_argument("--password", default="")
    parser.add_argument("--partner-id", default="")
    parser.add_argument("--partner-password", default=None)
    parser.add_argument("--dest", help="the destination of the files sent, if not the partner")
    parser.add_argument("--buffer", type=int, default=4096)
    parser.add_argument("--credit", type=int, default=100)
    parser.add_argument("--compress", action="store_true")
    parser.add_argument("--no-restart", action="store_true")
    parser.add_argument("--mode", default="B", choices=["S", "R", "B"])
    parser.add_argument("--send", action="append", default=[], help="path[,dsn[,format[,lrecl]]]")
    parser.add_argument("--nerp", action="append", default=[], help="dsn=reason: answer that file with a NERP")
    parser.add_argument("--give-up-after", type=float, help="hang up when the SSID is not answered within so many seconds")
    parser.add_argument("--cut-after", type=int, help="break the connection after so many data octets")
    parser.add_argument("--cut-before-rtr", action="store_true")
    parser.add_argument("--cut-before-efpa", action="store_true", help="break the connection right after the EFID")
    parser.add_argument("--state", required=True, help="partial files and restart marks")
    parser.add_argument("--inbox", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--calls", type=int, default=1, help="calls to take before ending, when listening")
    parser.add_argument("--port-file", help="where a listener writes its port once it listens")
    parser.add_argument("--source", help="the address to call from")
    parser.add_argument("--tls", nargs=3, metavar=("CERT", "KEY", "CA"),
                        help="call over TLS with this client certificate, trusting the server's issuer CA")
    args = parser.parse_args()
    options = Options(args)
    files = [OutFile(spec) for spec in args.send]
    if args.role == "call":
        sock = socket.create_connection((args.address, args.port), timeout=30,
                                        source_address=(args.source, 0) if args.source else None)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            context.check_hostname = False
            context.load_verify_locations(args.tls[2])
            context.load_cert_chain(args.tls[0], args.tls[1])
            try:
                sock = context.wrap_socket(sock)
            except OSError as error:
                sock.close()
                report = empty_report()
                report["result"] = "error " + str(error)
                with open(args.report, "w") as stream:
                    json.dump(report, stream, indent=1)
                return 1
        report = run_session(sock, options, True, files, args.report)
        return 0 if report["result"] in ("ESID", "done") else 1
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.address, args.port))
    server.listen(4)
    print("LISTENING %d" % server.getsockname()[1], flush=True)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as stream:
            stream.write(str(server.getsockname()[1]))
        os.replace(args.port_file + ".tmp", args.port_file)
    server.settimeout(300)
    for call in range(args.calls):
        sock, _ = server.accept()
        report_file = args.report if args.calls == 1 else "%s.%d" % (args.report, call + 1)
        run_session(sock, options, False, files if call == 0 else [], report_file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
