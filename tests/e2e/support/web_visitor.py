#!/usr/bin/python3
"""A logged-in browser and pages of other sites, through Python's own HTTP client and sockets: no code of the program.

usage: web_visitor.py HOST PORT forge USER PASSWORD PARTNER_KEY
           uploads first.txt, then sends the sequence of a forged page (pick the partner, upload, create the job)
           without the token and with another site's Origin; each must be refused and leave the upload as it was
       web_visitor.py HOST PORT honest USER PASSWORD PARTNER_KEY
           a wrong password, then the whole sequence with the token: the job with honest.txt is created
       web_visitor.py HOST PORT limits USER PASSWORD PARTNER_KEY
           with an upload limit of 1 MiB and 2 MiB for the session: what exceeds them is refused with 413;
           prints the session's cookie and token
       web_visitor.py HOST PORT greedy USER PASSWORD PARTNER_KEY
           with an upload limit of 4 MiB, 8 MiB for all of the user's sessions and 3 sessions a user: of 20 logins at
           once 3 get in; of 6 uploads of 3 MiB at once in two sessions 2 are stored, the others refused with 413
           before a byte is sent; a third session finds the space taken; a broken upload and a logout give it back
       web_visitor.py HOST PORT disk USER PASSWORD PARTNER_KEY FOLDER
           an upload that the disk of FOLDER has no room for is refused with 507 before a byte is sent; a small one
           is stored
       web_visitor.py HOST PORT logout COOKIE TOKEN
       web_visitor.py HOST PORT browse USER PASSWORD PARTNER_KEY FILE TIMES
           logs in, then TIMES times lists the partners and the partner's incoming files and downloads FILE from them

Prints "ok" (after the cookie and token for "limits"); any other answer ends it with a message and exit code 1.
"""
import http.client
import os
import re
import socket
import sys
import threading
import time
import uuid

TOKEN = re.compile(r'name="token" value="([A-Za-z0-9]+)"')
FOREIGN = "http://evil.example"


def fail(what, page=""):
    print(f"failed: {what}\n{page[:2000]}")
    sys.exit(1)


