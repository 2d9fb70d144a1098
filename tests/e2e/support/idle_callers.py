#!/usr/bin/python3
"""Callers that open connections from an address of their own and never say a word.

usage: idle_callers.py ADDRESS PORT SOURCES COUNT FOLDER
SOURCES are addresses separated by commas, which the connections take in turn.
Keeps FOLDER/refused at the number of connections that the program has closed so far, from the moment all are open,
when it writes FOLDER/ready as well; FOLDER/closed once the program has closed every one. Holds the connections until
it is killed.
"""
import os
import socket
import sys
import time

address, port, sources, count, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","), int(sys.argv[4]), sys.argv[5]
calls = []
for i in range(count):
    s = socket.socket()
    s.bind((sources[i % len(sources)], 0))
    s.connect((address, port))
    calls.append(s)


def closed(s):
    s.setblocking(False)
    try:
        while s.recv(65536):
            pass
        return True
    except BlockingIOError:
        return False
    except OSError:
        return True


shown = None
while True:
    count = sum(closed(s) for s in calls)
    if count != shown:
        with open(folder + "/refused.tmp", "w") as stream:
            stream.write(str(count))
        os.replace(folder + "/refused.tmp", folder + "/refused")
        if shown is None:
            open(folder + "/ready", "w").close()
        shown = count
    if count == len(calls):
        break
    time.sleep(0.1)
open(folder + "/closed", "w").close()
time.sleep(600)
