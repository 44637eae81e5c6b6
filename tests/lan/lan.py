#!/usr/bin/python3
"""A virtual LAN of network namespaces on one bridge, and a private X desktop.

Everything that binds, sends or captures runs inside namespaces made here, on
10.77.X.0/24 with no default route and no link to a physical interface.
"""

import atexit
import collections
import functools
import json
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
RECORDER = os.path.join(HERE, "recorder.py")
SENDER = os.path.join(HERE, "sender.py")
PROBE = os.path.join(HERE, "atspi_probe.py")
NETNS_DIR = "/run/netns"

# Keep in step with recorder.py.
RECORD_MAGIC = b"SNCREC1\n"
RECORD_HEAD = struct.Struct("!d4sH4sI")

MAX_FLOOD = 1_000_000


class LanError(RuntimeError):
    """The fixture could not do what was asked; the test must fail."""


def _tool(name, *extra_dirs):
    # CI's PATH may lack the sbin directories.
    found = shutil.which(name)
    if found:
        return found
    for d in extra_dirs + ("/usr/sbin", "/sbin", "/usr/bin", "/bin"):
        path = os.path.join(d, name)
        if os.access(path, os.X_OK):
            return path
    raise LanError(f"'{name}' is not installed")


Datagram = collections.namedtuple("Datagram", "src sport dst payload time")
# outgoing: True/False on "any" (cooked) captures, None on Ethernet ones.
Packet = collections.namedtuple("Packet", "src dst sport dport payload time outgoing")


# ---------------------------------------------------------------- safety net

_live = set()
_live_lock = threading.RLock()
_hooked = set()


def _close_all():
    with _live_lock:
        items = list(_live)
    for item in items:
        try:
            item.close()
        except Exception:
            pass


def _on_signal(previous, signum, frame):
    _close_all()
    if callable(previous):
        previous(signum, frame)
    elif previous == signal.SIG_IGN:
        return
    else:
        signal.signal(signum, signal.SIG_DFL)
        os.kill(os.getpid(), signum)


def _register(item):
    with _live_lock:
        _live.add(item)
        if "atexit" not in _hooked:
            atexit.register(_close_all)
            _hooked.add("atexit")
        if threading.current_thread() is threading.main_thread():
            for sig in (signal.SIGTERM, signal.SIGINT):
                if sig in _hooked:
                    continue
                previous = signal.getsignal(sig)
                if previous not in (signal.SIG_IGN, None):
                    signal.signal(sig, functools.partial(_on_signal, previous))
                _hooked.add(sig)


def _unregister(item):
    with _live_lock:
        _live.discard(item)


