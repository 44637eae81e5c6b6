#!/usr/bin/env python3
"""Runs the Windows build's benchmarks under Wine beside a plain Win32 baseline of ours.

The same virtual LAN and plain Xvfb as bench/run.py: the programs run in the desk
host's namespace, with a Wine prefix and a wineserver of the bench's own, started in
that namespace and kept up for the whole run so that every program meets the same
warm server. Each figure alternates the baseline and subnetchat.exe, run for run.
Needs root. Called by scripts/bench --windows.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run import (DESK, SUBNET, TEXT, Bench, BenchError, Row, parse_values, print_table, read_marks,  # noqa: E402
                 resident_kb, run_figures, sh)

MAKE_PREFIX = os.path.join(HERE, "..", "tests", "wine", "make_prefix.py")
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree=;mshtml=", "WINEARCH": "win64"}
FLOODS = (20, 21, 22)  # the three hosts of a burst
BURST = 2000  # lines from each; a quick run's, a quarter
KEEP = 60  # seconds: the bound of any one wait that is not itself a figure


class WindowsBench(Bench):
    def __init__(self, args):
        super().__init__(args)
        self.senders = len(FLOODS)
        self.win = os.path.abspath(args.windows_build)
        self.exe = self.shipped(os.path.join(self.win, "subnetchat.exe"))
        self.plain = self.shipped(os.path.join(self.win, "bench", "win32", "bench_plain_window.exe"))
        self.receiver = self.shipped(os.path.join(self.win, "bench", "win32", "bench_plain_receiver.exe"))
        self.probe_exe = os.path.join(self.win, "bench", "win32", "bench_win_probe.exe")
        self.sweep_exe = self.shipped(os.path.join(self.win, "bench", "win32", "bench_plain_sweep.exe"))
        self.prefix = os.path.join(self.tmp, "prefix")
        self.server = None
        self.files = 0
        self.burst_lines = BURST // 4 if self.quick else BURST

    # ---- Wine -------------------------------------------------------------

    def shipped(self, exe):
        """A copy of exe without its debugging information, as scripts/package ships the
        program: Wine reads a whole image into memory when its sections are not page
        aligned in the file, debugging sections and all."""
        copy = os.path.join(self.tmp, os.path.basename(exe))
        sh(["x86_64-w64-mingw32-strip", "--strip-debug", "-o", copy, exe])
        return copy

    def setup(self):
        super().setup()
        if self.args.prefix_from:
            subprocess.run(["cp", "-a", self.args.prefix_from, self.prefix], check=True, timeout=300)
        else:
            subprocess.run(["/usr/bin/python3", MAKE_PREFIX, self.prefix], check=True, timeout=300,
                           stdout=subprocess.DEVNULL)
        # Persistent and in the foreground: it is ours, stopped by its process id.
        self.server = self.start(self.in_host(DESK, ["wineserver", "-f", "-p"]), env=self.wine_env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's own services start with the first program; let that be no figure's.
        self.wine_run([self.probe_exe, "none"], timeout=KEEP)

    def wine_env(self):
        env = self.gui_env()
        env.pop("QT_PLUGIN_PATH", None)
        env.update(WINE_ENV, WINEPREFIX=self.prefix)
        return env

    def out_file(self, what):
        self.files += 1
        return os.path.join(self.tmp, f"{what}.{self.files}")

    def wine_start(self, argv, prefix=()):
        """Starts a Wine program on the desk; output to a file (Wine's helpers would hold a pipe)."""
        path = self.out_file("out")
        with open(path, "w") as out:
            proc = self.start(self.in_host(DESK, list(prefix) + ["/usr/bin/wine"] + argv), env=self.wine_env(),
                              stdout=out, stderr=subprocess.STDOUT)
        proc.out_path = path
        return proc

    def wine_run(self, argv, timeout):
        proc = self.wine_start(argv)
        self.finish(proc, timeout)
        return proc.returncode, open(proc.out_path).read()

    def wait_line(self, proc, word, timeout=KEEP):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if word in open(proc.out_path).read().split():
                return
            if proc.poll() is not None:
                break
            time.sleep(0.005)
        raise BenchError(f"{os.path.basename(proc.args[-1])} never said {word}: {open(proc.out_path).read()[-300:]}")

    def end(self, proc):
        self.stop(proc)

    def window(self, argv):
        """Starts a chat window (subnetchat.exe or the baseline) and waits until it is there."""
        proc = self.wine_start(argv)
        code, out = self.wine_run([self.probe_exe, "wait-items", "0", str(KEEP * 1000)], timeout=KEEP + 30)
        if code != 0:
            self.end(proc)
            raise BenchError(f"{os.path.basename(argv[0])} showed no window: {out.strip()}")
        return proc

    def cleanup(self):
        for proc in [p for p in self.procs if p is not self.server]:
            self.stop(proc)
        if self.server:
            self.stop(self.server)
        super().cleanup()

    # ---- start-up and idle memory -----------------------------------------

    def shown_once(self, argv, settle=None):
        """Milliseconds from the exec of wine to the window mapped; with settle, the resident set after."""
        report = self.out_file("marks")
        watcher = self.start(self.in_host(DESK, [os.path.join(self.bin, "bench_x_shown"), report, "Form1"]),
                             env=self.gui_env())
        if watcher.stdout.readline().strip() != "ready":
            self.stop(watcher)
            raise BenchError("bench_x_shown did not get ready")
        proc = self.wine_start(argv, prefix=[os.path.join(self.bin, "bench_exec_mark"), report])
        try:
            code, _, err = self.finish(watcher, KEEP + 10)
            marks = read_marks(report)
            if code != 0 or "shown" not in marks:
                raise BenchError(f"{os.path.basename(argv[0])} never showed its window: {err.strip()}"
                                 f" {open(proc.out_path).read()[-300:]}")
            result = {"ms": (marks["shown"] - marks["start"]) / 1e6}
            if settle is not None:
                time.sleep(settle)
                result["rss"] = resident_kb(proc.pid) * 1024
            return result
        finally:
            self.end(proc)

    # The chat program's own start-up work, step by step, done by the baseline before its
    # window: what each step costs of the time and of the memory.
    STEPS = [("+ Winsock, a socket bound", "winsock"), ("+ the adapter table", "winsock,adapters"),
             ("+ the host name", "winsock,adapters,hostname")]

    def variants(self):
        return ([("plain", [self.plain])] + [(label, [self.receiver, steps]) for label, steps in self.STEPS]
                + [("program", [self.exe])])

    def step_rows(self, rows, what, base, figures, runs, **kwargs):
        for label, _ in self.STEPS:
            rows.append(Row(f"{what}: the plain window {label}", base, statistics.median(figures[label]), None, None,
                            runs=runs, **kwargs))

    def startup(self, rows):
        runs = 3 if self.quick else 15
        variants = self.variants()
        for _, argv in variants:
            self.shown_once(argv)  # warm the caches each reads
        times = {name: [] for name, _ in variants}
        for _ in range(runs):
            for name, argv in variants:
                times[name].append(self.shown_once(argv)["ms"])
        base = statistics.median(times["plain"])
        rows.append(Row("start-up: to the window shown, ms", base, statistics.median(times["program"]), "<=", 1.10,
                        runs=runs, unit="ms", note="shown: the X window mapped, seen from outside; from the exec of wine"))
        self.step_rows(rows, "start-up", base, times, runs, unit="ms")

    def idle(self, rows):
        runs = 1 if self.quick else 5
        settle = 0.3 if self.quick else 1.5
        variants = self.variants()
        rss = {name: [] for name, _ in variants}
        for _ in range(runs):
            for name, argv in variants:
                rss[name].append(self.shown_once(argv, settle=settle)["rss"])
        base = statistics.median(rss["plain"])
        rows.append(Row("idle memory: resident set, MB", base, statistics.median(rss["program"]), "<=", 1.10,
                        runs=runs, unit="MB", scale=1 / 2**20, note="of the Wine process that runs the window"))
        self.step_rows(rows, "idle memory", base, rss, runs, unit="MB", scale=1 / 2**20)

    # ---- sweep ------------------------------------------------------------

    def spans(self, capture):
        """Each sweep's span on the wire, from its first datagram to its last, in seconds."""
        sweeps, current, last = [], [], 0
        for p in capture.stop():
            if p.src != self.lan.ip(DESK) or p.dport != 25:
                continue
            host = int(p.dst.rsplit(".", 1)[1])
            if current and host <= last:
                sweeps.append(current)
                current = []
            current.append(p.time)
            last = host
        if current:
            sweeps.append(current)
        whole = [s for s in sweeps if len(s) == 253]  # its own address goes by loopback
        if len(whole) < len(sweeps):
            raise BenchError(f"sweeps on the wire of {sorted(set(len(s) for s in sweeps))} datagrams, not 253")
        return [s[-1] - s[0] for s in whole]

    def sweep(self, rows):
        rounds, sweeps, pause = (1, 5, 50) if self.quick else (3, 30, 50)
        skip = 1 if self.quick else 3  # each process's first sweeps warm its caches
        base, prog = [], []
        for _ in range(rounds):
            capture = self.lan.capture(DESK)
            self.wine_run([self.sweep_exe, f"{SUBNET}.", TEXT, str(sweeps), str(pause)], timeout=KEEP)
            base += self.spans(capture)[skip:]
            proc = self.window([self.exe])
            try:
                capture = self.lan.capture(DESK)
                code, out = self.wine_run([self.probe_exe, "sweep", TEXT, str(sweeps), str(pause)], timeout=KEEP)
                time.sleep(0.2)
                if code != 0:
                    raise BenchError(f"sweep probe: {out.strip()}")
                prog += self.spans(capture)[skip:]
            finally:
                self.end(proc)
        rows.append(Row("sweep: span on the wire of 254 datagrams, us", statistics.median(base),
                        statistics.median(prog), "<=", 1.25, runs=len(prog), unit="us", scale=1e6,
                        note="baseline: a loop of 254 sendto; program: the input box filled and Send clicked by the probe"))

    # ---- bursts -----------------------------------------------------------

    def floods(self, count, size=None):
        def payload(n):
            name = self.lan.name(n)
            if size:
                return lambda i: (f"{name} {i:07d} " + "x" * size)[:size].encode()
            return lambda i: f"{name} : line {i:05d} of the burst".encode()
        return [self.lan.flood(n, self.lan.ip(DESK), count, payload=payload(n), wait=False) for n in FLOODS]

    def burst_once(self, argv, keys):
        proc = self.window(argv)
        try:
            total = self.burst_lines * len(FLOODS)
            probe = self.wine_start([self.probe_exe, "burst", str(total), str(300 * 1000)] + (["keys"] if keys else []))
            self.wait_line(probe, "ready")
            floods = self.floods(self.burst_lines)
            self.finish(probe, 360)
            for f in floods:
                f.wait(KEEP)
            values = parse_values(open(probe.out_path).read())
            if probe.returncode != 0:
                raise BenchError(f"{os.path.basename(argv[0])} listed {values.get('listed')} of {total}")
            listed = int(values["listed"][0]) - int(values["first_count"][0])
            return {"rate": listed / float(values["seconds"][0]),
                    "keys": [float(k) for k in values.get("key_ms", [])]}
        finally:
            self.end(proc)

    def burst(self, rows):
        rounds = 1 if self.quick else 3
        plain = [self.receiver, "receive"]
        base, prog, base_keys, prog_keys = [], [], [], []
        for _ in range(rounds):
            base.append(self.burst_once(plain, keys=False)["rate"])
            prog.append(self.burst_once([self.exe], keys=False)["rate"])
        for _ in range(rounds):
            base_keys += self.burst_once(plain, keys=True)["keys"]
            prog_keys += self.burst_once([self.exe], keys=True)["keys"]
        rows.append(Row(f"burst: lines listed per second, 3 hosts x {self.burst_lines:,}", statistics.median(base),
                        statistics.median(prog), ">=", 0.50, runs=rounds, unit="lines/s",
                        note="from the first line listed to the last; baseline: a plain LISTBOX, up to 256 "
                             "reads per FD_READ, its redraw off during each batch"))
        if base_keys and prog_keys:
            rows.append(Row("burst: a key typed, until it is in the input box, ms", statistics.median(base_keys),
                            statistics.median(prog_keys), None, None, runs=len(prog_keys), unit="ms",
                            note=f"goal: under 100 ms (median) for the program; a key every 25 ms while "
                                 f"{self.burst_lines * len(FLOODS):,} lines arrive ({len(base_keys)} keys in the baseline, "
                                 f"{len(prog_keys)} in the program)"))
        elif not prog_keys:
            raise BenchError("no key could be pressed during the burst")

    # ---- memory per item --------------------------------------------------

    def memory_once(self, argv, items, size):
        proc = self.window(argv)
        try:
            time.sleep(1.0)
            before = resident_kb(proc.pid) * 1024
            steps = 10
            each = items // steps // len(FLOODS)
            for step in range(1, steps + 1):
                for f in self.floods(each, size=size):
                    f.wait(KEEP)
                code, out = self.wine_run([self.probe_exe, "wait-items", str(step * each * len(FLOODS)),
                                           str(300 * 1000)], timeout=330)
                if code != 0:
                    raise BenchError(f"{os.path.basename(argv[0])} listed {out.strip()} of {step * each * 3}")
            time.sleep(1.0)
            return (resident_kb(proc.pid) * 1024 - before) / (each * steps * len(FLOODS))
        finally:
            self.end(proc)

    def memory(self, rows):
        items = 3000 if self.quick else 30000
        runs = 1 if self.quick else 2
        base, prog = [], []
        for _ in range(runs):
            base.append(self.memory_once([self.receiver, "receive"], items, 40))
            prog.append(self.memory_once([self.exe], items, 40))
        rows.append(Row(f"memory: per item at {items:,} items of 40 characters, bytes", statistics.median(base),
                        statistics.median(prog), "<=", 1.25, runs=runs, unit="bytes",
                        note="growth of the resident set as the items arrive, over the count; baseline: a plain "
                             "LISTBOX holding the same strings"))


def wine_version():
    try:
        return subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return "wine ?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the native build tree with bench/ (its helpers)")
    parser.add_argument("--windows-build", required=True, help="the build-windows tree with subnetchat.exe")
    parser.add_argument("--quick", action="store_true", help="a few seconds, to see that it runs; figures mean little")
    parser.add_argument("--prefix-from", help="a prepared Wine prefix to copy, as the Wine tests make one, "
                        "rather than making one (some 40 s)")
    parser.add_argument("--only", default="startup,idle,sweep,burst,memory",
                        help="comma-separated: startup, idle, sweep, burst, memory")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench: run as root: it makes network namespaces")

    bench = WindowsBench(args)
    rows, failures = run_figures(bench, args.only, {"startup": bench.startup, "idle": bench.idle, "sweep": bench.sweep,
                                                    "burst": bench.burst, "memory": bench.memory},
                                 setup_errors=(subprocess.SubprocessError,))
    print_table(rows, bench, failures, how="- medians of the runs; subnetchat.exe and the baseline under the same Wine, "
                "one wineserver, on Xvfb with Wine's X11 driver", software=wine_version())
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
