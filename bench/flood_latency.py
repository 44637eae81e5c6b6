#!/usr/bin/python3
"""Input latency while subnetchat drains a flood, and what it listed against what the kernel delivered.

Runs the real program on a Desktop (Xvfb, with the accessibility bus, as the tests do) in
host 10 of a virtual LAN (10.77.249.0/24, network namespaces only, no route out). Three
other hosts flood it at full speed with numbered datagrams, ROUNDS times DATAGRAMS in
all; host 30 records what the program sends. Keys are pressed through XTEST, one at a
time, and the plugin bench/input_probe.cpp, loaded into the unchanged program, marks
when each reaches the input box and when the line sent by Enter, or by a click on Send,
is listed.

Figures: datagrams sent, delivered (the receiving host's /proc/net/snmp), dropped by the
kernel, listed; latency of a key press and of Enter to the own line listed, idle and
during the floods; resident memory per listed item, round by round.

Usage (as root; build first: cmake --build build --target subnetchat bench_input_probe):
  bench/flood_latency.py [--build build] [--rounds 5] [--datagrams 200000] [--idle 40]
"""

import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
from chat_copy import SEND_BUTTON  # noqa: E402
from desktop import Desktop  # noqa: E402
from errors import LanError  # noqa: E402
from keyboard import Keyboard  # noqa: E402
from lan import Lan  # noqa: E402

