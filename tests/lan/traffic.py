"""What the hosts of a LAN receive and send: recorders, captures and floods."""

import collections
import json
import os
import signal
import socket
import struct
import subprocess
import time

from errors import LanError
from pcap import parse_pcap
from processes import PYTHON, end_processes, read_line, tail, tool

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "recorder.py")
SENDER = os.path.join(HERE, "sender.py")

# Keep in step with recorder.py.
RECORD_MAGIC = b"SNCREC1\n"
RECORD_HEAD = struct.Struct("!d4sH4sI")

Datagram = collections.namedtuple("Datagram", "src sport dst payload time")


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
        line = read_line(self.proc.stdout.fileno(), deadline)
        if line != "ready":
            self.stop()
            raise LanError(f"recorder in host {self.n} on port {self.port} did not start: "
                           + tail(self._err))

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

    @staticmethod
    def stop_all(recorders):
        """{n: what it recorded} of {n: Recorder}, stopped side by side: each takes a
        moment to end."""
        end_processes([r.proc for r in recorders.values()], grace=10)
        return {n: r.stop() for n, r in recorders.items()}


class Capture:
    """tcpdump on one host's eth0; stop() returns the UDP packets it saw."""

    def __init__(self, lan, n, bpf="udp", iface="eth0", ready_timeout=30):
        self.lan, self.n, self.bpf, self.iface = lan, n, bpf, iface
        seq = lan._seq()
        self.path = os.path.join(lan._tmp, f"cap-h{n}-{seq}.pcap")
        self._err = os.path.join(lan._tmp, f"cap-h{n}-{seq}.err")
        self.dropped = None
        tcpdump = tool("tcpdump")
        with open(self._err, "wb") as err:
            # -Z root: keep writing to our root-only temp dir after tcpdump opens eth0.
            # Immediate mode gives each packet a ring slot of snaplen bytes: keep
            # snaplen near the MTU (loopback's is 64 KiB) so the ring holds many.
            snaplen = 65600 if iface in ("any", "lo") else 1600
            self.proc = lan.run(n, [tcpdump, "-i", iface, "-w", self.path, "-U", "-n", "-Z", "root",
                                    "--immediate-mode", "-s", str(snaplen), "-B", "65536", bpf],
                                stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + ready_timeout
        while "listening on" not in tail(self._err):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise LanError(f"tcpdump in host {n} did not start: " + tail(self._err))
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
        for line in tail(self._err).splitlines():
            if "dropped by kernel" in line:
                try:
                    self.dropped = int(line.split()[0])
                except ValueError:
                    pass
        return self.packets()
