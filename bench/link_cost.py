#!/usr/bin/python3
"""What a line costs subnetchat on a host with many links, against one with two.

Runs the real program, the Linux build or the Windows build under Wine, in host 10 of a
virtual LAN (10.77.247.0/24, network namespaces only, no route out), on a Desktop as the
tests use. For each count of links it adds that many (veth pairs, as a container host
has them) to host 10 before the program starts, then presses Send LINES times, a second
apart, and times each line from the press to the 253rd datagram on host 10's wire
(tcpdump's time stamps; the own address goes by loopback). Each line's press reaches the
program the same way at every count (AT-SPI on Linux, the Windows probe under Wine), so
the difference between the rows is what the links cost.

On Linux, where the press itself (through AT-SPI) takes most of that time, it also
times the line inside the process: bench_sweep_program, the real window and endpoints
on Qt's offscreen platform, from what Enter does to the 254th datagram handed over,
SWEEPS lines 20 ms apart.

Prints, for each count, the median and the slowest line, and each median against the
first row's.

Usage (as root; build first: cmake --preset test && cmake --build build, and for Wine
scripts/build-windows and a prepared prefix, as the Wine tests make one):
  bench/link_cost.py [--build build] [--links 0,1000] [--lines 8] [--sweeps 40]
  bench/link_cost.py --windows [--windows-build build-windows] --prefix PREFIX [--links 0,300]
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wine"))

DESK = 10
THIRD = 247
CHAT_PORT = 25
OTHERS = 253


def add_links(lan, count):
    """count more links in host DESK: veth pairs, both ends there, down, as idle containers' are."""
    pairs = (count + 1) // 2
    batch = "".join(f"link add xa{i} type veth peer name xb{i}\n" for i in range(pairs))
    if batch:
        lan.exec(DESK, ["ip", "-batch", "-"], input=batch.encode(), check=True, timeout=600)
    return len(lan.exec(DESK, ["ip", "-o", "link"], check=True).stdout.splitlines())


def one_count(net_class, desktop, extra, lines):
    """(links on the host, [ms a line]) with `extra` links added."""
    with net_class(desktop, {DESK: "amira", 20: "bashir"}, THIRD) as net:
        lan = net.lan
        links = add_links(lan, extra)
        lan.static_neighbours(DESK, range(1, 255))
        copy = net.start(DESK)
        copy.set_input("the quick brown fox jumps over the lazy dog")
        time.sleep(2)  # the window settled, the first look at the interfaces done
        capture = lan.capture(DESK)
        times = []
        try:
            for i in range(lines):
                copy.set_input("the quick brown fox jumps over the lazy dog")
                pressed = time.time()
                copy.press_send()
                got = capture.wait_for(OTHERS * (i + 1), timeout=120, match=lambda p: p.dport == CHAT_PORT)
                if len(got) < OTHERS * (i + 1):
                    raise RuntimeError(f"line {i + 1}: only {len(got) - OTHERS * i} datagrams on the wire")
                times.append((got[OTHERS * (i + 1) - 1].time - pressed) * 1000)
                time.sleep(1)
        finally:
            capture.stop()
        return links, times


def in_process(build, extra, sweeps):
    """(links on the host, [ms a line]) inside the process, with `extra` links added."""
    from lan import Lan
    with Lan({DESK: "amira", 20: "bashir"}, subnet_third=THIRD) as lan:
        links = add_links(lan, extra)
        lan.static_neighbours(DESK, range(1, 255))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        done = lan.exec(DESK, [os.path.join(build, "bench", "bench_sweep_program"), "the quick brown fox", str(sweeps),
                               "20"], env=env, timeout=600)
        if done.returncode != 0:
            raise RuntimeError(f"bench_sweep_program: {done.stderr.decode(errors='replace')[-400:]}")
        times = [int(line.split()[1]) / 1e6 for line in done.stdout.decode().splitlines()
                 if line.startswith("sweep_ns ")]
        return links, times[min(5, len(times) // 4):]  # the first lines warm the process's caches


def table(title, rows):
    print(title)
    print(f"{'links on the host':>18} {'median, ms':>11} {'slowest, ms':>12} {'x the first':>12}")
    for links, median, slowest in rows:
        print(f"{links:>18} {median:>11.2f} {slowest:>12.2f} {median / rows[0][1]:>12.2f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--windows", action="store_true", help="the Windows build under Wine")
    ap.add_argument("--windows-build", default=os.path.join(HERE, "..", "build-windows"))
    ap.add_argument("--prefix", help="a prepared Wine prefix (tests/wine/make_prefix.py makes one)")
    ap.add_argument("--links", help="comma-separated counts of links added (default 0,1000; Wine 0,300)")
    ap.add_argument("--lines", type=int, default=8)
    ap.add_argument("--sweeps", type=int, default=40, help="lines timed inside the process (Linux)")
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("link_cost: run as root: it makes network namespaces")
    counts = [int(c) for c in (args.links or ("0,300" if args.windows else "0,1000")).split(",")]
    if not 1 <= args.lines <= 100 or not 10 <= args.sweeps <= 1000 or any(not 0 <= c <= 4000 for c in counts):
        sys.exit("link_cost: 1 to 100 lines, 0 to 4000 links")
    if args.windows:
        if not args.prefix:
            sys.exit("link_cost: --windows needs --prefix")
        os.environ["SUBNETCHAT_WINDOWS_BUILD"] = os.path.abspath(args.windows_build)
        os.environ["SUBNETCHAT_WINE_PREFIX"] = os.path.abspath(args.prefix)
        from winelan import WineLan as net_class
    else:
        os.environ["SUBNETCHAT_PROGRAM"] = os.path.abspath(os.path.join(args.build, "subnetchat"))
        from chat_copy import LinuxLan as net_class
    from desktop import Desktop

    rows = []
    with Desktop(size=net_class.DESKTOP_SIZE) as desktop:
        for extra in counts:
            links, times = one_count(net_class, desktop, extra, args.lines)
            rows.append((links, statistics.median(times), max(times)))
            print(f"  {links} links: {', '.join(f'{t:.1f}' for t in times)} ms", file=sys.stderr)
    build = "Windows build under Wine" if args.windows else "Linux build"
    table(f"press of Send to the {OTHERS}th datagram on the wire, {build}, {args.lines} lines each", rows)
    if not args.windows:
        inside = []
        for extra in counts:
            links, times = in_process(os.path.abspath(args.build), extra, args.sweeps)
            inside.append((links, statistics.median(times), max(times)))
        table(f"in the process: what Enter does to the 254th datagram handed over, {len(times)} lines each", inside)


if __name__ == "__main__":
    main()
