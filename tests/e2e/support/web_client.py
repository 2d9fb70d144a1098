#!/usr/bin/python3
"""A remote user in a browser's place, through Python's own HTTP client: no code of the program.

usage: web_client.py HOST PORT USER PASSWORD PARTNER_KEY FILE

Logs in, picks the partner, uploads FILE, creates the job, and logs out, following the pages' own forms, with the
session's token that they carry.
Prints "ok" at the end; any other answer ends it with a message and exit code 1.
"""
import http.client
import os
import re
import sys
import uuid


TOKEN = re.compile(r'name="token" value="([A-Za-z0-9]+)"|[?&]token=([A-Za-z0-9]+)')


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
            self.token = found.group(1) or found.group(2)
        conn.close()
        return answer.status, answer.getheader("Location"), page

    def form(self, path, fields):
        body = "&".join(f"{name}={value}" for name, value in {**fields, "token": self.token}.items())
        return self.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"})


def expect(condition, what, page=""):
    if not condition:
        print(f"failed: {what}\n{page[:2000]}")
        sys.exit(1)


def main():
    host, port, user, password, key, file = sys.argv[1], int(sys.argv[2]), *sys.argv[3:7]
    browser = Browser(host, port)
    status, _, page = browser.request("GET", "/")
    expect(status == 200 and 'action="/user/login"' in page, "login form", page)
    status, location, _ = browser.form("/user/login", {"user": user, "pass": password})
    expect(status == 302, f"login answered {status}")

    status, _, page = browser.request("GET", "/odette/pselect")
    expect(status == 200 and key in page, "the partner among those to pick", page)
    status, _, page = browser.form("/odette/pselect", {"action": "next", "pid": key})
    expect(status == 200 and 'enctype="multipart/form-data"' in page, "the upload page", page)

    boundary = uuid.uuid4().hex
    name = os.path.basename(file)
    with open(file, "rb") as data:
        content = data.read()
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
            f"--{boundary}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"{name}\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
    status, _, page = browser.request("POST", "/odette/tempdir?token=" + browser.token, body,
                                      {"Content-Type": f"multipart/form-data; boundary={boundary}"})
    expect(status == 200 and name in page, "the uploaded file listed", page)
    status, _, page = browser.form("/odette/tempdir", {"action": "next"})
    expect(status == 200 and 'value="create"' in page, "the job page", page)
    status, _, page = browser.form("/odette/simplejob", {"action": "create"})
    expect(status == 200 and re.search(r'class="alert[^"]*error', page, re.I) is None, "the job created", page)

    status, location, _ = browser.request("GET", "/user/logout?token=" + browser.token)
    expect(status == 302, f"logout answered {status}")
    status, _, page = browser.request("GET", "/odette/pselect")
    expect(status != 200 or key not in page, "logged out", page)
    print("ok")


if __name__ == "__main__":
    main()
