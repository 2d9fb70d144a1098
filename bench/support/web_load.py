#!/usr/bin/python3
"""Load for the web interface, through Python's own HTTP client: no code of the program.

usage: web_load.py HOST PORT latency USERS          -> median seconds of a logged-in page for one client, then for
                                                      USERS clients at once, the count served and failed, the floor
                                                      that the machine's cores set, the server's and a client's
                                                      processor seconds for each, then the same for their logins
       web_load.py HOST PORT upload FILE            -> seconds for one upload of FILE
       web_load.py HOST PORT rate SECONDS [N]       -> login pages a second, fetched by four (or N) clients without a cookie
                                                      after as many pages to warm up, the best of three windows of
                                                      SECONDS each, then the server's processor seconds a page in it
       web_load.py HOST PORT visits COUNT           -> makes COUNT visits without a cookie, eight clients at once
       web_load.py HOST PORT rates SECONDS N M      -> the same as rate, with N clients and with M in turns, twice:
                                                      "N rate cpu M rate cpu" a line each turn
       web_load.py HOST PORT inbox USERS ROWS       -> waits until the EDI inbox page lists ROWS messages, then in
                                                      five turns one user's page alone and USERS users' at once:
                                                      "alone together floor" seconds a line each turn, the floor
                                                      being the processor time of server and clients in the burst
                                                      over the cores that other work left free; then a line "bytes
                                                      rest peak after": the page's size, the server's memory 3 s
                                                      after the first page, at its peak in the turns, and 3 s
                                                      after them (kB)
"""
import http.client
import multiprocessing
import os
import re
import statistics
import sys
import time


def address_of(n):
    """Client n's own loopback address: web users sit at machines of their own, and the listener and the logins
    bound what one address may hold at once."""
    return f"127.32.{n // 250}.{n % 250 + 1}"


def connect(host, port, source=None):
    return http.client.HTTPConnection(host, port, timeout=600, source_address=(source, 0) if source else None)


def session(host, port, user, password, source=None):
    """Logs in and gives the session cookie, which the login renews."""
    conn = connect(host, port, source)
    conn.request("GET", "/")
    answer = conn.getresponse()
    answer.read()
    cookie = answer.getheader("Set-Cookie").split(";")[0]
    conn.close()
    conn = connect(host, port, source)
    conn.request("POST", "/user/login", body=f"user={user}&pass={password}",
                 headers={"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"})
    answer = conn.getresponse()
    answer.read()
    if answer.status != 302:
        raise RuntimeError(f"login of {user}: {answer.status}")
    renewed = answer.getheader("Set-Cookie")
    return renewed.split(";")[0] if renewed else cookie


def list_partners(host, port, cookie, source=None):
    conn = connect(host, port, source)
    conn.request("GET", "/partnerdb/dir", headers={"Cookie": cookie})
    answer = conn.getresponse()
    body = answer.read()
    if answer.status != 200 or b"Acme" not in body:
        raise RuntimeError(f"partner list: {answer.status}")


def timed(work):
    start = time.monotonic()
    result = work()
    return time.monotonic() - start, result


def cpu_seconds(pid):
    """The processor time that the process has used so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_core_seconds():
    """The seconds that all the machine's cores together have spent idle or waiting for the disk so far."""
    with open("/proc/stat") as stat:
        fields = stat.readline().split()
    return (int(fields[4]) + int(fields[5])) / os.sysconf("SC_CLK_TCK")


