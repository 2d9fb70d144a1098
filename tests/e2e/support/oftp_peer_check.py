#!/usr/bin/python3
"""The peer against itself, so that a fault of the judge does not pass for one of the program: every level, credit
1 and 100, each format, with and without buffer compression, a restart after a cut and a refused password."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "oftp_peer.py")
ADDRESS = "127.%d.%d.9" % ((os.getpid() >> 8) & 0xFF, os.getpid() & 0xFF)


def sha(path):
    with open(path, "rb") as stream:
        return hashlib.sha256(stream.read()).hexdigest()


class Pair:
    def __init__(self, root):
        self.root = root

    def listen(self, *args, calls=1):
        process = subprocess.Popen(
            [sys.executable, PEER, "listen", ADDRESS, "0", "--own-id", "RESP", "--password", "RPW", "--partner-id",
             "CALL", "--partner-password", "CPW", "--state", self.path("rs"), "--inbox", self.path("ri"),
             "--report", self.path("listener.json"), "--calls", str(calls), *args],
            stdout=subprocess.PIPE, text=True)
        self.port = int(process.stdout.readline().split()[1])
        return process

    def call(self, *args):
        return subprocess.run(
            [sys.executable, PEER, "call", ADDRESS, str(self.port), "--own-id", "CALL", "--password", "CPW",
             "--partner-id", "RESP", "--partner-password", "RPW", "--state", self.path("cs"), "--inbox",
             self.path("ci"), "--report", self.path("caller.json"), *args]).returncode

    def path(self, name):
        return os.path.join(self.root, name)

    def report(self, name):
        with open(self.path(name)) as stream:
            return json.load(stream)


class PeerAgainstItself(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.pair = Pair(self.scratch.name)
        self.data = self.pair.path("data.bin")
        with open(self.data, "wb") as stream:
            stream.write(os.urandom(70000) + b"Z" * 5000)
        self.lines = self.pair.path("lines.txt")
        with open(self.lines, "wb") as stream:
            stream.write(b"".join(b"line %d of a variable file\n" % i for i in range(900)))
        self.fixed = self.pair.path("fixed.txt")
        with open(self.fixed, "wb") as stream:
            stream.write(b"R" * 40 * 77)

    def tearDown(self):
        self.scratch.cleanup()

    def test_levels_credits_and_formats(self):
        for level in ("1.2", "1.3", "1.4", "2.0"):
            for credit in ("1", "100"):
                for compress in ([], ["--compress"]):
                    with self.subTest(level=level, credit=credit, compress=compress):
                        for sub in ("rs", "ri", "cs", "ci"):
                            subprocess.run(["rm", "-rf", self.pair.path(sub)])
                        listener = self.pair.listen("--level", level, "--credit", credit, "--send",
                                                    self.lines + ",LINES,V", *compress)
                        code = self.pair.call("--credit", "100", "--send", self.data + ",DATA,U", "--send",
                                              self.fixed + ",FIXED,F,40", *compress)
                        listener.wait(30)
                        self.assertEqual(code, 0)
                        caller, answer = self.pair.report("caller.json"), self.pair.report("listener.json")
                        self.assertEqual(caller["level"], {"1.2": 1, "1.3": 2, "1.4": 4, "2.0": 5}[level])
                        self.assertEqual(sha(self.pair.path("ri/DATA")), sha(self.data))
                        self.assertEqual(sha(self.pair.path("ri/FIXED")), sha(self.fixed))
                        self.assertEqual(sha(self.pair.path("ci/LINES")), sha(self.lines))
                        self.assertEqual(sorted(e["dsn"] for e in caller["eerps"]), ["DATA", "FIXED"])
                        self.assertEqual([e["dsn"] for e in answer["eerps"]], ["LINES"])
                        # A receipt repeats the file's date as it went: six digits below 1.4, eight from then on.
                        received = {r["dsn"]: r for r in answer["received"]}
                        for receipt in caller["eerps"]:
                            date = received[receipt["dsn"]]["date"]
                            self.assertEqual(receipt["date"], date if caller["level"] >= 4 else date[2:])

    def test_restart_sends_only_the_rest(self):
        listener = self.pair.listen("--credit", "5", calls=2)
        self.assertNotEqual(self.pair.call("--send", self.data + ",DATA,U", "--cut-after", "30000"), 0)
        self.assertEqual(self.pair.call("--send", self.data + ",DATA,U"), 0)
        listener.wait(30)
        received = self.pair.report("listener.json.2")["received"][0]
        self.assertGreater(received["answered"], 20)
        self.assertEqual(received["sha256"], sha(self.data))

    def test_a_wrong_password_ends_the_start(self):
        listener = self.pair.listen()
        self.pair.call("--password", "WRONG")
        listener.wait(30)
        self.assertEqual(self.pair.report("listener.json")["esid_sent"], 4)
        self.assertEqual(self.pair.report("caller.json")["esid_received"], 4)


if __name__ == "__main__":
    unittest.main()
