#!/usr/bin/python3
"""A browser's session across a restart of the server, through Python's own HTTP client: no code of the program.

usage: web_sessions.py HOST PORT before STATE USER PASSWORD PARTNER_KEY
           logs in as the browser does, in German, picks the partner and keeps the cookies and the page in STATE
       web_sessions.py HOST PORT after STATE USER PASSWORD
           after the restart, the kept page's upload and its "Next": each leads to the login form, which says that the
           session has expired, in German; the login leads back to the page that sent them, the wizard's first step

Prints "ok"; any other answer ends it with a message and exit code 1.
"""
import http.client
import json
import re
import sys
import uuid

TOKEN = re.compile(r'name="token" value="([A-Za-z0-9]+)"')


def fail(what, page=""):
    print(f"failed: {what}\n{page[:2000]}")
    sys.exit(1)


class Browser:
    def __init__(self, host, port, cookies=None):
        self.host, self.port, self.cookies = host, port, dict(cookies or {})

    def request(self, method, path, body=None, headers=None, referer=None):
        headers = {"Accept-Language": "en", **(headers or {})}
        if self.cookies:
            headers["Cookie"] = "; ".join(f"{name}={value}" for name, value in self.cookies.items())
        if referer:
            headers["Referer"] = f"http://{self.host}:{self.port}{referer}"
            headers["Origin"] = f"http://{self.host}:{self.port}"
        conn = http.client.HTTPConnection(self.host, self.port, timeout=60)
        conn.request(method, path, body=body, headers=headers)
        answer = conn.getresponse()
        page = answer.read().decode("utf-8", "replace")
        for header, value in answer.getheaders():
            if header.lower() == "set-cookie":
                name, _, rest = value.partition("=")
                if "Expires=" in value:
                    self.cookies.pop(name, None)
                else:
                    self.cookies[name] = rest.split(";")[0]
        conn.close()
        return answer.status, answer.getheader("Location") or "", page

    def form(self, path, fields, referer):
        body = "&".join(f"{name}={value}" for name, value in fields.items())
        return self.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"}, referer)

    def upload(self, path, name, content, referer):
        boundary = uuid.uuid4().hex
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"{name}\"\r\n"
                f"Content-Type: application/octet-stream\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
        return self.request("POST", path, body, {"Content-Type": f"multipart/form-data; boundary={boundary}"}, referer)


def before(host, port, state, user, password, key):
    browser = Browser(host, port)
    browser.request("GET", "/?lang=de")
    status, location, _ = browser.form("/user/login", {"user": user, "pass": password}, "/?lang=de")
    if status != 302 or location != "/user/greeting":
        fail(f"login answered {status} {location}")
    _, _, page = browser.request("GET", "/odette/pselect")
    token = TOKEN.search(page)
    if not token:
        fail("no token on the partner page", page)
    status, _, page = browser.form("/odette/pselect", {"action": "next", "pid": key, "token": token.group(1)},
                                   "/odette/pselect")
    if status != 200 or "multipart/form-data" not in page:
        fail("the upload page", page)
    with open(state, "w") as out:
        json.dump({"cookies": browser.cookies, "page": page}, out)


def after(host, port, state, user, password):
    with open(state) as kept:
        saved = json.load(kept)
    page = saved["page"]
    upload = re.search(r'action="(/odette/tempdir\?token=[^"]+)" enctype', page)
    if not upload:
        fail("no upload form on the kept page", page)
    # What a browser sends from the page that it still shows, with the cookies of the session that the restart ended.
    for what, send in [
        ("the upload", lambda b: b.upload(upload.group(1).replace("&amp;", "&"), "Brief.txt", b"x" * 200000,
                                          "/odette/tempdir")),
        ("the step on", lambda b: b.form("/odette/tempdir", {"action": "next", "token": "x" * 32}, "/odette/tempdir")),
    ]:
        browser = Browser(host, port, saved["cookies"])
        status, location, answer = send(browser)
        if status != 302 or location != "/user/loginform":
            fail(f"{what} answered {status} {location}", answer)
        _, _, form = browser.request("GET", location)
        if "Ihre Sitzung ist abgelaufen" not in form or '<html lang="de">' not in form:
            fail(f"{what}: the login form does not say, in German, that the session has expired", form)
        status, location, _ = browser.form("/user/login", {"user": user, "pass": password}, "/user/loginform")
        if status != 302 or not location.startswith("/odette/tempdir"):
            fail(f"{what}: the login led to {status} {location}, not back to the page that sent it")
        # The wizard of the new session starts again with its partner.
        status, _, shown = browser.request("GET", location)
        if status != 200 or 'name="pid"' not in shown or "Dateien senden" not in shown:
            fail(f"{what}: the page after the login", shown)


def main():
    host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if mode == "before":
        before(host, port, *sys.argv[4:8])
    elif mode == "after":
        after(host, port, *sys.argv[4:7])
    else:
        fail(f"unknown mode {mode}")
    print("ok")


if __name__ == "__main__":
    main()
