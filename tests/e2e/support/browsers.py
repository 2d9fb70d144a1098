#!/usr/bin/python3
"""Browsers that ask for the login page all at once, as an office behind one address does.

usage: browsers.py ADDRESS PORT SOURCES COUNT
Opens COUNT connections from SOURCES (addresses separated by commas, taken in turn), then sends the request on each
and reads every answer. Prints the number of pages answered with 200 and the seconds from the first connection to the
last answer.
"""
import selectors
import socket
import sys
import time

address, port, sources, count = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","), int(sys.argv[4])
begin = time.monotonic()
calls = []
for i in range(count):
    s = socket.socket()
    s.bind((sources[i % len(sources)], 0))
    s.connect((address, port))
    calls.append(s)
request = ("GET /user/loginform HTTP/1.1\r\nHost: %s:%d\r\nConnection: close\r\n\r\n" % (address, port)).encode()
chooser = selectors.DefaultSelector()
answers = {}
for s in calls:
    try:
        s.sendall(request)
    except OSError:
        continue
    answers[s] = b""
    chooser.register(s, selectors.EVENT_READ)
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
