#!/usr/bin/python3
"""Load for the web interface, through Python's own HTTP client: no code of the program.

usage: web_load.py HOST PORT latency USERS          -> median seconds of one client, then of USERS clients at once
       web_load.py HOST PORT upload FILE            -> seconds for one upload of FILE
"""
import http.client
import multiprocessing
import os
import re
import statistics
import sys
import time


def session(host, port, user, password):
    """Logs in and gives the session cookie, which the login renews."""
    conn = http.client.HTTPConnection(host, port, timeout=600)
    conn.request("GET", "/")
    answer = conn.getresponse()
    answer.read()
    cookie = answer.getheader("Set-Cookie").split(";")[0]
    conn.close()
    conn = http.client.HTTPConnection(host, port, timeout=600)
    conn.request("POST", "/user/login", body=f"user={user}&pass={password}",
                 headers={"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"})
    answer = conn.getresponse()
    answer.read()
    if answer.status != 302:
        raise RuntimeError(f"login of {user}: {answer.status}")
    return answer.getheader("Set-Cookie").split(";")[0]


def list_partners(host, port, cookie):
    conn = http.client.HTTPConnection(host, port, timeout=600)
    conn.request("GET", "/partnerdb/dir", headers={"Cookie": cookie})
    answer = conn.getresponse()
    body = answer.read()
    if answer.status != 200 or b"Acme" not in body:
        raise RuntimeError(f"partner list: {answer.status}")


def one_round(host, port, n):
    start = time.monotonic()
    cookie = session(host, port, f"u{n}", f"Pw-{n}")
    list_partners(host, port, cookie)
    return time.monotonic() - start


def latency(host, port, users):
    """Each client is a process of its own, so that the clients' own work is not queued behind one interpreter lock:
    with threads, the 200 clients' parsing and connecting took turns on one core and made up most of the time
    measured."""
    alone = statistics.median(one_round(host, port, 0) for _ in range(20))
    barrier = multiprocessing.Barrier(users)
    results = multiprocessing.Queue()

    def client(n):
        try:
            barrier.wait()
            results.put((n, one_round(host, port, n), None))
        except Exception as error:  # noqa: BLE001 - every failure counts
            results.put((n, None, str(error)))

    processes = [multiprocessing.Process(target=client, args=(n,)) for n in range(users)]
    for process in processes:
        process.start()
    answers = [results.get() for _ in processes]
    for process in processes:
        process.join()
    times = [t for _, t, _ in answers if t is not None]
    errors = [e for _, _, e in answers if e is not None]
    together = statistics.median(times) if times else float("inf")
    print(alone, together, len(times), len(errors))


class Body:
    """The multipart body around a file, read a block at a time."""

    def __init__(self, path, boundary):
        self.parts = [
            (f"--{boundary}\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
             f"--{boundary}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"big.bin\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n").encode(),
            open(path, "rb"),
            f"\r\n--{boundary}--\r\n".encode(),
        ]
        self.length = len(self.parts[0]) + os.path.getsize(path) + len(self.parts[2])

    def read(self, size=-1):
        while self.parts:
            part = self.parts[0]
            if isinstance(part, bytes):
                self.parts.pop(0)
                if part:
                    return part
                continue
            block = part.read(1 << 20)
            if block:
                return block
            part.close()
            self.parts.pop(0)
        return b""


def token_of(host, port, cookie):
    """The session's token, from the form of a page."""
    conn = http.client.HTTPConnection(host, port, timeout=600)
    conn.request("GET", "/odette/pselect", headers={"Cookie": cookie})
    page = conn.getresponse().read().decode("utf-8", "replace")
    return re.search(r'name="token" value="([A-Za-z0-9]+)"', page).group(1)


def upload(host, port, path):
    cookie = session(host, port, "u0", "Pw-0")
    token = token_of(host, port, cookie)
    conn = http.client.HTTPConnection(host, port, timeout=600)
    conn.request("POST", "/odette/pselect", body=f"action=next&token={token}&pid=" + os.environ["WEB_BENCH_PID"],
                 headers={"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"})
    conn.getresponse().read()
    body = Body(path, "bench-boundary")
    start = time.monotonic()
    conn = http.client.HTTPConnection(host, port, timeout=600)
    conn.request("POST", "/odette/tempdir?token=" + token, body=body,
                 headers={"Cookie": cookie, "Content-Length": str(body.length),
                          "Content-Type": "multipart/form-data; boundary=bench-boundary"})
    answer = conn.getresponse()
    page = answer.read()
    if answer.status != 200 or b"big.bin" not in page:
        raise RuntimeError(f"upload: {answer.status}")
    print(time.monotonic() - start)


if __name__ == "__main__":
    multiprocessing.set_start_method("fork")
    host, port, mode, arg = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    if mode == "latency":
        latency(host, port, int(arg))
    else:
        upload(host, port, arg)
