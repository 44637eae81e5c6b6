#!/usr/bin/python3
"""Sends UDP datagrams from inside a test host's namespace.

Without --stream: stdin is one payload. With --stream: stdin holds frames
(4-byte big-endian length, payload), at most --count of them.
Prints a JSON summary {"sent": n, "errors": {errno name: count}}.
"""

import argparse
import errno
import json
import socket
import struct
import sys
import time

RETRIES = 200   # for a full queue, per datagram
RESOLVE_SECONDS = 10
ATF_COM = 0x2   # /proc/net/arp: the link-layer address is known


def resolving(ip):
    """True while this host's neighbour entry for ip is still waiting for an answer."""
    try:
        with open("/proc/net/arp") as f:
            rows = [line.split() for line in f.readlines()[1:]]
    except OSError:
        return False
    return any(row[0] == ip and not int(row[2], 16) & ATF_COM for row in rows if len(row) >= 3)


def wait_resolved(ip):
    # Until the address is resolved the kernel queues only a few hundred
    # datagrams and silently drops the oldest beyond that.
    deadline = time.monotonic() + RESOLVE_SECONDS
    while resolving(ip) and time.monotonic() < deadline:
        time.sleep(0.002)


def send(sock, data, dst):
    for attempt in range(RETRIES):
        try:
            sock.sendto(data, dst)
            return None
        except (BlockingIOError, InterruptedError):
            time.sleep(0.001)
        except OSError as e:
            if e.errno != errno.ENOBUFS:
                return e
            time.sleep(0.001)
    return OSError(errno.ENOBUFS, "queue stayed full")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dst", required=True)
    ap.add_argument("--port", type=int, default=25)
    ap.add_argument("--sport", type=int)
    ap.add_argument("--stream", action="store_true")
    ap.add_argument("--count", type=int, default=1)
    ap.add_argument("--pace", type=float, default=0.0)
    args = ap.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    if args.sport is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("0.0.0.0", args.sport))
    dst = (args.dst, args.port)
    stdin = sys.stdin.buffer
    sent, errors = 0, {}

    if not args.stream:
        err = send(sock, stdin.read(), dst)
        if err:
            print(f"{errno.errorcode.get(err.errno, err.errno)}: {err}", file=sys.stderr)
            sys.exit(1)
        print(json.dumps({"sent": 1, "errors": {}}))
        return

    for i in range(args.count):
        head = stdin.read(4)
        if len(head) < 4:
            break
        (length,) = struct.unpack("!I", head)
        data = stdin.read(length)
        err = send(sock, data, dst)
        if i == 0:
            wait_resolved(args.dst)
        if err:
            name = errno.errorcode.get(err.errno, str(err.errno))
            errors[name] = errors.get(name, 0) + 1
        else:
            sent += 1
        if args.pace > 0:
            time.sleep(args.pace)
    print(json.dumps({"sent": sent, "errors": errors}))


if __name__ == "__main__":
    main()
