#!/usr/bin/python3
"""Browsers that ask for the login page all at once, as an office behind one address does.

usage: browsers.py ADDRESS PORT SOURCES COUNT [eager]
Opens COUNT connections from SOURCES (addresses separated by commas, taken in turn), then sends the request on each
and reads every answer; "eager" sends each request as soon as its connection is open, as a browser does. Prints the number of pages answered with 200 and the seconds from the first connection to the
last answer.
"""
import selectors
import socket
import sys
import time

address, port, sources, count = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","), int(sys.argv[4])
eager = len(sys.argv) > 5 and sys.argv[5] == "eager"
request = ("GET /user/loginform HTTP/1.1\r\nHost: %s:%d\r\nConnection: close\r\n\r\n" % (address, port)).encode()
chooser = selectors.DefaultSelector()
answers = {}


def ask(s):
    try:
        s.sendall(request)
    except OSError:
        return
    answers[s] = b""
    chooser.register(s, selectors.EVENT_READ)


begin = time.monotonic()
calls = []
for i in range(count):
    s = socket.socket()
    s.bind((sources[i % len(sources)], 0))
    s.connect((address, port))
    if eager:
        ask(s)
    else:
        calls.append(s)
for s in calls:
    ask(s)
while chooser.get_map():
    for key, _ in chooser.select(timeout=60):
        s = key.fileobj
        try:
            part = s.recv(65536)
        except OSError:
            part = b""
        if part:
            answers[s] += part
        else:
            chooser.unregister(s)
            s.close()
pages = sum(1 for answer in answers.values() if answer.startswith(b"HTTP/1.1 200") and b"/user/login" in answer)
print(pages, "%.3f" % (time.monotonic() - begin))
