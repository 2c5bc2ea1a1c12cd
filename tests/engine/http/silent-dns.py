#!/usr/bin/env python3
# A DNS server that reads every query and never answers, so that a resolver using it waits its whole
# time-out; the name of each query goes to LOG, one a line.
# Usage: silent-dns.py LOG [ADDRESS]
import socket
import sys


def question_name(packet):
    labels, at = [], 12
    while at < len(packet) and packet[at]:
        length = packet[at]
        labels.append(packet[at + 1 : at + 1 + length].decode("ascii", "replace"))
        at += 1 + length
    return ".".join(labels)


s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1", 53))
with open(sys.argv[1], "a", buffering=1) as log:
    print("listening", flush=True)
    while True:
        packet, _ = s.recvfrom(4096)
        log.write(question_name(packet) + "\n")