def at_once(users, work, server):
    """Runs work(n) in a process of its own for each of the users, all let go at the same moment; gives the median
    seconds, those served, those failed, and the floor of that median: the processor time that the server and the
    clients spent, spread over every core of the machine, half of it done by the median's end."""
    barrier = multiprocessing.Barrier(users + 1)
    ready = multiprocessing.Barrier(users + 1)  # all have prepared
    results = multiprocessing.Queue()

    def client(n):
        prepared, failure = None, None
        try:
            prepared = work(n)
        except Exception as error:  # noqa: BLE001 - every failure counts
            failure = str(error)
        ready.wait()
        barrier.wait()
        try:
            if prepared:
                cpu = time.process_time()
                seconds, _ = timed(prepared)
                results.put((seconds, time.process_time() - cpu, None))
                return
        except Exception as error:  # noqa: BLE001
            failure = str(error)
        results.put((None, 0, failure))

    processes = [multiprocessing.Process(target=client, args=(n,)) for n in range(users)]
    for process in processes:
        process.start()
    ready.wait()
    time.sleep(0.2)  # the threads that served the preparation end
    # Read before the clients are let go: read after, this process would often come to it only once the clients had
    # been served, and the server's processor time would miss most of the burst.
    server_before = cpu_seconds(server)
    barrier.wait()
    answers = [results.get() for _ in processes]
    server_cpu = cpu_seconds(server) - server_before
    for process in processes:
        process.join()
    times = [t for t, _, _ in answers if t is not None]
    errors = [e for _, _, e in answers if e is not None]
    for error in sorted(set(errors)):
        print(error, file=sys.stderr)
    client_cpu = sum(c for _, c, _ in answers)
    median = statistics.median(times) if times else float("inf")
    return (median, len(times), len(errors), (server_cpu + client_cpu) / os.cpu_count() / 2, server_cpu / users,
            client_cpu / users)


def latency(host, port, users):
    """Each client is a process of its own, so that the clients' own work is not queued behind one interpreter lock:
    with threads, the 200 clients' parsing and connecting took turns on one core and made up most of the time
    measured. Each logs in first from an address of its own; then the page of a logged-in user is timed, and apart
    from it the logins, whose password checks cost what they must."""
    server = int(os.environ["WEB_BENCH_SERVER"])
    cookie = session(host, port, "u0", "Pw-0", address_of(0))
    alone_page = statistics.median(timed(lambda: list_partners(host, port, cookie, address_of(0)))[0]
                                   for _ in range(20))
    alone_login = statistics.median(timed(lambda: session(host, port, "u0", "Pw-0", address_of(0)))[0]
                                    for _ in range(5))

    def page(n):
        cookie = session(host, port, f"u{n}", f"Pw-{n}", address_of(n))
        return lambda: list_partners(host, port, cookie, address_of(n))

    def login(n):
        return lambda: session(host, port, f"u{n}", f"Pw-{n}", address_of(n))

    pages = at_once(users, page, server)
    logins = at_once(users, login, server)
    print(alone_page, *pages, alone_login, *logins)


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
    found = re.search(r'name="token" value="([A-Za-z0-9]+)"', page)
    return found.group(1) if found else ""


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


def login_page(host, port, source=None):
    conn = connect(host, port, source)
    conn.request("GET", "/")
    answer = conn.getresponse()
    answer.read()
    conn.close()
    if answer.status != 200:
        raise RuntimeError(f"login page: {answer.status}")


def in_processes(count, work):
    """Runs `work(n)` in `count` processes at once and gives their results."""
    results = multiprocessing.Queue()
    processes = [multiprocessing.Process(target=lambda n=n: results.put(work(n))) for n in range(count)]
    for process in processes:
        process.start()
    answers = [results.get() for _ in processes]
    for process in processes:
        process.join()
    return answers


RATE_CLIENTS = 4
WARM_UP = 500
WINDOWS = 3


def rate_address(n):
    """The rate's clients, fresh and after the visits, come from addresses that the visits never use: the many
    connections that the visits leave waiting to time out in the kernel would else make the clients' own connects
    dearer after the visits than before."""
    return f"127.34.0.{n + 1}"


def visit_address(n):
    return f"127.33.0.{n + 1}"


def rate(host, port, seconds, clients=RATE_CLIENTS):
    """The same warm-up before the fresh windows as before those after the visits; of three windows the best, since
    other work on the machine only ever makes one slower."""
    server = int(os.environ["WEB_BENCH_SERVER"])
    print(*best_rate(host, port, seconds, clients, server))