class Browser:
    def __init__(self, host, port):
        self.host, self.port, self.cookie, self.token = host, port, None, ""

    def request(self, method, path, body=None, headers=None):
        headers = dict(headers or {})
        if self.cookie:
            headers["Cookie"] = self.cookie
        conn = http.client.HTTPConnection(self.host, self.port, timeout=60)
        conn.request(method, path, body=body, headers=headers)
        answer = conn.getresponse()
        page = answer.read().decode("utf-8", "replace")
        cookie = answer.getheader("Set-Cookie")
        if cookie and "Expires=" not in cookie:
            self.cookie = cookie.split(";")[0]
        found = TOKEN.search(page)
        if found:
            self.token = found.group(1)
        conn.close()
        return answer.status, page

    def form(self, path, fields, token=True, headers=None):
        if token:
            fields = {**fields, "token": self.token}
        body = "&".join(f"{name}={value}" for name, value in fields.items())
        return self.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded", **(headers or {})})

    def login(self, user, password):
        self.request("GET", "/")
        status, _ = self.form("/user/login", {"user": user, "pass": password}, token=False)
        if status != 302:
            fail(f"login answered {status}")
        status, page = self.request("GET", "/odette/pselect")
        if status != 200 or not self.token:
            fail("no token in the partner page", page)

    def upload(self, name, content, token=True, headers=None):
        boundary = uuid.uuid4().hex
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
                f"--{boundary}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"{name}\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
        path = "/odette/tempdir" + (f"?token={self.token}" if token else "")
        return self.request("POST", path, body, {"Content-Type": f"multipart/form-data; boundary={boundary}",
                                                 **(headers or {})})

    def raw_upload(self, name, size, chunked=False):
        """An upload by hand: with Content-Length and "Expect: 100-continue", the body goes only when asked for;
        chunked, it goes at once. Gives the status, 0 when the connection broke before one came."""
        boundary = "rawboundary"
        head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"{name}\"\r\n\r\n").encode()
        body = head + b"x" * size + f"\r\n--{boundary}--\r\n".encode()
        fields = (f"POST /odette/tempdir?action=upload&token={self.token} HTTP/1.1\r\nHost: {self.host}:{self.port}\r\n"
                  f"Cookie: {self.cookie}\r\nContent-Type: multipart/form-data; boundary={boundary}\r\n")
        with socket.create_connection((self.host, self.port), timeout=60) as sock:
            try:
                if chunked:
                    sock.sendall((fields + "Transfer-Encoding: chunked\r\n\r\n").encode())
                    for at in range(0, len(body), 65536):
                        piece = body[at:at + 65536]
                        sock.sendall(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
                    sock.sendall(b"0\r\n\r\n")
                else:
                    sock.sendall((fields + f"Content-Length: {len(body)}\r\nExpect: 100-continue\r\n\r\n").encode())
                    first = sock.recv(65536).decode("latin-1")
                    if first.startswith("HTTP/1.1 100"):
                        sock.sendall(body)
                        first = first.split("\r\n\r\n", 1)[1] or sock.recv(65536).decode("latin-1")
                    return int(first.split(" ")[1]) if first.startswith("HTTP/") else 0
                answer = b""
                while True:
                    got = sock.recv(65536)
                    if not got:
                        break
                    answer += got
            except (ConnectionResetError, BrokenPipeError):
                return 0
        text = answer.decode("latin-1")
        return int(text.split(" ")[1]) if text.startswith("HTTP/") else 0

    def open_upload(self, name, size):
        """Sends the head of an upload of a file of `size` bytes with "Expect: 100-continue" and gives the socket and
        the body, which is made only when it is small enough to be sent."""
        boundary = "rawboundary"
        head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"{name}\"\r\n\r\n").encode()
        tail = f"\r\n--{boundary}--\r\n".encode()
        sock = socket.create_connection((self.host, self.port), timeout=60)
        sock.sendall((f"POST /odette/tempdir?action=upload&token={self.token} HTTP/1.1\r\n"
                      f"Host: {self.host}:{self.port}\r\nCookie: {self.cookie}\r\n"
                      f"Content-Type: multipart/form-data; boundary={boundary}\r\n"
                      f"Content-Length: {len(head) + size + len(tail)}\r\nExpect: 100-continue\r\n\r\n").encode())
        return sock, head + b"x" * size + tail if size <= 64 << 20 else None

    def listed(self):
        status, page = self.request("GET", "/odette/tempdir")
        if status != 200:
            fail(f"the upload page answered {status}", page)
        return page


def forge(browser, user, password, key):
    browser.login(user, password)
    status, page = browser.form("/odette/pselect", {"action": "next", "pid": key})
    if status != 200 or 'enctype="multipart/form-data"' not in page:
        fail("the upload page", page)
    status, page = browser.upload("first.txt", b"the user's own file")
    if status != 200 or "first.txt" not in page:
        fail("the user's upload", page)
    # Without the token a request counts as one from a page of an earlier login, which is shown afresh (302); from
    # another site it is refused (403). Neither changes anything.
    attempts = [
        ("pick the partner without the token", 302, lambda: browser.form(
            "/odette/pselect", {"action": "next", "pid": key}, token=False)),
        ("upload without the token", 302, lambda: browser.upload("forged.txt", b"forged", token=False)),
        ("create the job by its URL", 302, lambda: browser.request("POST", "/odette/simplejob?action=create")),
        ("create the job by a form", 302, lambda: browser.form("/odette/simplejob", {"action": "create"}, token=False)),
        ("create the job by a link", 302, lambda: browser.request("GET", "/odette/simplejob?action=create")),
        ("pick the partner from another site", 403, lambda: browser.form(
            "/odette/pselect", {"action": "next", "pid": key}, headers={"Origin": FOREIGN})),
        ("upload from another site", 403, lambda: browser.upload("forged.txt", b"forged", headers={"Origin": FOREIGN})),
        ("create the job from another site", 403, lambda: browser.form(
            "/odette/simplejob", {"action": "create"}, headers={"Origin": FOREIGN})),
    ]
    for what, expected, attempt in attempts:
        status, page = attempt()
        if status != expected:
            fail(f"{what}: answered {status}", page)
    page = browser.listed()
    if "first.txt" not in page or "forged.txt" in page:
        fail("the upload changed", page)