DESK, RECORDER = 10, 30
FLOODERS = (21, 22, 23)
INPUT_BOX = (96 + 217 // 2, 192 + 33 // 2)  # its middle, in the window


class BenchError(Exception):
    pass


class Marks:
    """Reads the plugin's marks file as it grows."""

    def __init__(self, path):
        self.path, self.pos, self.marks = path, 0, []
        self.rows = 0

    def read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.pos)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n") + 1
        self.pos += end
        for line in data[:end].decode(errors="replace").splitlines():
            kind, when, detail = (line.split(" ", 2) + [""])[:3]
            if kind == "rows":
                self.rows = int(detail)
            else:
                self.marks.append((kind, int(when), detail))

    def wait(self, predicate, timeout):
        """The first new mark (since the last call) that matches; None at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            self.read()
            for i, mark in enumerate(self.marks):
                if predicate(mark):
                    del self.marks[:i + 1]
                    return mark
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.0002)


def snmp(lan, n):
    lines = lan.exec(n, ["cat", "/proc/net/snmp"], check=True).stdout.decode().splitlines()
    udp = [line.split() for line in lines if line.startswith("Udp:")]
    return dict(zip(udp[0][1:], map(int, udp[1][1:])))


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise BenchError("no resident set")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


class FloodBench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.seq = 0
        self.samples = {"idle": [], "flood": []}
        self.markers = []
        self.rounds = []
        self.listed_before = 0  # flood items listed in earlier rounds
        self.lost = []  # own lines never listed

    def start(self):
        self.desk = Desktop()
        hosts = {DESK: "bench", RECORDER: "peer", **{n: f"flood{i + 1}" for i, n in enumerate(FLOODERS)}}
        self.lan = Lan(hosts, subnet_third=249)
        self.recorder = self.lan.recorder(RECORDER)
        # Absent hosts answer for themselves: sweeps never wait on address resolution,
        # so the figures are the flood's alone.
        self.lan.static_neighbours(DESK, range(1, 255))
        self.marks_path = os.path.join(self.lan._tmp, "marks")
        plugins = os.path.join(self.build, "bench", "plugins")
        if not os.path.exists(os.path.join(plugins, "generic", "libbench_input_probe.so")):
            raise BenchError(f"no input probe plugin in {plugins}: cmake --build {self.build} --target bench_input_probe")
        env = self.desk.env({"QT_PLUGIN_PATH": plugins, "QT_QPA_GENERIC_PLUGINS": f"inputprobe:{self.marks_path}"})
        self.err_path = os.path.join(self.lan._tmp, "program.err")
        with open(self.err_path, "wb") as err:
            self.proc = self.lan.run(DESK, [os.path.join(self.build, "subnetchat")], env=env,
                                     stdout=err, stderr=err)
        self.window = self.desk.wait_window("^Form1$", pid=self.proc.pid, timeout=60, focus=True)
        self.keys = Keyboard(self.desk.display)
        place = self.desk.geometry(self.window)
        self.send_button = (place["X"] + SEND_BUTTON[0], place["Y"] + SEND_BUTTON[1])
        self.input_box = (place["X"] + INPUT_BOX[0], place["Y"] + INPUT_BOX[1])
        self.marks = Marks(self.marks_path)

    def close(self):
        for part in ("keys", "lan", "desk"):
            if hasattr(self, part):
                getattr(self, part).close()

    def alive(self):
        if self.proc.poll() is not None:
            raise BenchError(f"subnetchat ended ({self.proc.returncode}): {open(self.err_path).read()[-400:]}")

    def sample(self, kind):
        """Types a marker key by key, then Enter; records each key's latency and Enter's to the line listed."""
        self.seq += 1
        marker = f"k{self.seq:05d}"
        if self.seq % 2 == 1 and self.seq > 1:
            self.keys.click(*self.input_box)  # the click on Send took the focus, as it would a user's
        keys = []
        for ch in marker:
            start = self.keys.press(ch)
            mark = self.marks.wait(lambda m: m[0] == "key", 30)
            if mark is None:
                raise BenchError("a key press never reached the input box")
            keys.append(mark[1] - start)
        # Every other line goes with a click on Send rather than Enter.
        how = "click" if self.seq % 2 == 0 else "Enter"
        start = self.keys.click(*self.send_button) if how == "click" else self.keys.press("Return")
        self.markers.append(marker)
        listed = self.marks.wait(lambda m: m[0] == "listed" and m[2] == marker, 20)
        if listed is None:
            self.alive()
            self.lost.append(marker)  # told apart from the kernel's drops by check()
            self.samples[kind].append({"keys": keys, "listed": None, "how": how})
            return
        self.samples[kind].append({"keys": keys, "listed": listed[1] - start, "how": how})

    def wait_rows(self, rows, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.marks.read()
            if self.marks.rows >= rows:
                break
            time.sleep(0.05)
        time.sleep(0.2)  # nothing more comes
        self.marks.read()
        return self.marks.rows

    def round(self, number):
        per = self.args.datagrams // len(FLOODERS)
        own_before, lost_before = len(self.markers), len(self.lost)
        # Every own line so far is listed; the count is marked within 50 ms of a change.
        rows_before = self.wait_rows(self.listed_before + len(self.markers) - len(self.lost))
        before, rss_before = snmp(self.lan, DESK), resident_kb(self.proc.pid)
        floods = [self.lan.flood(n, self.lan.ip(DESK), per, wait=False,
                                 payload=lambda k, i=i, r=number: b"flood%d : %d %08d" % (i + 1, r, k))
                  for i, n in enumerate(FLOODERS)]
        while any(f.proc.poll() is None for f in floods):
            self.sample("flood")
        sent = sum(f.wait()["sent"] for f in floods)
        # The kernel counts a datagram delivered once the program has read it: the
        # counters are read when nothing waits in its socket any more.
        time.sleep(0.2)
        self.wait_drained()
        after = snmp(self.lan, DESK)
        delivered = after["InDatagrams"] - before["InDatagrams"]
        rows = self.wait_rows(rows_before + delivered)
        self.rounds.append({"sent": sent, "delivered": after["InDatagrams"] - before["InDatagrams"],
                            "dropped": after["RcvbufErrors"] - before["RcvbufErrors"],
                            "listed": rows - rows_before,
                            "rss_kb": resident_kb(self.proc.pid), "rss_before_kb": rss_before})
        self.listed_before += rows - rows_before - (len(self.markers) - own_before) + (len(self.lost) - lost_before)

    def wait_drained(self, timeout=180):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(f"/proc/{self.proc.pid}/net/udp") as f:
                queues = [int(fields[4].split(":")[1], 16) for fields in (line.split() for line in f)
                          if fields[1].endswith(":0019")]
            if queues and not any(queues):
                return
            time.sleep(0.02)
        raise BenchError("the program's socket never drained")

    def dump(self):
        for suffix in (".rows", ".done"):
            if os.path.exists(self.marks_path + suffix):
                os.remove(self.marks_path + suffix)
        open(self.marks_path + ".dump", "w").close()
        deadline = time.monotonic() + 120
        while not os.path.exists(self.marks_path + ".done"):
            if time.monotonic() > deadline:
                raise BenchError("the list was not written out")
            time.sleep(0.05)
        with open(self.marks_path + ".rows", "rb") as f:
            return f.read().decode().split("\n")[:-1]

    def check(self, rows):
        """Every flood datagram listed at most once and in its sender's order; every own line once."""
        problems = []
        per_sender = {}
        own = []
        for text in rows:
            if text.startswith("flood"):
                sender, _, rest = text.partition(" : ")
                per_sender.setdefault(sender, []).append(tuple(map(int, rest.split())))
            elif text.startswith("bench : "):
                own.append(text[len("bench : "):])
            else:
                problems.append(f"unexpected item {text[:60]!r}")
        for sender, seen in per_sender.items():
            if any(b <= a for a, b in zip(seen, seen[1:])):
                problems.append(f"{sender}: out of order or twice")
        if own != [m for m in self.markers if m not in self.lost]:
            problems.append(f"own lines: {len(own)} listed, {len(self.markers)} sent, or not in order")
        dropped = sum(r["dropped"] for r in self.rounds)
        if len(self.lost) > dropped:
            problems.append(f"{len(self.lost)} own lines never listed, more than the kernel dropped ({dropped})")
        recorded = [d.payload.decode() for d in self.recorder.datagrams() if d.src == self.lan.ip(DESK)]
        if recorded != [f"bench : {m}" for m in self.markers]:
            problems.append(f"host {RECORDER} got {len(recorded)} of {len(self.markers)} own lines, or not in order")
        return problems

    def run(self):
        self.start()
        rss_start = resident_kb(self.proc.pid)
        for _ in range(self.args.idle):
            self.sample("idle")
        for number in range(self.args.rounds):
            self.round(number)
        self.alive()
        rows = self.dump()
        return rss_start, rows, self.check(rows)


