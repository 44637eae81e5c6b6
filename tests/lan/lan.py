#!/usr/bin/python3
"""A virtual LAN of network namespaces on one bridge.

Everything that binds, sends or captures runs inside namespaces made here, on
10.77.X.0/24 with no default route and no link to a physical interface.
"""

import collections
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time

from errors import LanError
from processes import PYTHON, Closing, end_pids, end_processes, pids_in_netns, register, tool
from traffic import SENDER, Capture, Flood, Recorder

NETNS_DIR = "/run/netns"

MAX_FLOOD = 1_000_000


def _hostname_ok(name):
    return 0 < len(name.encode()) <= 64 and "\0" not in name and "\n" not in name


class Lan(Closing):
    """Hosts 10.77.X.n/24, each in its own network namespace, on one bridge."""

    def __init__(self, hosts=(), subnet_third=None, timeout=180):
        third = 0 if subnet_third is None else int(subnet_third)
        if not 0 <= third <= 255:
            raise ValueError("subnet_third must be 0..255")
        self.third = third
        self.prefix = f"10.77.{third}"
        self.subnet = f"{self.prefix}.0/24"
        self.broadcast = f"{self.prefix}.255"
        self.timeout = timeout
        self.tag = f"snc{os.getpid()}-{os.urandom(2).hex()}"
        self.bridge_ns = f"{self.tag}-br"
        self._names = {}
        self._neigh = collections.defaultdict(set)
        self._procs = []
        self._made = []          # exact namespace names, in creation order
        self._ns_keys = {}       # name -> (dev, inode) while it exists
        self._lock = threading.RLock()
        self._closed = False
        self._count = 0
        self._ip = tool("ip")
        self._unshare = tool("unshare")
        self._setpriv = shutil.which("setpriv")
        self._tmp = tempfile.mkdtemp(prefix=self.tag + "-")
        register(self)
        try:
            self._preflight()
            self._make_bridge()
            self._make_hosts(self._normalise(hosts))
        except BaseException:
            self.close()
            raise

    # -- names and addresses

    @staticmethod
    def _normalise(hosts):
        if isinstance(hosts, dict):
            items = [(int(n), name) for n, name in hosts.items()]
        else:
            items = [(int(n), None) for n in hosts]
        return items

    def ns(self, n):
        self._known(n)
        return f"{self.tag}-h{n}"

    def ip(self, n):
        return f"{self.prefix}.{int(n)}"

    def name(self, n):
        self._known(n)
        return self._names[n]

    def mac(self, n):
        # Same formula for absent hosts, so a static entry matches a host added later.
        return "02:73:6e:%02x:00:%02x" % (self.third, int(n))

    @property
    def hosts(self):
        return sorted(self._names)

    def _known(self, n):
        if n not in self._names:
            raise LanError(f"host {n} is not on this LAN")

    # -- creation

    def _cmd(self, argv, input=None, timeout=None):
        try:
            res = subprocess.run(argv, input=input, capture_output=True,
                                 timeout=timeout or self.timeout)
        except subprocess.TimeoutExpired:
            raise LanError(f"timed out: {' '.join(argv)}")
        if res.returncode != 0:
            raise LanError(f"failed ({res.returncode}): {' '.join(argv)}\n"
                           + res.stderr.decode(errors="replace")[-2000:])
        return res

    def _batch(self, lines, ns=None, force=False):
        argv = [self._ip] + (["-n", ns] if ns else []) + (["-force"] if force else []) + ["-batch", "-"]
        return self._cmd(argv, input=("\n".join(lines) + "\n").encode())

    def _many(self, jobs, parallel=16):
        """Runs (argv, input) jobs a few at a time; raises on the first failure."""
        running, errors = [], []
        jobs = list(jobs)
        deadline = time.monotonic() + self.timeout
        while (jobs or running) and time.monotonic() < deadline:
            while jobs and len(running) < parallel:
                argv, data = jobs.pop(0)
                p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
                p.stdin.write(data)
                p.stdin.close()
                running.append((argv, p))
            argv, p = running.pop(0)
            try:
                p.wait(timeout=max(0.05, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            err = p.stderr.read().decode(errors="replace")
            p.stderr.close()
            if p.returncode != 0:
                errors.append(f"{' '.join(argv)}: {err.strip()}")
        for argv, p in running:
            p.kill()
            p.wait()
            p.stderr.close()
            errors.append(f"{' '.join(argv)}: timed out")
        if jobs:
            errors.append(f"{len(jobs)} set-up commands never ran (timed out)")
        if errors:
            raise LanError("network set-up failed:\n" + "\n".join(errors[:10]))

    def _preflight(self):
        if os.geteuid() != 0:
            raise LanError("the virtual LAN needs root (network namespaces); run the tests as root")

    def _add_namespaces(self, names):
        taken = [name for name in names if os.path.exists(os.path.join(NETNS_DIR, name))]
        if taken:
            raise LanError(f"network namespaces already exist (not ours): {taken}")
        try:
            self._batch([f"netns add {name}" for name in names])
        except LanError as e:
            raise LanError(f"cannot create network namespaces: {e}")
        finally:
            # Only what this call made is ours to delete later.
            self._made.extend(n for n in names if os.path.exists(os.path.join(NETNS_DIR, n)))
        for name in names:
            st = os.stat(os.path.join(NETNS_DIR, name))
            self._ns_keys[name] = (st.st_dev, st.st_ino)

    def _make_bridge(self):
        self._add_namespaces([self.bridge_ns])
        # Only L2 forwarding here; no IPv6 chatter from the bridge side.
        self._cmd([self._ip, "netns", "exec", self.bridge_ns, "sh", "-c",
                   "for f in all default; do echo 1 > /proc/sys/net/ipv6/conf/$f/disable_ipv6; done"
                   " 2>/dev/null; true"])
        self._batch(["link add br0 type bridge stp_state 0", "link set br0 up"], ns=self.bridge_ns)

    def _make_hosts(self, items):
        with self._lock:
            if self._closed:
                raise LanError("this LAN is closed")
            seen = set()
            for n, name in items:
                if not 1 <= n <= 254:
                    raise ValueError(f"host number {n} is outside 1..254")
                if n in self._names or n in seen:
                    raise ValueError(f"host {n} already exists")
                name = name or f"host{n}"
                if not _hostname_ok(name):
                    raise ValueError(f"bad host name {name!r}")
                seen.add(n)
            if not items:
                return
            names = [f"{self.tag}-h{n}" for n, _ in items]
            self._add_namespaces(names)
            for n, name in items:
                self._names[n] = name or f"host{n}"
            lines = []
            for n, _ in items:
                lines.append(f"link add v{n} type veth peer name eth0 address {self.mac(n)}"
                             f" netns {self.tag}-h{n}")
                lines.append(f"link set v{n} master br0 up")
            self._batch(lines, ns=self.bridge_ns)
            jobs = []
            for n, _ in items:
                script = ["link set lo up",
                          "link set eth0 addrgenmode none",
                          f"addr add {self.ip(n)}/24 brd + dev eth0",
                          "link set eth0 up"]
                jobs.append(([self._ip, "-n", f"{self.tag}-h{n}", "-batch", "-"],
                             ("\n".join(script) + "\n").encode()))
            self._many(jobs)
            self._wait_carrier([n for n, _ in items])

    def add_host(self, n, name=None):
        self._make_hosts([(int(n), name)])

    def remove_host(self, n):
        with self._lock:
            self._known(n)
            ns = self.ns(n)
            mine = [p for h, p in self._procs if h == n]
            end_processes(mine)
            self._procs = [(h, p) for h, p in self._procs if h != n]
            self._end_strays([ns])
            try:
                subprocess.run([self._ip, "-n", self.bridge_ns, "link", "del", f"v{n}"],
                               capture_output=True, timeout=60)
            except subprocess.SubprocessError:
                pass  # deleting the namespace takes the pair with it
            self._delete_namespaces([ns])
            if not os.path.exists(os.path.join(NETNS_DIR, ns)):
                self._made = [name for name in self._made if name != ns]
            del self._names[n]
            self._neigh.pop(n, None)

    def link(self, n, up):
        with self._lock:
            self._cmd([self._ip, "-n", self.ns(n), "link", "set", "eth0", "up" if up else "down"])
            if up:
                self._wait_carrier([n])
            # Taking a link down flushes its permanent neighbours too.
            if up and self._neigh.get(n):
                self._apply_neighbours(n, self._neigh[n])

    def _link_state(self, ns, dev):
        out = self._cmd([self._ip, "-n", ns, "-j", "-d", "link", "show", "dev", dev]).stdout
        link = json.loads(out)[0]
        return link.get("operstate"), link.get("linkinfo", {}).get("info_slave_data", {}).get("state")

    def _wait_carrier(self, host_numbers):
        """Until each host's eth0 has carrier and its bridge port forwards.

        Both follow `link set up` a moment later; until then datagrams are dropped.
        """
        deadline = time.monotonic() + self.timeout
        for n in host_numbers:
            while True:
                host, _ = self._link_state(self.ns(n), "eth0")
                port, forwarding = self._link_state(self.bridge_ns, f"v{n}")
                if (host, port, forwarding) == ("UP", "UP", "forwarding"):
                    break
                if time.monotonic() > deadline:
                    raise LanError(f"host {n}'s link is not up after {self.timeout}s:"
                                   f" eth0 {host}, bridge port {port} {forwarding}")
                time.sleep(0.02)

    def static_neighbours(self, n, host_numbers):
        numbers = {int(m) for m in host_numbers if int(m) != n}
        for m in numbers:
            if not 1 <= m <= 254:
                raise ValueError(f"host number {m} is outside 1..254")
        with self._lock:
            self._known(n)
            self._neigh[n] |= numbers
            self._apply_neighbours(n, numbers)

    def _apply_neighbours(self, n, numbers):
        if numbers:
            self._batch([f"neigh replace {self.ip(m)} lladdr {self.mac(m)} nud permanent dev eth0"
                         for m in sorted(numbers)], ns=self.ns(n))

    # -- processes

    def _wrap(self, n, argv):
        ns, name = self.ns(n), self._names[n]
        inner = list(map(str, argv))
        if self._setpriv and threading.current_thread() is threading.main_thread():
            # If the test process dies hard, its children get SIGTERM.
            inner = [self._setpriv, "--pdeathsig", "TERM", "--"] + inner
        script = 'printf %s "$1" > /proc/sys/kernel/hostname || exit 125; shift; exec "$@"'
        return [self._ip, "netns", "exec", ns, self._unshare, "--uts", "--",
                "sh", "-c", script, "sh", name] + inner

    def run(self, n, argv, env=None, **popen_kwargs):
        """Starts argv in host n (its network and a UTS namespace named after it)."""
        with self._lock:
            if self._closed:
                raise LanError("this LAN is closed")
            self._known(n)
            popen_kwargs.setdefault("stdin", subprocess.DEVNULL)
            popen_kwargs.setdefault("start_new_session", True)
            if len(self._procs) > 256:
                self._procs = [(h, q) for h, q in self._procs if q.poll() is None]
            p = subprocess.Popen(self._wrap(n, argv), env=env, **popen_kwargs)
            self._procs.append((n, p))
            return p

    def exec(self, n, argv, env=None, timeout=60, input=None, check=False, **popen_kwargs):
        """Runs argv in host n and waits (bounded); output is captured unless redirected."""
        popen_kwargs.setdefault("stdout", subprocess.PIPE)
        popen_kwargs.setdefault("stderr", subprocess.PIPE)
        if input is not None:
            popen_kwargs["stdin"] = subprocess.PIPE
        p = self.run(n, argv, env=env, **popen_kwargs)
        try:
            out, err = p.communicate(input, timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            raise LanError(f"timed out after {timeout}s in host {n}: {argv}")
        res = subprocess.CompletedProcess(argv, p.returncode, out, err)
        if check:
            res.check_returncode()
        return res

    def _seq(self):
        with self._lock:
            self._count += 1
            return self._count

    # -- traffic helpers

    def recorder(self, n, port=25, max_seconds=3600):
        return Recorder(self, n, port, max_seconds)

    def recorders(self, host_numbers, port=25, max_seconds=3600, ready_timeout=60):
        """{n: Recorder} for many hosts, started side by side."""
        started = {}
        try:
            for n in host_numbers:
                started[n] = Recorder(self, n, port, max_seconds, wait=False)
            deadline = time.monotonic() + ready_timeout
            for rec in started.values():
                rec.wait_ready(deadline)
        except BaseException:
            for rec in started.values():
                rec.stop()
            raise
        return started

    def capture(self, n, bpf="udp", iface="eth0"):
        """tcpdump in host n; iface="any" also sees the host's loopback traffic."""
        return Capture(self, n, bpf, iface)

    def send(self, n, dst_ip, payload, port=25, sport=None, timeout=30):
        """Sends one datagram from host n; raises LanError if the kernel refuses it."""
        argv = [PYTHON, SENDER, "--dst", dst_ip, "--port", str(port)]
        if sport is not None:
            argv += ["--sport", str(sport)]
        res = self.exec(n, argv, input=bytes(payload), timeout=timeout)
        if res.returncode != 0:
            raise LanError(f"send from host {n} to {dst_ip}:{port} failed: "
                           + res.stderr.decode(errors="replace").strip())
        return json.loads(res.stdout)

    def flood(self, n, dst_ip, count, payload=64, port=25, pace=0.0, sport=None,
              wait=True, timeout=300):
        """Sends `count` datagrams from one process in host n.

        payload: a size (payloads are b"%08d" % i padded with b"x"), bytes, or a
        callable i -> bytes. pace: seconds between datagrams. Returns the sender's
        summary {"sent": k, "errors": {...}}, or a Flood to wait on if wait=False.
        """
        count = int(count)
        if not 0 <= count <= MAX_FLOOD:
            raise ValueError(f"count must be 0..{MAX_FLOOD}")
        if callable(payload):
            make = payload
        elif isinstance(payload, (bytes, bytearray)):
            make = lambda i, p=bytes(payload): p
        else:
            size = int(payload)
            make = lambda i: (b"%08d" % i).ljust(size, b"x")[:size]
        path = os.path.join(self._tmp, f"flood-{self._seq()}.bin")
        with open(path, "wb") as f:
            for i in range(count):
                data = bytes(make(i))
                f.write(struct.pack("!I", len(data)) + data)
        argv = [PYTHON, SENDER, "--dst", dst_ip, "--port", str(port), "--stream",
                "--count", str(count), "--pace", repr(float(pace))]
        if sport is not None:
            argv += ["--sport", str(sport)]
        with open(path, "rb") as stdin:
            p = self.run(n, argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        flood = Flood(p, n, dst_ip)
        return flood.wait(timeout) if wait else flood

    # -- teardown

    def _end_strays(self, names):
        keys = {self._ns_keys[name] for name in names if name in self._ns_keys}
        if keys:
            end_pids(pids_in_netns(keys))

    def _delete_namespaces(self, names):
        present = [name for name in names if os.path.exists(os.path.join(NETNS_DIR, name))]
        try:
            if present:
                subprocess.run([self._ip, "-force", "-batch", "-"], capture_output=True, timeout=120,
                               input="".join(f"netns del {name}\n" for name in present).encode())
            for name in present:
                if os.path.exists(os.path.join(NETNS_DIR, name)):
                    subprocess.run([self._ip, "netns", "del", name], capture_output=True, timeout=60)
        except (subprocess.SubprocessError, OSError):
            pass  # teardown never raises; leftovers() tells what is still there
        for name in names:
            self._ns_keys.pop(name, None)

    def _take_down(self):
        """Ends this LAN's processes and deletes exactly its namespaces (close() does it once)."""
        end_processes([p for _, p in self._procs])
        for _, p in self._procs:
            for stream in (p.stdin, p.stdout, p.stderr):
                if stream:
                    try:
                        stream.close()
                    except OSError:
                        pass
        self._procs = []
        self._end_strays(list(self._made))
        hosts_first = [name for name in self._made if name != self.bridge_ns]
        if self.bridge_ns in self._made:
            hosts_first.append(self.bridge_ns)
        self._delete_namespaces(hosts_first)

    def leftovers(self):
        """This LAN's namespace names that still exist (empty after close)."""
        return [name for name in self._made if os.path.exists(os.path.join(NETNS_DIR, name))]
