#!/usr/bin/env python3
# The LAN side of late-answers.sh.
#   origin ADDRESS ECHO_PORT DNS_PORT MAX_DELAY_MS: answers every datagram on ECHO_PORT with itself,
#     and every DNS question on DNS_PORT with its header and question, each after a random delay.
#   clients ENGINE MAP_PORT DNS_PORT ADDRESS[,ADDRESS...] PORTS RATE DATAGRAMS WAIT_S: from PORTS
#     source ports of each ADDRESS, RATE datagrams a second per address to the mapping and as many
#     DNS questions to the proxy, DATAGRAMS of each in all; each names its sender, so an answer that
#     names another one went to the wrong client. Prints "sent N answered N wrong N" per service
#     after waiting WAIT_S for the last answers.
#   socks ENGINE SOCKS_PORT ORIGIN ECHO_PORT ADDRESS[,ADDRESS...] ASSOCIATIONS WAIT_S: from each
#     ADDRESS in turn, UDP associations that each send one datagram naming their client to the
#     origin's echo and end after up to 2 s, 20 open at once, ASSOCIATIONS in all. Prints "socks
#     sent N answered N wrong N".
import heapq, random, selectors, socket, struct, sys, time


def dns_question(ident, name):
    labels = b"".join(bytes([len(part)]) + part for part in name.encode().split(b".")) + b"\0"
    return struct.pack(">HHHHHH", ident, 0x0100, 1, 0, 0, 0) + labels + struct.pack(">HH", 1, 1)


def question_name(message):
    at, parts = 12, []
    while at < len(message) and message[at] != 0:
        parts.append(message[at + 1:at + 1 + message[at]].decode(errors="replace"))
        at += 1 + message[at]
    return ".".join(parts)


def origin(address, echo_port, dns_port, max_delay_ms):
    echo = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    echo.bind((address, echo_port))
    dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    dns.bind((address, dns_port))
    for s in (echo, dns):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        s.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(echo, selectors.EVENT_READ)
    selector.register(dns, selectors.EVENT_READ)
    due = []  # (time, order, socket, data, to)
    order = 0
    while True:
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, _, s, data, to = heapq.heappop(due)
            try:
                s.sendto(data, to)
            except OSError:
                pass
        timeout = max(0, due[0][0] - now) if due else None
        for key, _ in selector.select(timeout):
            s = key.fileobj
            while True:
                try:
                    data, sender = s.recvfrom(2048)
                except BlockingIOError:
                    break
                if s is dns:
                    if len(data) < 12:
                        continue
                    data = data[:2] + bytes([data[2] | 0x80, data[3]]) + data[4:]
                order += 1
                heapq.heappush(due, (now + random.uniform(0, max_delay_ms / 1000), order, s, data, sender))


def clients(engine, map_port, dns_port, addresses, ports, rate, datagrams, wait_s):
    selector = selectors.DefaultSelector()
    senders = []  # (socket, identity, service)
    for address in addresses.split(","):
        for service in ("map", "dns"):
            for _ in range(ports):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.bind((address, 0))
                s.setblocking(False)
                identity = "%s-%d" % (address.replace(".", "-"), s.getsockname()[1])
                selector.register(s, selectors.EVENT_READ, (identity, service))
                senders.append((s, identity, service))
    by_service = {"map": [x for x in senders if x[2] == "map"], "dns": [x for x in senders if x[2] == "dns"]}
    counts = {service: {"sent": 0, "answered": 0, "wrong": 0} for service in by_service}
    wrong_shown = 0

    def read(timeout):
        nonlocal wrong_shown
        for key, _ in selector.select(timeout):
            identity, service = key.data
            while True:
                try:
                    data = key.fileobj.recv(2048)
                except (BlockingIOError, ConnectionRefusedError):
                    break
                named = data.decode(errors="replace").split(" ")[0] if service == "map" else \
                    question_name(data).split(".")[0]
                counts[service]["answered"] += 1
                if named != identity:
                    counts[service]["wrong"] += 1
                    if wrong_shown < 5:
                        wrong_shown += 1
                        print("%s answer for %s reached %s" % (service, named, identity), file=sys.stderr)

    interval = 1.0 / (rate * len(addresses.split(",")))
    start = time.monotonic()
    for n in range(datagrams):
        for service, port in (("map", map_port), ("dns", dns_port)):
            s, identity, _ = random.choice(by_service[service])
            if service == "map":
                data = ("%s %d" % (identity, n)).encode()
            else:
                data = dns_question(random.getrandbits(16), "%s.%d.late.test" % (identity, n))
            try:
                s.sendto(data, (engine, port))
                counts[service]["sent"] += 1
            except OSError:
                pass
        read(max(0, start + (n + 1) * interval - time.monotonic()))
    end = time.monotonic() + wait_s
    while time.monotonic() < end:
        read(end - time.monotonic())
    for service in ("map", "dns"):
        c = counts[service]
        print("%s sent %d answered %d wrong %d" % (service, c["sent"], c["answered"], c["wrong"]))


