#!/usr/bin/env python3
"""Runs subnetchat's benchmarks beside their baselines and prints one table.

Everything that binds or sends runs inside the virtual LAN of tests/lan/lan.py: a few
hosts, each in a network namespace of its own, on 10.77.250.0/24 with no route out.
The display is a plain Xvfb (no session bus, no accessibility bus) started inside the
first host's namespace. Everything made is removed at the end, by exact name or process
id. Needs root. Called by scripts/bench.
"""

import argparse
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lan"))
from errors import LanError  # noqa: E402
from lan import Lan  # noqa: E402

SUBNET_THIRD = 250
SUBNET = f"10.77.{SUBNET_THIRD}"
DESK = 10  # the host that runs the programs and the display
TEXT = "the quick brown fox jumps over the lazy dog"


class BenchError(Exception):
    pass


def sh(argv, check=True):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        raise BenchError(f"{' '.join(argv)}: {result.stderr.strip()}")
    return result.stdout


class Bench:
    def __init__(self, args):
        self.args = args
        self.quick = args.quick
        self.build = os.path.abspath(args.build)
        self.bin = os.path.join(self.build, "bench")
        self.tmp = tempfile.mkdtemp(prefix="subnetchat-bench-")
        self.procs = []
        self.lan = None
        self.display = None
        self.marks = 0
        self.cores = os.cpu_count() or 1
        self.senders = max(1, min(4, (self.cores - 2) // 2))

    # ---- processes -------------------------------------------------------

    def in_host(self, n, argv):
        return n, [str(a) for a in argv]

    def gui_env(self, probe=None):
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/root"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "XDG_RUNTIME_DIR": runtime,
            # No session bus: nothing is started on the programs' behalf.
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "QT_PLUGIN_PATH": os.path.join(self.bin, "plugins"),
        }
        # The sanitizer run does without the desktop portal, whose query Qt 6.8 leaks.
        if "QT_NO_XDG_DESKTOP_PORTAL" in os.environ:
            env["QT_NO_XDG_DESKTOP_PORTAL"] = os.environ["QT_NO_XDG_DESKTOP_PORTAL"]
        if probe:
            env["QT_QPA_GENERIC_PLUGINS"] = f"shownprobe:{probe[0]}={probe[1]}"
        return env

    def start(self, where, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs):
        # The fixture runs it in that host's namespaces, under the host's name.
        n, argv = where
        proc = self.lan.run(n, argv, env=env, stdout=stdout, stderr=stderr, text=True, **kwargs)
        self.procs.append(proc)
        return proc

    def finish(self, proc, timeout):
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop(proc)
            raise BenchError(f"{proc.args[-1]} did not finish within {timeout} s")
        self.procs.remove(proc)
        return proc.returncode, out or "", err or ""

    def stop(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        try:
            proc.communicate(timeout=5)
        except (subprocess.TimeoutExpired, ValueError):
            pass
        if proc in self.procs:
            self.procs.remove(proc)

    def run_gui(self, argv, timeout=600, callgrind=False):
        """Runs a bench program on the desk host; returns its "key value" lines."""
        out_file = None
        if callgrind:
            out_file = os.path.join(self.tmp, f"callgrind.{len(os.listdir(self.tmp))}")
            argv = ["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out_file}"] + argv
        code, out, err = self.finish(self.start(self.in_host(DESK, argv), env=self.gui_env()), timeout)
        if code != 0:
            raise BenchError(f"{os.path.basename(argv[0])} failed ({code}): {err.strip()[-400:]}")
        values = parse_values(out)
        if callgrind:
            values["instructions"] = callgrind_total(out_file)
        return values

    # ---- the display and the network --------------------------------------

    def setup(self):
        hosts = {DESK: "bench"}
        hosts.update({20 + i: f"flood{i}" for i in range(self.senders)})
        self.lan = Lan(hosts, subnet_third=SUBNET_THIRD)
        # Fixed neighbours for the whole /24: each sweep's hand-overs alike, no address
        # resolution; the bridge floods frames for absent hosts, and nobody takes them.
        self.lan.static_neighbours(DESK, range(1, 255))
        read_end, write_end = os.pipe()
        # -noreset: otherwise the server resets as each program ends, and the next one
        # to connect meanwhile is refused.
        xvfb = self.start(self.in_host(DESK, ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                                              "-screen", "0", "1280x1024x24"]),
                          stdout=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop(xvfb)
            raise BenchError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def cleanup(self):
        for proc in list(self.procs):
            self.stop(proc)
        if self.lan:
            self.lan.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- start-up and idle memory -----------------------------------------

    def stuck(self, proc, log_path):
        """What a program that never showed its window was doing, for the report."""
        where = ""
        if shutil.which("gdb") and proc.poll() is None:
            trace = subprocess.run(["gdb", "-p", str(proc.pid), "-batch", "-ex", "bt 12"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=60).stdout
            where = " | ".join(l.split(" in ")[-1][:60] for l in trace.splitlines() if l.startswith("#"))
        self.stop(proc)
        return f"log: {open(log_path).read()[-300:]!r}; stack: {where}"

    def shown(self, program, mode, callgrind=False, settle=1.0):
        """Starts program on the desk until its window is shown; returns the figures."""
        self.marks += 1
        report = os.path.join(self.tmp, f"marks.{self.marks}")
        argv = [os.path.join(self.bin, "bench_exec_mark"), report]
        cg_out = None
        if callgrind:
            cg_out = os.path.join(self.tmp, f"callgrind.start.{self.marks}")
            argv += ["/usr/bin/valgrind", "--tool=callgrind", f"--callgrind-out-file={cg_out}"]
        argv.append(program)
        log_path = report + ".log"
        with open(log_path, "w") as log:
            proc = self.start(self.in_host(DESK, argv), env=self.gui_env((mode, report)), stdout=log, stderr=log)
        deadline = time.monotonic() + (300 if callgrind else 30)
        marks = {}
        while time.monotonic() < deadline:
            marks = read_marks(report)
            if "shown" in marks or proc.poll() is not None:
                break
            time.sleep(0.005)
        if mode == "exit":
            if "shown" not in marks and proc.poll() is None:
                raise BenchError(f"{os.path.basename(program)} did not show its window ({marks}): "
                                 + self.stuck(proc, log_path))
            code, _, _ = self.finish(proc, 30)
            err = open(log_path).read()
            marks = read_marks(report)
            if "shown" not in marks:
                raise BenchError(f"{os.path.basename(program)} ended ({code}) without showing: {err.strip()[-400:]}")
            result = {"ms": (marks["shown"] - marks["start"]) / 1e6}
            if callgrind:
                result["instructions"] = callgrind_total(cg_out)
            return result
        if "shown" not in marks:
            code = proc.poll()
            raise BenchError(f"{os.path.basename(program)} did not show its window ({code}, {marks}): "
                             + self.stuck(proc, log_path))
        time.sleep(settle)
        rss = resident_kb(proc.pid)
        self.stop(proc)
        return {"rss_kb": rss}

    def startup(self, rows):
        minimal = os.path.join(self.bin, "bench_minimal_window")
        program = os.path.join(self.build, "subnetchat")
        for p in (minimal, program):  # warm the caches both read
            self.shown(p, "exit")
        runs = 3 if self.quick else 15
        base, prog = [], []
        for _ in range(runs):
            base.append(self.shown(minimal, "exit")["ms"])
            prog.append(self.shown(program, "exit")["ms"])
        rows.append(Row("start-up: to the window shown, ms", statistics.median(base), statistics.median(prog),
                        "<=", 1.05, runs=runs, unit="ms"))
        if not self.quick:
            cg = 3
            base_i = [self.shown(minimal, "exit", callgrind=True)["instructions"] for _ in range(cg)]
            prog_i = [self.shown(program, "exit", callgrind=True)["instructions"] for _ in range(cg)]
            rows.append(Row("start-up: instructions to shown", statistics.median(base_i), statistics.median(prog_i),
                            "<=", 1.10, runs=cg, unit="Minstr", scale=1e-6))

    def idle(self, rows):
        minimal = os.path.join(self.bin, "bench_minimal_window")
        program = os.path.join(self.build, "subnetchat")
        runs = 1 if self.quick else 5
        settle = 0.3 if self.quick else 1.5
        base, prog = [], []
        for _ in range(runs):
            base.append(self.shown(minimal, "stay", settle=settle)["rss_kb"])
            prog.append(self.shown(program, "stay", settle=settle)["rss_kb"])
        rows.append(Row("idle memory: resident set, MB", statistics.median(base) * 1024, statistics.median(prog) * 1024,
                        "<=", 1.05, runs=runs, unit="MB", scale=1 / 2**20))

    # ---- sweep ------------------------------------------------------------

    def sweep(self, rows):
        rounds, sweeps, pause = (1, 20, 2) if self.quick else (5, 200, 5)
        prefix = f"{SUBNET}."
        base_cmd = [os.path.join(self.bin, "bench_sweep_baseline"), prefix, TEXT, str(sweeps), str(pause)]
        prog_cmd = [os.path.join(self.bin, "bench_sweep_program"), TEXT, str(sweeps), str(pause)]
        base, prog = [], []
        notes = []
        for _ in range(rounds):
            b = self.run_gui(base_cmd, timeout=120)
            p = self.run_gui(prog_cmd, timeout=120)
            skip = min(5, sweeps // 4)  # each process's first sweeps warm its caches
            base += b["sweep_ns"][skip:]
            prog += p["sweep_ns"][skip:]
            if p["queued"][0].split()[0] != "0":
                notes.append(f"{p['queued'][0]} program sweeps waited for the socket")
            if b["handed_over"][0].split()[0] != b["handed_over"][0].split()[-1]:
                notes.append(f"baseline handed over {b['handed_over'][0]}")
        rows.append(Row("sweep: one line to 254 hosts, us", statistics.median(base), statistics.median(prog),
                        "<=", 1.15, runs=len(prog), unit="us", scale=1e-3, note="; ".join(sorted(set(notes)))))
        if not self.quick:
            n = 50
            b = self.run_gui(base_cmd[:3] + [str(n), str(pause)], timeout=300, callgrind=True)
            p = self.run_gui(prog_cmd[:2] + [str(n), str(pause)], timeout=300, callgrind=True)
            rows.append(Row("sweep: instructions, user space only", b["instructions"] / n, p["instructions"] / n,
                            None, None, runs=1, unit="kinstr", scale=1e-3,
                            note="for where the time goes: the kernel's work per datagram, nearly all of the "
                                 "wall time, is not counted, so the goal is judged on the wall time"))

    # ---- receive ----------------------------------------------------------

    def receive_once(self, receiver, seconds, warmup, callgrind=False):
        argv = receiver + [str(seconds), str(warmup)]
        cg_out = None
        if callgrind:
            cg_out = os.path.join(self.tmp, f"callgrind.recv.{len(os.listdir(self.tmp))}")
            argv = ["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={cg_out}"] + argv
        proc = self.start(self.in_host(DESK, argv), env=self.gui_env())
        ready = proc.stdout.readline()
        if ready.strip() != "ready":
            self.stop(proc)
            raise BenchError(f"{os.path.basename(receiver[0])} did not get ready")
        floods = []
        flood_seconds = seconds * (30 if callgrind else 1) + 5
        for i in range(self.senders):
            floods.append(self.start(self.in_host(20 + i, [os.path.join(self.bin, "bench_flood"), f"{SUBNET}.{DESK}",
                                                          str(flood_seconds), "200000000"])))
        try:
            code, out, err = self.finish(proc, flood_seconds + 60)
        finally:
            for f in floods:
                self.stop(f)
        if code != 0:
            raise BenchError(f"{os.path.basename(receiver[0])} failed ({code}): {err.strip()[-400:]} {out}")
        values = parse_values(out)
        if callgrind:
            values["instructions"] = callgrind_total(cg_out)
        return values

    def receive(self, rows):
        rounds, seconds, warmup = (1, 0.5, 0.1) if self.quick else (3, 3.0, 0.5)
        base_cmd = [os.path.join(self.bin, "bench_receive_baseline")]
        prog_cmd = [os.path.join(self.bin, "bench_receive_program")]
        base, prog, base_drops = [], [], []
        for _ in range(rounds):
            b = self.receive_once(base_cmd, seconds, warmup)
            p = self.receive_once(prog_cmd, seconds, warmup)
            base.append(float(b["rate"][0]))
            prog.append(float(p["rate"][0]))
            base_drops.append(int(b["drops"][0]))
        note = f"{self.senders} flood senders"
        if min(base_drops) <= 0:
            note += "; the baseline kept up with them, so its rate is a floor"
        rows.append(Row("receive: datagrams listed per second", statistics.median(base), statistics.median(prog),
                        ">=", 0.80, runs=rounds, unit="k/s", scale=1e-3, note=note))
        if not self.quick:
            b = self.receive_once(base_cmd, 2.0, 0.1, callgrind=True)
            p = self.receive_once(prog_cmd, 2.0, 0.1, callgrind=True)
            rows.append(Row("receive: instructions per datagram, user space",
                            b["instructions"] / int(b["received"][0]), p["instructions"] / int(p["received"][0]),
                            None, None, runs=1, unit="instr", scale=1,
                            note="for where the time goes; the kernel's share is not counted"))

    # ---- the list ---------------------------------------------------------

    def list_figures(self, rows):
        items = 20000 if self.quick else 1000000
        runs = 1 if self.quick else 3
        tool = os.path.join(self.bin, "bench_list")
        base, prog = [], []
        for _ in range(runs):
            base.append(self.run_gui([tool, "append-baseline", str(items)])["append_ns"])
            prog.append(self.run_gui([tool, "append-program", str(items)])["append_ns"])
        base, prog = [float(x[0]) for x in base], [float(x[0]) for x in prog]
        rows.append(Row(f"list: appending {items:,} items, ms", statistics.median(base), statistics.median(prog),
                        "<=", 3.0, runs=runs, unit="ms", scale=1e-6,
                        note="program: batches of 256 with the event loop between, as the receiver hands them over"))
        if not self.quick and not self.args.no_callgrind_list:
            b = self.run_gui([tool, "append-baseline", str(items)], callgrind=True)
            p = self.run_gui([tool, "append-program", str(items)], callgrind=True)
            rows.append(Row(f"list: appending {items:,}, instructions", b["instructions"], p["instructions"],
                            "<=", 3.0, runs=1, unit="Minstr", scale=1e-6))

        few, many = [], []
        for _ in range(runs):
            few.append(float(self.run_gui([tool, "paint", "10"])["paint_ns"][0]))
            many.append(float(self.run_gui([tool, "paint", str(items)])["paint_ns"][0]))
        rows.append(Row(f"list: one paint at {items:,} items (baseline: at 10), us", statistics.median(few),
                        statistics.median(many), "<=", 1.25, runs=runs, unit="us", scale=1e-3,
                        note="scrolled to the end; median of 50 repaints a run"))
        if not self.quick:
            b = self.run_gui([tool, "paint", "10"], callgrind=True)
            p = self.run_gui([tool, "paint", str(items)], callgrind=True)
            reps = int(b["repeats"][0])
            rows.append(Row(f"list: one paint, instructions", b["instructions"] / reps, p["instructions"] / reps,
                            "<=", 1.25, runs=1, unit="kinstr", scale=1e-3,
                            note="10 items leave the last, partly shown row of the viewport empty; "
                                 "any longer list paints one row more"))

        base, prog = [], []
        for _ in range(runs):
            base.append(float(self.run_gui([tool, "long-baseline", "100"])["long_ns"][0]))
            prog.append(float(self.run_gui([tool, "long-program", "100"])["long_ns"][0]))
        rows.append(Row("list: a line of 65,000 bytes, listed and painted, ms", statistics.median(base),
                        statistics.median(prog), "<=", 1.25, runs=runs, unit="ms", scale=1e-6,
                        note="and a short line after it; baseline: a QListWidget, which measures every row"))

        growth = []
        text_bytes = items * 40
        for _ in range(runs):
            growth.append(float(self.run_gui([tool, "memory-program", str(items)])["growth_bytes"][0]))
        plain = float(self.run_gui([tool, "memory-baseline", str(items)])["growth_bytes"][0])
        rows.append(Row(f"memory: {items:,} items of 40 characters, MB", text_bytes, statistics.median(growth),
                        "<=", 1.25, runs=runs, unit="MB", scale=1 / 2**20,
                        note=f"baseline: the texts' UTF-8 bytes; a QStringList of them grows {plain / 2**20:.1f} MB"))


class Row:
    def __init__(self, figure, baseline, program, direction, goal, runs, unit, scale=1.0, note=""):
        self.figure, self.baseline, self.program = figure, baseline, program
        self.direction, self.goal, self.runs, self.unit, self.scale, self.note = direction, goal, runs, unit, scale, note

    def cells(self):
        ratio = self.program / self.baseline if self.baseline else float("inf")
        if self.direction is None:
            goal, met = "-", "-"
        else:
            goal = f"{self.direction} {self.goal:.2f} x"
            ok = ratio <= self.goal if self.direction == "<=" else ratio >= self.goal
            met = "yes" if ok else "NO"
        return [self.figure, fmt(self.baseline * self.scale), fmt(self.program * self.scale), f"{ratio:.2f} x", goal, met]


def fmt(value):
    if value >= 1000:
        return f"{value:,.0f}"
    if value >= 100:
        return f"{value:.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def parse_values(text):
    values = {}
    for line in text.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2:
            values.setdefault(parts[0], []).append(parts[1])
    for key in ("sweep_ns",):
        if key in values:
            values[key] = [int(v) for v in values[key]]
    return values


def read_marks(path):
    marks = {}
    try:
        with open(path) as f:
            for line in f:
                key, value = line.split()
                marks[key] = int(value)
    except (FileNotFoundError, ValueError):
        pass
    return marks


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise BenchError(f"no resident set for {pid}")


def callgrind_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    raise BenchError(f"no total in {path}")


def machine(software=None):
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem = int(line.split()[1]) / 2**20
    if software is None:
        software = "Qt ?"
        try:
            software = "Qt " + sh(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"]).split("+")[0]
        except BenchError:
            pass
    return f"{model}, {mem:.0f} GiB, Linux {platform.release()}, {software}"


def print_table(rows, bench, failures, how=None, software=None):
    header = ["figure", "baseline", "program", "ratio", "goal", "met?"]
    body = [r.cells() for r in rows]
    widths = [max(len(h), *(len(b[i]) for b in body)) if body else len(h) for i, h in enumerate(header)]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for b in body:
        print(line(b))
    print()
    for r in rows:
        if r.note:
            print(f"- {r.figure}: {r.note}")
    for f in failures:
        print(f"- FAILED {f}")
    if bench.quick:
        print("- quick run: few repeats and small counts (fixed costs dominate); it only shows that the bench works")
    print(how or "- medians of the runs; start-up to the first expose of the window painted and flushed, under Xvfb with xcb")
    print(f"cores: {bench.cores}")
    print(f"machine: {machine(software)}")


def run_figures(bench, only, figures, setup_errors=()):
    """Sets the bench up, measures the figures named in only (comma-separated), cleans up;
    returns the rows and what failed."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    rows, failures = [], []
    try:
        try:
            bench.setup()
            ready = True
        except (BenchError, LanError, *setup_errors) as e:
            failures.append(f"set-up: {e}")
            ready = False
        for name in only.split(",") if ready else []:
            try:
                figures[name](rows)
            except (BenchError, LanError) as e:
                failures.append(f"{name}: {e}")
    finally:
        bench.cleanup()
    return rows, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build tree with subnetchat and bench/")
    parser.add_argument("--quick", action="store_true", help="a few seconds, to see that it runs; figures mean little")
    parser.add_argument("--only", default="startup,sweep,receive,list,idle",
                        help="comma-separated: startup, sweep, receive, list, idle")
    parser.add_argument("--no-callgrind-list", action="store_true", help="skip counting the list's appends")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench: run as root: it makes network namespaces")

    bench = Bench(args)
    rows, failures = run_figures(bench, args.only, {"startup": bench.startup, "sweep": bench.sweep,
                                                    "receive": bench.receive, "list": bench.list_figures,
                                                    "idle": bench.idle})
    print_table(rows, bench, failures)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
