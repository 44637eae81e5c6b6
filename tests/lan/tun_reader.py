#!/usr/bin/python3
"""Holds a tun device open, as a VPN client holds its tunnel, and reads what goes in.

Run inside a test host's namespace. Prints "ready" once the device exists; on SIGTERM,
or after --max-seconds, prints {"packets": n, "udp_to_port": {port: count}} and ends.
The device goes with it.
"""

import argparse
import fcntl
import json
import os
import select
import signal
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--name", required=True)
    ap.add_argument("--max-seconds", type=float, default=600)
    args = ap.parse_args()

    stop = []
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stop.append(1))

    fd = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", args.name.encode(), IFF_TUN | IFF_NO_PI))
    sys.stdout.write("ready\n")
    sys.stdout.flush()

    packets, udp = 0, {}
    deadline = time.monotonic() + args.max_seconds
    while not stop and time.monotonic() < deadline:
        try:
            ready, _, _ = select.select([fd], [], [], 0.2)
        except InterruptedError:
            continue
        if not ready:
            continue
        try:
            packet = os.read(fd, 65536)
        except BlockingIOError:
            continue
        packets += 1
        if len(packet) >= 28 and packet[0] >> 4 == 4 and packet[9] == 17:
            header = (packet[0] & 0x0F) * 4
            port = struct.unpack_from("!H", packet, header + 2)[0]
            udp[port] = udp.get(port, 0) + 1
    os.close(fd)
    sys.stdout.write(json.dumps({"packets": packets, "udp_to_port": udp}) + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
