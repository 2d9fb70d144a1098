#!/usr/bin/python3
"""A caller from an address of its own that wants the program's first answer, with Python's own clients.

usage: first_answer.py web ADDRESS PORT SOURCE
       first_answer.py remote ADDRESS PORT SOURCE USER PASSWORD
Prints the status of the web server's answer to "GET /", or "logged in" once the remote-operation server has taken
the login. A caller that gets no answer within 20 seconds fails.
"""
import http.client
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cs_client  # noqa: E402

kind, address, port, source = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
if kind == "web":
    connection = http.client.HTTPConnection(address, port, timeout=20, source_address=(source, 0))
    connection.request("GET", "/")
    print(connection.getresponse().status)
else:
    user, password = sys.argv[5], sys.argv[6]
    client = cs_client.Connection.__new__(cs_client.Connection)
    client.sock = socket.create_connection((address, port), timeout=20, source_address=(source, 0))
    assert client.line() == "OFTPInterface Password.\r\n"
    client.int32()
    login = client.call(0, 3, f"{user},{password}", [0])
    assert login.handled and login.int(0) == 0, login.ints
    print("logged in")
