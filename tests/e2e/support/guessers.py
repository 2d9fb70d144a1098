#!/usr/bin/python3
"""Guessers at many addresses: connections that send a wrong password without pause, one after another.

usage: guessers.py KIND ADDRESS PORT SOURCES CONNECTIONS FOLDER [NAME]
KIND web posts the login form as NAME (default berta); KIND oftp waits for the ready message and sends an SSID of the
Odette ID NAME. SOURCES are addresses separated by commas; each opens CONNECTIONS connections at once, and each
connection, once answered or closed, starts the next guess. Writes FOLDER/ready once every address has had a wrong
password judged, and FOLDER/answers with the count of each kind of answer every second. Runs until it is killed.
"""
import collections
import http.client
import os
import socket
import sys
import threading
import time

kind, address, port, sources, connections, folder = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
    sys.argv[4].split(","), int(sys.argv[5]), sys.argv[6]
name = sys.argv[7] if len(sys.argv) > 7 else ("berta" if kind == "web" else "O0013PEER")
answers = collections.Counter()
judged = set()
lock = threading.Lock()


def field(text, width):
    return text.encode("latin-1").ljust(width)[:width]


def stb(command):
    length = len(command) + 4
    return bytes([0x10, (length >> 16) & 0xFF, (length >> 8) & 0xFF, length & 0xFF]) + command


def receive(sock):
    data = b""
    while len(data) < 4 or len(data) < (data[1] << 16 | data[2] << 8 | data[3]):
        part = sock.recv(4096)
        if not part:
            return None
        data += part
    return data[4:(data[1] << 16 | data[2] << 8 | data[3])]


def web(source, turn):
    conn = http.client.HTTPConnection(address, port, timeout=120, source_address=(source, 0))
    try:
        conn.request("POST", "/user/login", "user=%s&pass=wrong%d" % (name, turn),
                     {"Content-Type": "application/x-www-form-urlencoded"})
        answer = conn.getresponse()
        answer.read()
        return str(answer.status)
    finally:
        conn.close()


def oftp(source, turn):
    with socket.create_connection((address, port), 120, (source, 0)) as sock:
        if not receive(sock):
            return "closed"
        ssid = (b"X5" + field(name, 25) + field("WRONG%d" % (turn % 1000), 8) + b"04096BNYN100N" + b" " * 12 + b"\r")
        sock.sendall(stb(ssid))
        answer = receive(sock)
        return "closed" if not answer else "ESID %s" % answer[1:3].decode("latin-1") if answer[:1] == b"F" else "other"


def guess(source):
    turn = 0
    while True:
        turn += 1
        try:
            answer = (web if kind == "web" else oftp)(source, turn)
        except OSError as error:
            answer = type(error).__name__
        with lock:
            answers[answer] += 1
            if answer in ("401", "ESID 04"):
                judged.add(source)
        if answer not in ("401", "ESID 04"):
            time.sleep(0.01)


for source in sources:
    for _ in range(connections):
        threading.Thread(target=guess, args=(source,), daemon=True).start()
ready = False
while True:
    time.sleep(1)
    with lock:
        text = " ".join("%s: %d" % item for item in sorted(answers.items()))
        ready = ready or len(judged) == len(sources)
    with open(folder + "/answers.tmp", "w") as stream:
        stream.write(text)
    os.replace(folder + "/answers.tmp", folder + "/answers")
    if ready and not os.path.exists(folder + "/ready"):
        open(folder + "/ready", "w").close()
