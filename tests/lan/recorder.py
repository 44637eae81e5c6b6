#!/usr/bin/python3
"""Records every UDP datagram reaching a port, appending to a file as it arrives.

Run inside a test host's namespace. Prints "ready" once the port is bound.
Record: RECORD_HEAD (time, source, source port, destination, length), payload.
"""

import argparse
import os
import select
import signal
import socket
import struct
import sys
import time

RECORD_MAGIC = b"SNCREC1\n"          # keep in step with traffic.py
RECORD_HEAD = struct.Struct("!d4sH4sI")
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
DRAIN = 4096                           # datagrams per write, at most


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--bind", default="0.0.0.0")
    ap.add_argument("--rcvbuf", type=int, default=64 << 20)
    ap.add_argument("--max-seconds", type=float, default=3600)
    args = ap.parse_args()

    stop = []
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stop.append(1))

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, args.rcvbuf)
    except OSError:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
    sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    sock.bind((args.bind, args.port))
    sock.setblocking(False)
    cmsg_space = socket.CMSG_SPACE(12)

    fd = os.open(args.out, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.write(fd, RECORD_MAGIC)
    sys.stdout.write("ready\n")
    sys.stdout.flush()

    def drain():
        parts = []
        for _ in range(DRAIN):
            try:
                data, anc, _flags, addr = sock.recvmsg(65536, cmsg_space)
            except (BlockingIOError, InterruptedError):
                break
            dst = b"\0\0\0\0"
            for level, kind, value in anc:
                if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(value) >= 12:
                    dst = value[8:12]
            parts.append(RECORD_HEAD.pack(time.time(), socket.inet_aton(addr[0]), addr[1], dst,
                                          len(data)))
            parts.append(data)
        if parts:
            blob = memoryview(b"".join(parts))
            while blob:
                blob = blob[os.write(fd, blob):]
        return len(parts)

    deadline = time.monotonic() + args.max_seconds
    while not stop and time.monotonic() < deadline:
        try:
            ready, _, _ = select.select([sock], [], [], 0.2)
        except InterruptedError:
            continue
        if ready:
            while drain() and not stop:
                pass
    drain()
    os.close(fd)


if __name__ == "__main__":
    main()
