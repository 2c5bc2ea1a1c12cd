#!/usr/bin/env python3
"""The same web traffic written twice: as the engine's audit files (one per user, five events per
connection) and as a squid access.log. Usage: make-usage-logs.py AUDIT_DIR ACCESS_LOG USERS LINES [SERVICE]"""
import os
import random
import sys
import time

audit_dir, access_log, users, lines = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
service = sys.argv[5] if len(sys.argv) > 5 else "HTTP Proxy"
connections = lines // (5 * users)
random.seed(7)
sites = ["www.site%d.test" % n for n in range(2000)] + ["news.paper%d.co.uk" % n for n in range(200)]
start = time.mktime((2026, 12, 1, 8, 0, 0, 0, 0, -1))
os.makedirs(audit_dir, exist_ok=True)
squid = []
for u in range(users):
    user = "user%03d" % u
    client = "10.0.%d.%d" % (u // 250, u % 250 + 1)
    t = start
    out = []
    for n in range(1, connections + 1):
        t += random.randint(1, 120)
        host = random.choice(sites)
        url = "http://%s/page%d.html" % (host, random.randint(1, 50))
        body = random.randint(200, 200000)
        stamp = time.strftime("%m/%d/%Y\t%H:%M:%S", time.localtime(t))
        end = time.strftime("%m/%d/%Y\t%H:%M:%S", time.localtime(t + 2))
        head = "%s\t%s\t%s\t%d\t" % (stamp, client, user, n)
        if n == 1:
            out.append(head + "First Event\t\n")
        out.append(head + "Created\t%s\n" % service)
        out.append(head + "Request\t" + url + "\n")
        out.append(head + "Server Connect\t0\t192.0.2.1\t80\t%s\n" % host)
        tail = "%s\t%s\t%s\t%d\t" % (end, client, user, n)
        out.append(tail + "Traffic\t%d\t300\t300\t%d\t2000\n" % (body, body))
        out.append(tail + "Terminated\t\n")
        squid.append((t + 2, "%.3f %6d %s TCP_MISS/200 %d GET %s %s HIER_DIRECT/192.0.2.1 text/html\n"
                      % (t + 2, 2000, client, body, url, user)))
    with open(os.path.join(audit_dir, user + ".log"), "w") as f:
        f.writelines(out)
squid.sort(key=lambda entry: entry[0])
with open(access_log, "w") as f:
    f.writelines(line for _, line in squid)