def summary(bench, rss_start, rows, problems):
    out = []
    totals = {k: sum(r[k] for r in bench.rounds) for k in ("sent", "delivered", "dropped", "listed")}
    out.append(f"flood: {bench.args.rounds} rounds of {bench.args.datagrams:,} datagrams from {len(FLOODERS)} hosts "
               f"at full speed, with key presses throughout")
    out.append("")
    out.append("| round | sent | delivered (kernel) | dropped (kernel) | listed | resident MB after | bytes per item listed |")
    out.append("|---|---|---|---|---|---|---|")
    for i, r in enumerate(bench.rounds):
        per = (r["rss_kb"] - r["rss_before_kb"]) * 1024 / max(1, r["listed"])
        out.append(f"| {i + 1} | {r['sent']:,} | {r['delivered']:,} | {r['dropped']:,} | {r['listed']:,} | "
                   f"{r['rss_kb'] / 1024:.1f} | {per:.0f} |")
    out.append(f"| all | {totals['sent']:,} | {totals['delivered']:,} | {totals['dropped']:,} | {totals['listed']:,} | | |")
    out.append("")
    out.append("(delivered and listed include the own lines typed during each round)")
    out.append("")
    out.append("| latency, ms | samples | median | 95th percentile | max |")
    out.append("|---|---|---|---|---|")
    for kind in ("idle", "flood"):
        samples = bench.samples[kind]
        if not samples:
            continue
        keys = [k / 1e6 for s in samples for k in s["keys"]]
        figures = [(f"key press to the input box, {kind}", keys)]
        for how in ("Enter", "click"):
            listed = [s["listed"] / 1e6 for s in samples if s["listed"] is not None and s["how"] == how]
            if listed:
                figures.append((f"{how} to the own line listed, {kind}", listed))
        for name, values in figures:
            out.append(f"| {name} | {len(values)} | {statistics.median(values):.2f} | "
                       f"{percentile(values, 95):.2f} | {max(values):.2f} |")
    out.append("")
    out.append(f"items listed at the end: {len(rows):,}; resident set {rss_start / 1024:.1f} MB at the start, "
               f"{bench.rounds[-1]['rss_kb'] / 1024:.1f} MB at the end" if bench.rounds else "")
    if bench.lost:
        out.append(f"own lines never listed (their datagram to this host dropped with the flood's): {len(bench.lost)}")
    out.append("checks: " + ("every listed item in its sender's order and listed once, every own line sent"
                             + (", and listed unless dropped" if bench.lost else " and listed")
                             if not problems else "; ".join(problems)))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--datagrams", type=int, default=200000)
    parser.add_argument("--idle", type=int, default=40, help="samples with no flood")
    parser.add_argument("--json", help="also write the figures here")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("flood_latency: run as root: it makes network namespaces")
    if not 1 <= args.rounds <= 20 or not 3 <= args.datagrams <= 900000:
        sys.exit("flood_latency: 1..20 rounds of 3..900000 datagrams")
    bench = FloodBench(args)
    try:
        rss_start, rows, problems = bench.run()
    except (BenchError, LanError) as e:
        bench.close()
        sys.exit(f"flood_latency: {e}")
    bench.close()
    print(summary(bench, rss_start, rows, problems))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"rounds": bench.rounds, "samples": bench.samples, "problems": problems}, f)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