def honest(browser, user, password, key):
    browser.request("GET", "/")
    status, _ = browser.form("/user/login", {"user": user, "pass": "wrong"}, token=False)
    if status != 401:
        fail(f"a wrong password answered {status}")
    browser.login(user, password)
    status, page = browser.form("/odette/pselect", {"action": "next", "pid": key})
    if status != 200:
        fail("the upload page", page)
    status, page = browser.upload("honest.txt", b"an honest order")
    if status != 200 or "honest.txt" not in page:
        fail("the upload", page)
    status, page = browser.form("/odette/tempdir", {"action": "next"})
    if status != 200 or 'value="create"' not in page:
        fail("the job page", page)
    status, page = browser.form("/odette/simplejob", {"action": "create"})
    if status != 200 or re.search(r'class="alert[^"]*error', page, re.I):
        fail("the job created", page)


def limits(browser, user, password, key):
    browser.login(user, password)
    browser.form("/odette/pselect", {"action": "next", "pid": key})
    mib = 1 << 20
    if browser.raw_upload("big.bin", mib * 3 // 2) != 413:
        fail("an upload above the limit was not refused with 413")
    for name in ("a.bin", "b.bin"):
        status, page = browser.upload(name, b"y" * (mib * 9 // 10))
        if status != 200 or name not in page:
            fail(f"the upload of {name}", page)
    if browser.raw_upload("c.bin", mib * 9 // 10) != 413:
        fail("an upload beyond the session's space was not refused with 413")
    if browser.raw_upload("d.bin", mib * 3 // 2, chunked=True) not in (0, 413):
        fail("a chunked upload above the limit was not refused")
    page = browser.listed()
    if any(name in page for name in ("big.bin", "c.bin", "d.bin")):
        fail("a refused upload was stored", page)
    print(browser.cookie, browser.token)


def status_of(answer):
    return int(answer.split(" ")[1]) if answer.startswith("HTTP/") else 0


def first_answer(sock):
    answer = b""
    while b"\r\n\r\n" not in answer:
        got = sock.recv(65536)
        if not got:
            break
        answer += got
    return answer.decode("latin-1")


def finish_upload(sock, body):
    """Sends the body after its "100 Continue" and gives the final status."""
    sock.sendall(body)
    answer = b""
    while True:
        got = sock.recv(65536)
        if not got:
            break
        answer += got
    sock.close()
    return status_of(answer.decode("latin-1"))


def greedy(browser, user, password, key):
    mib = 1 << 20
    host, port = browser.host, browser.port
    browsers, logins = [Browser(host, port) for _ in range(20)], []

    def log_in(each):
        each.request("GET", "/")
        status, page = each.form("/user/login", {"user": user, "pass": password}, token=False)
        logins.append((status, page, each))

    threads = [threading.Thread(target=log_in, args=(each,)) for each in browsers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    inside = [each for status, _, each in logins if status == 302]
    refused = [page for status, page, _ in logins if status == 403]
    if len(inside) != 3 or len(refused) != 17:
        fail(f"of 20 logins at once {len(inside)} got in and {len(refused)} were refused", logins[0][1])
    if "is logged in 3 times already" not in refused[0]:
        fail("the refused login does not say why", refused[0])
    for each in inside:
        status, page = each.request("GET", "/odette/pselect")
        if status != 200 or not each.token:
            fail("no token in the partner page", page)
        each.form("/odette/pselect", {"action": "next", "pid": key})
    first, second, third = inside

    # Six at once in two sessions: the heads are all sent before any answer is read.
    opened = [(each, *each.open_upload(f"p{i}.bin", 3 * mib)) for i, each in enumerate([first, second] * 3)]
    answers = [(each, sock, body, first_answer(sock)) for each, sock, body in opened]
    going = [(each, sock, body) for each, sock, body, answer in answers if answer.startswith("HTTP/1.1 100")]
    stopped = [status_of(answer) for _, sock, _, answer in answers if not answer.startswith("HTTP/1.1 100")]
    if len(going) != 2 or stopped != [413] * 4:
        fail(f"of 6 uploads at once {len(going)} went on, the others answered {stopped}")
    for each, sock, body in going:
        if finish_upload(sock, body) != 200:
            fail("an upload within the space was not stored")
    if third.raw_upload("full.bin", 3 * mib) != 413:
        fail("a third session found room in a space that the others took")

    # An upload that breaks off gives its room back.
    sock, body = third.open_upload("broken.bin", 3 * mib // 2)
    if not first_answer(sock).startswith("HTTP/1.1 100"):
        fail("the upload to break off was refused")
    sock.sendall(body[:len(body) // 2])
    sock.close()
    deadline = time.monotonic() + 30
    while third.raw_upload("after.bin", 3 * mib // 2) != 200:
        if time.monotonic() > deadline:
            fail("the broken upload kept its room")
        time.sleep(0.2)

    # A logout gives back what its session kept.
    owner = going[0][0]
    status, _ = owner.request("GET", "/user/logout?token=" + owner.token)
    if status != 302:
        fail(f"logout answered {status}")
    if third.raw_upload("last.bin", 3 * mib) != 200:
        fail("the logout did not give the room of its session back")


def disk(browser, user, password, key, folder):
    browser.login(user, password)
    browser.form("/odette/pselect", {"action": "next", "pid": key})
    stat = os.statvfs(folder)
    sock, _ = browser.open_upload("huge.bin", 2 * stat.f_bavail * stat.f_frsize)
    answer = first_answer(sock)
    sock.close()
    if status_of(answer) != 507:
        fail("an upload that the disk has no room for was not refused with 507", answer)
    if browser.raw_upload("small.bin", 1000) != 200:
        fail("a small upload was refused")


def browse(browser, user, password, key, name, times):
    browser.login(user, password)
    for _ in range(int(times)):
        for path in ("/partnerdb/dir", f"/partnerdb/indir?pid={key}"):
            status, page = browser.request("GET", path)
            if status != 200:
                fail(f"{path} answered {status}", page)
        status, page = browser.request("GET", f"/partnerdb/get?pid={key}&file={name}")
        if status != 200 or not page:
            fail(f"the download of {name} answered {status}", page)
    # A visit ends with its logout: the sessions that one user keeps at once are bounded.
    status, page = browser.request("GET", "/user/logout?token=" + browser.token)
    if status != 302:
        fail(f"logout answered {status}", page)


def main():
    host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    browser = Browser(host, port)
    if mode == "logout":
        browser.cookie, browser.token = sys.argv[4], sys.argv[5]
        status, page = browser.request("GET", "/user/logout?token=" + browser.token)
        if status != 302:
            fail(f"logout answered {status}", page)
    elif mode == "browse":
        browse(browser, *sys.argv[4:9])
    elif mode == "disk":
        disk(browser, *sys.argv[4:8])
    else:
        {"forge": forge, "honest": honest, "limits": limits, "greedy": greedy}[mode](browser, *sys.argv[4:7])
    print("ok")


if __name__ == "__main__":
    main()