def best_rate(host, port, seconds, clients, server):
    def client(n):
        for _ in range(WARM_UP // clients):
            login_page(host, port, rate_address(n))
        done, end = 0, time.monotonic() + seconds
        while time.monotonic() < end:
            login_page(host, port, rate_address(n))
            done += 1
        return done

    best = None
    for _ in range(WINDOWS):
        before = cpu_seconds(server)
        done = sum(in_processes(clients, client))
        window = (done / seconds, (cpu_seconds(server) - before) / (done + WARM_UP))
        best = window if best is None or window[0] > best[0] else best
    return best


def rates(host, port, seconds, few, many):
    server = int(os.environ["WEB_BENCH_SERVER"])
    for _ in range(2):
        print(few, *best_rate(host, port, seconds, few, server), many, *best_rate(host, port, seconds, many, server),
              flush=True)


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def inbox_page(host, port, cookie, rows, source=None):
    """The inbox page's bytes; fails unless it lists `rows` messages."""
    conn = connect(host, port, source)
    conn.request("GET", "/edi/in", headers={"Cookie": cookie})
    answer = conn.getresponse()
    body = answer.read()
    listed = body.count(b'<td class="num">')
    if answer.status != 200 or listed != rows:
        raise RuntimeError(f"the inbox page lists {listed} of {rows} messages ({answer.status})")
    return len(body)


def inbox(host, port, users, rows):
    server = int(os.environ["WEB_BENCH_SERVER"])
    cookies = [session(host, port, f"u{n}", f"Pw-{n}", address_of(n)) for n in range(users)]
    deadline = time.monotonic() + 900
    while True:
        try:
            size = inbox_page(host, port, cookies[0], rows, address_of(0))
            break
        except RuntimeError:
            if time.monotonic() > deadline:
                raise
            time.sleep(2)
    time.sleep(3)  # the server gives back what the pages before used
    rest = memory_kb(server, "VmRSS")
    # The peak of the pages: the kernel counts the peak afresh from now on.
    with open(f"/proc/{server}/clear_refs", "w") as refs:
        refs.write("5")

    def burst():
        """The seconds until the last of the users has its page, all let go at once, and the least those seconds
        could be here: the processor time of server and clients over the cores that other work left free."""
        together = multiprocessing.Barrier(users)

        def page(n):
            together.wait()
            cpu = time.process_time()
            begun = time.monotonic()
            seconds = timed(lambda: inbox_page(host, port, cookies[n], rows, address_of(n)))[0]
            return begun, seconds, time.process_time() - cpu

        idle, server_before, span = idle_core_seconds(), cpu_seconds(server), time.monotonic()
        answers = in_processes(users, page)
        server_cpu, idle = cpu_seconds(server) - server_before, idle_core_seconds() - idle
        span = time.monotonic() - span
        start = min(begun for begun, _, _ in answers)
        seconds = max(begun + taken for begun, taken, _ in answers) - start
        cpu = server_cpu + sum(client for _, _, client in answers)
        # The cores left free: those idle while the clients ran, and those that the burst itself kept busy.
        free = (idle + cpu) / span
        return seconds, cpu / min(max(free, 1), users)

    for _ in range(5):
        alone = timed(lambda: inbox_page(host, port, cookies[0], rows, address_of(0)))[0]
        print(alone, *burst(), flush=True)
    peak = memory_kb(server, "VmHWM")
    time.sleep(3)
    print(size, rest, peak, memory_kb(server, "VmRSS"))


def visits(host, port, count):
    def client(n):
        for _ in range(count // 8 + (n < count % 8)):
            login_page(host, port, visit_address(n))
        return 0
    in_processes(8, client)
    print(count)


if __name__ == "__main__":
    multiprocessing.set_start_method("fork")
    host, port, mode, arg = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    if mode == "latency":
        latency(host, port, int(arg))
    elif mode == "rate":
        rate(host, port, float(arg), *(int(clients) for clients in sys.argv[5:6]))
    elif mode == "visits":
        visits(host, port, int(arg))
    elif mode == "rates":
        rates(host, port, float(arg), int(sys.argv[5]), int(sys.argv[6]))
    elif mode == "inbox":
        inbox(host, port, int(arg), int(sys.argv[5]))
    else:
        upload(host, port, arg)