def end_processes(procs, grace=5.0):
    """Terminates Popen objects still running, then kills the stubborn ones."""
    alive = [p for p in procs if p.poll() is None]
    for p in alive:
        try:
            p.terminate()
        except OSError:
            pass
    deadline = time.monotonic() + grace
    for p in alive:
        try:
            p.wait(timeout=max(0.05, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            try:
                p.kill()
            except OSError:
                pass
    for p in alive:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


def _end_pids(pids, grace=5.0):
    """Ends plain pids (not our children), checking they still exist."""
    pids = [p for p in pids if p != os.getpid()]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + grace
    for pid in pids:
        while time.monotonic() < deadline and _pid_alive(pid):
            time.sleep(0.02)
        if _pid_alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def _pid_alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state != "Z"
    except OSError:
        return False


def _all_pids():
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            yield int(entry)


def _descendants(roots):
    children = collections.defaultdict(list)
    for pid in _all_pids():
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children[ppid].append(pid)
    found, todo = [], list(roots)
    while todo and len(found) < 100000:
        for child in children.get(todo.pop(), ()):
            if child not in found:
                found.append(child)
                todo.append(child)
    return found


def _pids_in_netns(keys):
    """Pids whose network namespace is one of `keys` ((dev, inode) pairs)."""
    found = []
    for pid in _all_pids():
        try:
            st = os.stat(f"/proc/{pid}/ns/net")
        except OSError:
            continue
        if (st.st_dev, st.st_ino) in keys:
            found.append(pid)
    return found


def _pids_with_env(marker):
    """Pids whose environment mentions `marker` (a private temp path of ours)."""
    needle = marker.encode()
    found = []
    for pid in _all_pids():
        if pid == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if needle in f.read():
                    found.append(pid)
        except OSError:
            continue
    return found


def _abstract_unix_listeners(name):
    """Inodes of sockets bound to the abstract name `name` in our network namespace."""
    found = set()
    try:
        with open("/proc/net/unix") as f:
            next(f, None)
            for line in f:
                fields = line.split()
                if len(fields) >= 8 and fields[7] == "@" + name:
                    found.add(fields[6])
    except OSError:
        pass
    return found


def _display_free(number):
    return not (os.path.exists(f"/tmp/.X{number}-lock")
                or os.path.exists(f"/tmp/.X11-unix/X{number}")
                or _abstract_unix_listeners(f"/tmp/.X11-unix/X{number}"))


def _abstract_x_owned_by(number, pid):
    listeners = _abstract_unix_listeners(f"/tmp/.X11-unix/X{number}")
    mine = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                mine.add(target[8:-1])
    except OSError:
        return False
    return listeners <= mine


def _wait_readable(fd, deadline):
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        r, _, _ = select.select([fd], [], [], left)
        if r:
            return True


def _read_line(fd, deadline):
    """Reads one line from a pipe fd before the deadline; None on EOF/timeout."""
    data = b""
    while not data.endswith(b"\n") and len(data) < 4096:
        if not _wait_readable(fd, deadline):
            return None
        chunk = os.read(fd, 1)
        if not chunk:
            return None
        data += chunk
    return data.decode(errors="replace").strip()


def _tail(path, limit=2000):
    try:
        with open(path, "rb") as f:
            return f.read()[-limit:].decode(errors="replace")
    except OSError:
        return ""


# ---------------------------------------------------------------- pcap

LINK_ETHERNET, LINK_SLL, LINK_SLL2 = 1, 113, 276
PACKET_OUTGOING = 4


def parse_pcap(data):
    """IPv4/UDP datagrams in a pcap file, fragments reassembled.

    Link types: Ethernet, and Linux cooked (v1, v2) as tcpdump -i any writes
    (libpcap lists loopback datagrams once there, as received).
    """
    if len(data) < 24:
        return []
    magic = data[:4]
    if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1"):
        endian = "<"
    elif magic in (b"\xa1\xb2\xc3\xd4", b"\xa1\xb2\x3c\x4d"):
        endian = ">"
    else:
        raise LanError("not a pcap file")
    nano = magic in (b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\x3c\x4d")
    linktype = struct.unpack(endian + "I", data[20:24])[0]
    if linktype not in (LINK_ETHERNET, LINK_SLL, LINK_SLL2):
        raise LanError(f"pcap link type {linktype} is not Ethernet or Linux cooked")
    rec = struct.Struct(endian + "IIII")
    packets, pending = [], {}
    pos = 24
    while pos + rec.size <= len(data):
        sec, frac, incl, _orig = rec.unpack_from(data, pos)
        pos += rec.size
        if pos + incl > len(data):
            break  # still being written
        frame = data[pos:pos + incl]
        pos += incl
        when = sec + frac / (1e9 if nano else 1e6)
        ip, outgoing = _link_payload(linktype, frame)
        if ip is not None:
            pkt = _ipv4_udp(ip, when, pending, outgoing)
            if pkt is not None:
                packets.append(pkt)
    return packets


def _link_payload(linktype, frame):
    """(IPv4 packet or None, outgoing) for one captured frame."""
    outgoing = None
    if linktype == LINK_SLL:
        if len(frame) < 16:
            return None, None
        pkttype = struct.unpack("!H", frame[0:2])[0]
        ethertype, offset = struct.unpack("!H", frame[14:16])[0], 16
    elif linktype == LINK_SLL2:
        if len(frame) < 20:
            return None, None
        ethertype = struct.unpack("!H", frame[0:2])[0]
        pkttype = frame[10]
        offset = 20
    else:
        if len(frame) < 14:
            return None, None
        ethertype, offset, pkttype = struct.unpack("!H", frame[12:14])[0], 14, None
    if pkttype is not None:
        outgoing = pkttype == PACKET_OUTGOING
    while ethertype in (0x8100, 0x88A8) and len(frame) >= offset + 4:
        ethertype = struct.unpack("!H", frame[offset + 2:offset + 4])[0]
        offset += 4
    return (frame[offset:] if ethertype == 0x0800 else None), outgoing


def _ipv4_udp(ip, when, pending, outgoing=None):
    if len(ip) < 20 or ip[0] >> 4 != 4:
        return None
    ihl = (ip[0] & 0x0F) * 4
    total = struct.unpack("!H", ip[2:4])[0]
    ident = struct.unpack("!H", ip[4:6])[0]
    flags_frag = struct.unpack("!H", ip[6:8])[0]
    proto = ip[9]
    src, dst = socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20])
    if proto != 17:
        return None
    body = ip[ihl:total] if total >= ihl else ip[ihl:]
    more, offset = flags_frag & 0x2000, (flags_frag & 0x1FFF) * 8
    if more or offset:
        key = (src, dst, ident)
        parts = pending.setdefault(key, {"parts": {}, "end": None})
        parts["parts"][offset] = body
        if not more:
            parts["end"] = offset + len(body)
        if parts["end"] is None:
            return None
        whole, at = b"", 0
        for off in sorted(parts["parts"]):
            if off != at:
                return None
            whole += parts["parts"][off]
            at += len(parts["parts"][off])
        if at != parts["end"]:
            return None
        del pending[key]
        body = whole
    if len(body) < 8:
        return None
    sport, dport, length = struct.unpack("!HHH", body[:6])
    payload = body[8:length] if length >= 8 else body[8:]
    return Packet(src, dst, sport, dport, payload, when, outgoing)


# ---------------------------------------------------------------- Lan

def _hostname_ok(name):
    return 0 < len(name.encode()) <= 64 and "\0" not in name and "\n" not in name


class Lan:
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
        self._ip = _tool("ip")
        self._unshare = _tool("unshare")
        self._setpriv = shutil.which("setpriv")
        self._tmp = tempfile.mkdtemp(prefix=self.tag + "-")
        _register(self)
        try:
            self._preflight()
            self._make_bridge()
            self._make_hosts(self._normalise(hosts))
        except BaseException:
            self.close()
            raise

    # -- context manager

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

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
            # Taking a link down flushes its permanent neighbours too.
            if up and self._neigh.get(n):
                self._apply_neighbours(n, self._neigh[n])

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
            _end_pids(_pids_in_netns(keys))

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

    def close(self):
        """Ends this LAN's processes and deletes exactly its namespaces. Idempotent."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
            try:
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
            finally:
                shutil.rmtree(self._tmp, ignore_errors=True)
                _unregister(self)

    def leftovers(self):
        """This LAN's namespace names that still exist (empty after close)."""
        return [name for name in self._made if os.path.exists(os.path.join(NETNS_DIR, name))]


class Flood:
    """A running flood; wait() returns the sender's summary."""

    def __init__(self, proc, n, dst):
        self.proc, self.n, self.dst = proc, n, dst

    def wait(self, timeout=300):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise LanError(f"flood from host {self.n} to {self.dst} did not finish in {timeout}s")
        try:
            return json.loads(out)
        except ValueError:
            raise LanError(f"flood from host {self.n} failed ({self.proc.returncode}): "
                           + err.decode(errors="replace").strip())


class Recorder:
    """Every UDP datagram that reaches 0.0.0.0:port in one host, as it arrives."""

    def __init__(self, lan, n, port, max_seconds=3600, ready_timeout=30, wait=True):
        self.lan, self.n, self.port = lan, n, port
        seq = lan._seq()
        self.path = os.path.join(lan._tmp, f"rec-h{n}-{port}-{seq}.bin")
        self._err = os.path.join(lan._tmp, f"rec-h{n}-{port}-{seq}.err")
        with open(self._err, "wb") as err:
            self.proc = lan.run(n, [PYTHON, RECORDER, "--port", str(port), "--out", self.path,
                                    "--max-seconds", str(max_seconds)],
                                stdout=subprocess.PIPE, stderr=err)
        if wait:
            self.wait_ready(time.monotonic() + ready_timeout)

    def wait_ready(self, deadline):
        line = _read_line(self.proc.stdout.fileno(), deadline)
        if line != "ready":
            self.stop()
            raise LanError(f"recorder in host {self.n} on port {self.port} did not start: "
                           + _tail(self._err))

    def datagrams(self):
        try:
            with open(self.path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        if not data.startswith(RECORD_MAGIC):
            return []
        out, pos = [], len(RECORD_MAGIC)
        head = RECORD_HEAD
        while pos + head.size <= len(data):
            when, src, sport, dst, length = head.unpack_from(data, pos)
            if pos + head.size + length > len(data):
                break
            start = pos + head.size
            out.append(Datagram(socket.inet_ntoa(src), sport, socket.inet_ntoa(dst),
                                data[start:start + length], when))
            pos = start + length
        return out

    def count(self):
        return len(self.datagrams())

    def wait_for(self, count, timeout=30):
        """Waits until at least `count` datagrams arrived or timeout; returns them all."""
        deadline = time.monotonic() + timeout
        while True:
            got = self.datagrams()
            if len(got) >= count or time.monotonic() >= deadline or self.proc.poll() is not None:
                return got
            time.sleep(0.02)

    def stop(self):
        """Stops the receiver; returns what it recorded."""
        end_processes([self.proc], grace=10)
        if self.proc.stdout:
            self.proc.stdout.close()
        return self.datagrams()


class Capture:
    """tcpdump on one host's eth0; stop() returns the UDP packets it saw."""

    def __init__(self, lan, n, bpf="udp", iface="eth0", ready_timeout=30):
        self.lan, self.n, self.bpf, self.iface = lan, n, bpf, iface
        seq = lan._seq()
        self.path = os.path.join(lan._tmp, f"cap-h{n}-{seq}.pcap")
        self._err = os.path.join(lan._tmp, f"cap-h{n}-{seq}.err")
        self.dropped = None
        tcpdump = _tool("tcpdump")
        with open(self._err, "wb") as err:
            # -Z root: keep writing to our root-only temp dir after tcpdump opens eth0.
            # Immediate mode gives each packet a ring slot of snaplen bytes: keep
            # snaplen near the MTU (loopback's is 64 KiB) so the ring holds many.
            snaplen = 65600 if iface in ("any", "lo") else 1600
            self.proc = lan.run(n, [tcpdump, "-i", iface, "-w", self.path, "-U", "-n", "-Z", "root",
                                    "--immediate-mode", "-s", str(snaplen), "-B", "65536", bpf],
                                stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + ready_timeout
        while "listening on" not in _tail(self._err):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise LanError(f"tcpdump in host {n} did not start: " + _tail(self._err))
            time.sleep(0.02)

    def packets(self):
        try:
            with open(self.path, "rb") as f:
                return parse_pcap(f.read())
        except FileNotFoundError:
            return []

    def wait_for(self, count, timeout=30, match=None):
        """Waits until `count` packets (that `match`, if given) were captured; returns those."""
        deadline = time.monotonic() + timeout
        while True:
            got = [p for p in self.packets() if match is None or match(p)]
            if len(got) >= count or time.monotonic() >= deadline or self.proc.poll() is not None:
                return got
            time.sleep(0.02)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for line in _tail(self._err).splitlines():
            if "dropped by kernel" in line:
                try:
                    self.dropped = int(line.split()[0])
                except ValueError:
                    pass
        return self.packets()


# ---------------------------------------------------------------- Desktop

class Desktop:
    """Xvfb, a private session bus and the AT-SPI bus, all on local sockets only."""

    def __init__(self, size="1280x1024x24", timeout=30):
        self.timeout = timeout
        self._procs = []
        self._closed = False
        self._lock = threading.RLock()
        self._tmp = tempfile.mkdtemp(prefix="snc-desk-")
        self.runtime_dir = os.path.join(self._tmp, "run")
        os.mkdir(self.runtime_dir, 0o700)
        self.display = None
        self.bus_address = None
        self.a11y_address = None
        _register(self)
        try:
            self._start_x(size)
            self._start_bus()
            self._start_a11y()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _log(self, name):
        return open(os.path.join(self._tmp, name + ".log"), "ab")

    def _spawn(self, argv, log, env=None, **kw):
        setpriv = shutil.which("setpriv")
        if setpriv and threading.current_thread() is threading.main_thread():
            # If the test process dies hard, the desktop goes with it.
            argv = [setpriv, "--pdeathsig", "TERM", "--"] + argv
        with self._log(log) as out:
            p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=kw.pop("stdout", out),
                                 stderr=out, env=env, start_new_session=True, **kw)
        self._procs.append(p)
        return p

    def _start_x(self, size):
        # Clients in the root namespace try the abstract socket first, and another
        # X server (one with a private /tmp) may hold that name for a display whose
        # lock file we cannot see. So pick a display whose names are all free, and
        # check afterwards that the abstract name is ours.
        candidates = random.SystemRandom().sample(range(100, 1000), 30)
        problems = []
        for number in candidates:
            if not _display_free(number):
                continue
            p, line = self._try_x(number, size)
            if line == str(number) and _abstract_x_owned_by(number, p.pid):
                self.display = f":{number}"
                self.display_number = number
                self.x_socket = f"/tmp/.X11-unix/X{number}"
                return
            problems.append(f":{number}: {line or _tail(os.path.join(self._tmp, 'xvfb.log'), 300)}")
            end_processes([p])
            self._procs.remove(p)
        raise LanError("Xvfb did not start on any free display: " + "; ".join(problems[-3:]))

    def _try_x(self, number, size):
        r, w = os.pipe()
        try:
            p = self._spawn([_tool("Xvfb"), f":{number}", "-displayfd", str(w), "-nolisten", "tcp",
                             "-screen", "0", size, "-noreset"], "xvfb", pass_fds=[w])
            os.close(w)
            w = None
            return p, _read_line(r, time.monotonic() + self.timeout)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    def _base_env(self):
        env = dict(os.environ)
        for key in ("NO_AT_BRIDGE", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                    "DBUS_SYSTEM_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORMTHEME"):
            env.pop(key, None)
        env.update({"DISPLAY": self.display, "XDG_RUNTIME_DIR": self.runtime_dir,
                    "XDG_SESSION_TYPE": "x11"})
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        # No AT_SPI_BUS_ADDRESS: with it, Qt 6.4 joins the a11y bus but never
        # registers its application; via the session bus it does.
        return env

    def _start_bus(self):
        sock = os.path.join(self._tmp, "session_bus")
        r, w = os.pipe()
        try:
            self._spawn([_tool("dbus-daemon"), "--session", "--nofork", "--nopidfile",
                         f"--address=unix:path={sock}", f"--print-address={w}"],
                        "dbus", env=self._base_env(), pass_fds=[w])
            os.close(w)
            w = None
            line = _read_line(r, time.monotonic() + self.timeout)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        if not line or not line.startswith("unix:path="):
            raise LanError("session D-Bus did not start: " + _tail(os.path.join(self._tmp, "dbus.log")))
        self.bus_address = line

    def _dbus_send(self, *args):
        return subprocess.run([_tool("dbus-send"), "--session", "--print-reply", *args],
                              env=self._base_env(), capture_output=True, text=True, timeout=10)

    def _start_a11y(self):
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "atspi",
                    env=self._base_env())
        deadline = time.monotonic() + self.timeout
        address = None
        while time.monotonic() < deadline:
            res = self._dbus_send("--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
            if res.returncode == 0 and '"' in res.stdout:
                address = res.stdout.split('"')[1]
                break
            time.sleep(0.05)
        if not address:
            raise LanError("AT-SPI bus did not start: " + _tail(os.path.join(self._tmp, "atspi.log")))
        if "abstract=" in address:
            raise LanError(f"AT-SPI bus is on an abstract socket ({address}); programs in a "
                           "network namespace could not reach it")
        self.a11y_address = address.split(",guid=")[0] if ",guid=" in address else address
        self._dbus_send("--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true")

    def env(self, extra=None):
        """The environment a program needs to show an accessible Qt window here."""
        env = self._base_env()
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_ACCESSIBILITY": "1",
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "GTK_MODULES": "gail:atk-bridge",
                    "QT_XCB_GL_INTEGRATION": "none", "LIBGL_ALWAYS_SOFTWARE": "1"})
        if extra:
            env.update(extra)
        return env

    # -- X helpers (xdotool)

    def _xdotool(self, args, timeout=None):
        try:
            res = subprocess.run([_tool("xdotool")] + [str(a) for a in args], env=self._base_env(),
                                 capture_output=True, text=True, timeout=timeout or self.timeout)
        except subprocess.TimeoutExpired:
            raise LanError(f"xdotool {' '.join(map(str, args))} timed out")
        if res.returncode != 0:
            raise LanError(f"xdotool {' '.join(map(str, args))} failed: {res.stderr.strip()}")
        return res.stdout

    @staticmethod
    def _search_args(name, pid):
        # --all: xdotool otherwise matches windows meeting either condition.
        return ["--onlyvisible"] + (["--all", "--pid", pid] if pid is not None else []) + ["--name", name]

    def wait_window(self, name, timeout=30, pid=None, focus=False):
        """Id of the first visible window whose title matches the regex `name`
        (and that belongs to `pid`, if given). There is no window manager, so a
        new window has no input focus until focus=True (or focus()) gives it."""
        try:
            out = self._xdotool(["search", "--sync"] + self._search_args(name, pid), timeout=timeout)
        except LanError as e:
            raise LanError(f"no window named {name!r} within {timeout}s ({e})")
        window = out.split()[0]
        if focus:
            self.focus(window)
        return window

    def windows(self, name, pid=None):
        """Ids of the visible windows matching now (no waiting)."""
        res = subprocess.run([_tool("xdotool"), "search"] + [str(a) for a in self._search_args(name, pid)],
                             env=self._base_env(), capture_output=True, text=True, timeout=self.timeout)
        return res.stdout.split() if res.returncode == 0 else []

    def focus(self, window):
        self._xdotool(["windowfocus", "--sync", window])

    def key(self, window, *keysyms):
        # XTEST events after focusing: Qt ignores the synthetic events of --window.
        self._xdotool(["windowfocus", "--sync", window, "key", "--clearmodifiers", *keysyms])

    def type(self, window, text, delay_ms=12):
        self._xdotool(["windowfocus", "--sync", window, "type", "--clearmodifiers",
                       "--delay", delay_ms, "--", text], timeout=self.timeout + len(text) * 0.1)

    def click(self, window, x, y, button=1):
        self._xdotool(["mousemove", "--window", window, "--sync", x, y, "click", button])

    def move(self, window, x, y):
        """Moves a top-level window; with no window manager it goes exactly there."""
        self._xdotool(["windowmove", "--sync", window, x, y])

    def geometry(self, window):
        out = self._xdotool(["getwindowgeometry", "--shell", window])
        return {k: int(v) for k, v in (l.split("=") for l in out.split()) if v.lstrip("-").isdigit()}

    def screenshot(self, path):
        """PNG of the whole screen (needs ImageMagick's import)."""
        subprocess.run([_tool("import"), "-display", self.display, "-window", "root", path],
                       env=self._base_env(), check=True, capture_output=True, timeout=self.timeout)
        return path

    # -- AT-SPI helpers (atspi_probe.py)

    def probe(self, *args, timeout=None):
        """Runs atspi_probe.py with these arguments; returns its JSON answer."""
        try:
            env = dict(self._base_env(), AT_SPI_BUS_ADDRESS=self.a11y_address)
            res = subprocess.run([PYTHON, PROBE] + [str(a) for a in args], env=env,
                                 capture_output=True, text=True, timeout=timeout or self.timeout)
        except subprocess.TimeoutExpired:
            raise LanError(f"atspi probe {args} timed out")
        try:
            answer = json.loads(res.stdout)
        except ValueError:
            raise LanError(f"atspi probe {args} failed: {res.stderr.strip()[-2000:]}")
        if isinstance(answer, dict) and answer.get("error"):
            raise LanError(f"atspi probe {args}: {answer['error']}")
        return answer

    @staticmethod
    def _app_args(app):
        return ["--pid", str(app)] if isinstance(app, int) else ["--app", app]

    def apps(self):
        return self.probe("apps")

    def tree(self, app):
        return self.probe("tree", *self._app_args(app))

    def find(self, app, name, role=None):
        return self.probe("find", *self._app_args(app), "--name", name,
                          *(["--role", role] if role else []))

    def list_items(self, app, name):
        return [c["text"] for c in self.find(app, name)["children"]]

    def entry_text(self, app, name):
        return self.find(app, name)["text"]

    def set_text(self, app, name, text):
        return self.probe("set-text", *self._app_args(app), "--name", name, "--text", text)

    def press(self, app, name, action=None):
        return self.probe("press", *self._app_args(app), "--name", name,
                          *(["--action", action] if action else []))

    def wait_accessible(self, app, name, timeout=30):
        """Waits (bounded) until app shows an accessible called `name`; returns it."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            try:
                return self.find(app, name)
            except LanError as e:
                last = e
            if time.monotonic() >= deadline:
                raise LanError(f"no accessible {name!r} in {app!r} within {timeout}s: {last}")
            time.sleep(0.2)

    # -- teardown

    def close(self):
        with self._lock:
            if self._closed:
                return
            self._closed = True
            try:
                roots = [p.pid for p in self._procs if p.poll() is None]
                extra = _descendants(roots)
                end_processes(list(reversed(self._procs)))
                # Bus-activated helpers (the a11y registry) are reparented to init;
                # our private temp path in their environment marks them as ours.
                extra += [pid for pid in _pids_with_env(self._tmp) if pid not in extra]
                _end_pids([pid for pid in extra if _pid_alive(pid)])
            finally:
                shutil.rmtree(self._tmp, ignore_errors=True)
                _unregister(self)