def associate(engine, socks_port, address):
    control = socket.create_connection((engine, socks_port), timeout=5, source_address=(address, 0))
    control.sendall(b"\x05\x01\x00")
    if control.recv(2) != b"\x05\x00":
        raise OSError("no greeting")
    relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    relay.bind((address, 0))
    control.sendall(b"\x05\x03\x00\x01" + socket.inet_aton(address) + struct.pack(">H", relay.getsockname()[1]))
    reply = b""
    while len(reply) < 10:
        got = control.recv(10 - len(reply))
        if not got:
            raise OSError("closed")
        reply += got
    if reply[1] != 0:
        raise OSError("refused %d" % reply[1])
    relay.connect((socket.inet_ntoa(reply[4:8]), struct.unpack(">H", reply[8:10])[0]))
    relay.setblocking(False)
    return control, relay


def socks(engine, socks_port, origin_ip, echo_port, addresses, associations, wait_s):
    selector = selectors.DefaultSelector()
    addresses = addresses.split(",")
    counts = {"sent": 0, "answered": 0, "wrong": 0}
    open_ones = []  # (end time, control, relay)
    header = b"\x00\x00\x00\x01" + socket.inet_aton(origin_ip) + struct.pack(">H", echo_port)

    def read(timeout):
        for key, _ in selector.select(timeout):
            try:
                data = key.fileobj.recv(2048)
            except OSError:
                continue
            counts["answered"] += 1
            named = data[10:].decode(errors="replace").split(" ")[0]
            if named != key.data:
                counts["wrong"] += 1
                print("socks answer for %s reached %s" % (named, key.data), file=sys.stderr)

    def end(entry):
        selector.unregister(entry[2])
        entry[1].close()
        entry[2].close()

    for n in range(associations):
        while len(open_ones) >= 20:
            open_ones.sort(key=lambda entry: entry[0])
            read(max(0, open_ones[0][0] - time.monotonic()))
            while open_ones and open_ones[0][0] <= time.monotonic():
                end(open_ones.pop(0))
        address = addresses[n % len(addresses)]
        try:
            control, relay = associate(engine, socks_port, address)
        except OSError:
            continue
        identity = "%s-%d" % (address.replace(".", "-"), relay.getsockname()[1])
        selector.register(relay, selectors.EVENT_READ, identity)
        relay.send(header + ("%s %d" % (identity, n)).encode())
        counts["sent"] += 1
        open_ones.append((time.monotonic() + random.uniform(0, 2), control, relay))
        read(0)
    finish = time.monotonic() + wait_s
    open_ones.sort(key=lambda entry: entry[0])
    while time.monotonic() < finish:
        read(finish - time.monotonic())
        while open_ones and open_ones[0][0] <= time.monotonic():
            end(open_ones.pop(0))
    print("socks sent %d answered %d wrong %d" % (counts["sent"], counts["answered"], counts["wrong"]))


if __name__ == "__main__":
    if sys.argv[1] == "socks":
        socks(sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), sys.argv[6], int(sys.argv[7]),
              float(sys.argv[8]))
    elif sys.argv[1] == "origin":
        origin(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    else:
        clients(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6]),
                int(sys.argv[7]), int(sys.argv[8]), float(sys.argv[9]))
