#!/usr/bin/python3
"""What each arrival costs subnetchat as its list grows, with accessibility on and off.

Runs the real program on a Desktop (Xvfb, with the accessibility bus, as the tests do) in
host 10 of a virtual LAN (10.77.248.0/24, network namespaces only, no route out). Three
other hosts send it lines of 40 characters at a steady rate, RATE a second in all, for
SECONDS. Every WINDOW seconds the program's processor time (/proc/PID/stat, user and
system) and the datagrams its host delivered (/proc/net/snmp) are read.

Figures, with accessibility on (Qt's AT-SPI bridge on the bus) and then off (no bus):
processor time per arrival in each window, the last window against the first, and the
resident memory per item at the end.

Usage (as root; build first: cmake --build build --target subnetchat):
  bench/accessibility_cost.py [--build build] [--seconds 100] [--rate 600] [--window 20] [--only on|off]
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
from desktop import Desktop  # noqa: E402
from errors import LanError  # noqa: E402
from lan import Lan  # noqa: E402

DESK = 10
SENDERS = (21, 22, 23)
TICKS = os.sysconf("SC_CLK_TCK")


class BenchError(Exception):
    pass


def delivered(lan, n):
    lines = lan.exec(n, ["cat", "/proc/net/snmp"], check=True).stdout.decode().splitlines()
    udp = [line.split() for line in lines if line.startswith("Udp:")]
    return dict(zip(udp[0][1:], map(int, udp[1][1:])))["InDatagrams"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise BenchError("no resident set")


def line(sender):
    return lambda i: (b"flood%d : line %09d of a long chat" % (sender, i)).ljust(40, b".")[:40]


def run(args, accessible):
    """One run; returns its windows [(seconds, arrivals, cpu)] and the memory figures."""
    with Desktop() as desk, Lan({DESK: "bench", **{n: f"flood{i + 1}" for i, n in enumerate(SENDERS)}},
                                subnet_third=248) as lan:
        env = desk.env()
        if not accessible:
            for key in ("QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
                env.pop(key, None)
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent"  # no bus, no bridge
        err_path = os.path.join(lan._tmp, "program.err")
        with open(err_path, "wb") as err:
            proc = lan.run(DESK, [os.path.join(os.path.abspath(args.build), "subnetchat")], env=env,
                           stdout=err, stderr=err)
        try:
            desk.wait_window("^Form1$", pid=proc.pid, timeout=60)
            if accessible:
                desk.wait_accessible(proc.pid, "Messages", timeout=60)
            time.sleep(1)
            per_sender = args.rate / len(SENDERS)
            count = int(per_sender * args.seconds)
            rss0 = resident_kb(proc.pid)
            got0, cpu0 = delivered(lan, DESK), cpu_seconds(proc.pid)
            floods = [lan.flood(n, lan.ip(DESK), count, payload=line(i + 1), pace=1 / per_sender, wait=False,
                                timeout=args.seconds * 3)
                      for i, n in enumerate(SENDERS)]
            start = time.monotonic()
            windows, got, cpu = [], got0, cpu0
            for w in range(1, int(args.seconds // args.window) + 1):
                time.sleep(max(0.0, start + w * args.window - time.monotonic()))
                if proc.poll() is not None:
                    raise BenchError(f"subnetchat ended ({proc.returncode}): {open(err_path).read()[-400:]}")
                got_now, cpu_now = delivered(lan, DESK), cpu_seconds(proc.pid)
                windows.append((w * args.window, got_now - got, cpu_now - cpu))
                got, cpu = got_now, cpu_now
            for flood in floods:
                flood.wait(args.seconds * 3)
            time.sleep(1)
            items = delivered(lan, DESK) - got0
            rss = resident_kb(proc.pid)
            return windows, items, (rss - rss0) * 1024
        finally:
            proc.kill()
            proc.wait()


def report(name, windows, items, growth):
    out = [f"accessibility {name}:"]
    span = windows[0][0]
    for at, arrivals, cpu in windows:
        per = cpu / arrivals * 1e6 if arrivals else float("nan")
        out.append(f"  {at - span:>3.0f}-{at:3.0f} s: {arrivals:7,} arrivals, {cpu:6.2f} s of processor, "
                   f"{per:6.1f} us an arrival, {cpu / span * 100:5.1f} % of a core")
    first = windows[0][2] / windows[0][1] if windows[0][1] else float("nan")
    last = windows[-1][2] / windows[-1][1] if windows[-1][1] else float("nan")
    out.append(f"  last window against the first: {last / first:.2f} x (done when at most 2.00 x)")
    out.append(f"  {items:,} items, resident set grew {growth / 2**20:.1f} MB: {growth / max(items, 1):.0f} bytes an item")
    return "\n".join(out), growth / max(items, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--seconds", type=float, default=100)
    parser.add_argument("--rate", type=float, default=600, help="lines a second, from three hosts")
    parser.add_argument("--window", type=float, default=20)
    parser.add_argument("--only", choices=["on", "off"])
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("accessibility_cost: run as root: it makes network namespaces")
    if not (2 * args.window <= args.seconds <= 3600 and 3 <= args.rate <= 20000):
        sys.exit("accessibility_cost: at least two windows, at most an hour, 3..20000 lines a second")
    per_item = {}
    try:
        for name, on in (("on", True), ("off", False)):
            if args.only and args.only != name:
                continue
            text, per_item[name] = report(name, *run(args, on))
            print(text, flush=True)
    except (BenchError, LanError) as e:
        sys.exit(f"accessibility_cost: {e}")
    if len(per_item) == 2:
        print(f"memory an item, on against off: {per_item['on'] / per_item['off']:.2f} x (done when at most 2.00 x)")


if __name__ == "__main__":
    main()
