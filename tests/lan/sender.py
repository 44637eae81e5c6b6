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
