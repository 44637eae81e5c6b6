"""A small virtual LAN for the Windows build under Wine: network namespaces on a
bridge, one Xvfb, a Wine prefix per host, and helpers to record, send and capture
datagrams. Everything made is removed by its exact name; every wait is bounded.
Needs root; without it every test fails."""

import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import uuid

WINE_ENV = {
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree=;mshtml=",
    "WINEARCH": "win64",
}
HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = 60  # seconds: an upper bound for any single wait, never a measure


def windows_build():
    path = os.environ.get("SUBNETCHAT_WINDOWS_BUILD")
    if not path or not os.path.isfile(os.path.join(path, "subnetchat.exe")):
        raise RuntimeError("SUBNETCHAT_WINDOWS_BUILD must name a build-windows directory with subnetchat.exe")
    return path


def sh(*argv, check=True, timeout=WAIT, **kwargs):
    return subprocess.run(argv, check=check, timeout=timeout, capture_output=True, text=True, **kwargs)


def stop(process, grace=10):
    """Ends a process we started, by its own handle: politely, then for good."""
    if process.poll() is not None:
        return process.returncode
    process.terminate()
    try:
        return process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait(grace)


class Host:
    def __init__(self, lan, number, name):
        self.lan = lan
        self.number = number
        self.name = name
        self.address = f"{lan.subnet}.{number}"
        self.ns = f"{lan.tag}-h{number}"
        self.processes = []

    def argv(self, argv):
        # Its own host name, in its own UTS namespace, inside its network namespace.
        return ["ip", "netns", "exec", self.ns, "unshare", "--uts", "sh", "-c",
                'hostname "$1"; shift; exec "$@"', "sh", self.name, *argv]

    def popen(self, argv, env=None, **kwargs):
        full_env = dict(os.environ, **(env or {}))
        process = subprocess.Popen(self.argv(argv), env=full_env, **kwargs)
        self.processes.append(process)
        return process

    def run(self, argv, env=None, timeout=WAIT, check=True, input=None):
        """Runs to its end. Output goes through files, not pipes: Wine's helper
        processes inherit them and would hold a pipe open long after."""
        full_env = dict(os.environ, **(env or {}))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as stdin:
            stdin.write(input or b"")
            stdin.seek(0)
            process = subprocess.Popen(self.argv(argv), env=full_env, stdin=stdin, stdout=out, stderr=err)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                stop(process)
                raise
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(argv, process.returncode, out.read(), err.read())
        if check:
            done.check_returncode()
        return done

    def send(self, payload: bytes, to: str, port=25):
        """One datagram from this host, as another peer would send it."""
        code = ("import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
                "s.sendto(sys.stdin.buffer.read(), (sys.argv[1], int(sys.argv[2])))")
        self.run(["/usr/bin/python3", "-c", code, to, str(port)], input=payload)

    def recorder(self, port=25):
        return Recorder(self, port)

    def capture(self):
        return Capture(self)

    def absent_neighbours(self):
        """Static entries for every host of the /24 that is not on the bridge, so each
        datagram to it still reaches the wire."""
        present = {h.number for h in self.lan.hosts}
        lines = [f"neigh replace {self.lan.subnet}.{n} lladdr 02:00:00:00:{n // 256:02x}:{n % 256:02x} "
                 f"nud permanent dev eth0" for n in range(1, 255) if n not in present]
        subprocess.run(["ip", "-n", self.ns, "-batch", "-"], input="\n".join(lines) + "\n",
                       text=True, check=True, timeout=WAIT)

    def close(self):
        for process in self.processes:
            stop(process)


class WineHost(Host):
    """A host with its own Wine prefix, so that its wineserver, and with it every
    socket of its programs, lives in this host's namespace."""

    def __init__(self, lan, number, name):
        super().__init__(lan, number, name)
        template = os.environ.get("SUBNETCHAT_WINE_PREFIX")
        if not template or not os.path.isfile(os.path.join(template, "system.reg")):
            raise RuntimeError("SUBNETCHAT_WINE_PREFIX must name a prepared Wine prefix")
        self.prefix = os.path.join(lan.scratch, f"prefix-{number}")
        sh("cp", "-a", template, self.prefix)
        self.build = windows_build()
        self.env = dict(WINE_ENV, WINEPREFIX=self.prefix, DISPLAY=lan.desktop.display)
        self.program = None

    def start(self, exe=None):
        """Starts subnetchat.exe; what it says on stderr is kept in a file (see said())."""
        exe = exe or os.path.join(self.build, "subnetchat.exe")
        log = open(os.path.join(self.lan.scratch, f"stderr-{self.number}-{len(self.processes)}"), "w+b")
        process = self.popen(["wine", exe], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=log)
        process.log = log
        if self.program is None:
            self.program = process
        return process

    @staticmethod
    def said(process):
        process.log.seek(0)
        return process.log.read().decode("utf-8", "replace")

    def probe(self, *args, timeout=WAIT):
        """Runs our probe next to the program and returns what it read, as a dict."""
        exe = os.path.join(self.build, "tests", "wine", "form_probe.exe")
        done = self.run(["wine", exe, *map(str, args)], env=self.env, timeout=timeout + WAIT, check=False)
        lines = [l for l in done.stdout.decode("utf-8").splitlines() if l.startswith("{")]
        if args[0] == "close":
            return {"probe_rc": done.returncode}
        if not lines:
            raise AssertionError(f"probe {args} printed nothing: rc={done.returncode} {done.stderr[-2000:]!r}")
        state = json.loads(lines[-1])
        state["probe_rc"] = done.returncode
        return state

    def wait_form(self):
        state = self.probe("wait-form", WAIT * 1000)
        if state["form"] is not None and not getattr(self, "placed", False):
            # Each window in a place of its own, so that a click lands where it is aimed.
            self.lan.desktop.place(self.lan.desktop.window(self.program.pid), self.lan.hosts.index(self))
            self.placed = True
            state = self.probe("state")
        if state["form"] is None:
            program = self.program
            said = self.said(program) if program else ""
            raise AssertionError(f"no Form1 window on {self.name}: {state}; program rc={program.poll()} said {said!r}")
        return state

    def type_into_text1(self, text, enter=True):
        """Clicks into Text1 as a person would, then types; Enter sends."""
        x, y = self.wait_form()["form"]["Text1"]["center"]
        self.lan.desktop.click(x, y)
        self.until(lambda s: s["form"]["focus"] == "Text1", "focus in Text1")
        self.lan.desktop.type(text, enter)

    def until(self, ready, what):
        """The probe's reading once ready(reading) holds; fails after a bounded wait."""
        deadline = time.monotonic() + WAIT
        while True:
            state = self.probe("state")
            if state["form"] is not None and ready(state):
                return state
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: never so on {self.name}; last reading {state}")
            time.sleep(0.2)

    def wait_items(self, count):
        return self.probe("wait-items", count, WAIT * 1000)

    def close(self):
        if self.program and self.program.poll() is None:
            self.probe("close")
            try:
                self.program.wait(WAIT)
            except subprocess.TimeoutExpired:
                pass
        super().close()
        # Its programs gone, the wineserver ends by itself; wait for it, bounded.
        try:
            self.run(["wineserver", "-w"], env=self.env, timeout=WAIT, check=False)
        except subprocess.TimeoutExpired:
            pass


class Recorder:
    """Every datagram that reaches a host's port, with its source, in order."""

    CODE = r"""
import json, socket, sys, select, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", int(sys.argv[1])))
print("ready", flush=True)
until = time.monotonic() + float(sys.argv[2])
while time.monotonic() < until:
    if select.select([s, sys.stdin], [], [], 0.2)[0]:
        if not select.select([s], [], [], 0)[0]:
            break
        data, source = s.recvfrom(65536)
        print(json.dumps({"source": source[0], "hex": data.hex()}), flush=True)
"""

    def __init__(self, host, port):
        self.process = host.popen(["/usr/bin/python3", "-c", self.CODE, str(port), str(WAIT * 5)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("recorder did not start")
        self.got = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def wait(self, count):
        """The first count datagrams, or fewer when they do not come in time."""
        deadline = time.monotonic() + WAIT
        while len(self.got) < count and time.monotonic() < deadline and self.reader.is_alive():
            time.sleep(0.1)
        return list(self.got)

    def _read(self):
        for line in self.process.stdout:
            entry = json.loads(line)
            self.got.append((entry["source"], bytes.fromhex(entry["hex"])))

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
        stop(self.process)


class Capture:
    """tcpdump on all of a host's interfaces, read back as (destination, port, payload)
    for each datagram the host sent: its line to itself goes by loopback, the rest by eth0."""

    OUTGOING = 4  # Linux cooked capture: sent by this host

    def __init__(self, host):
        fd, self.path = tempfile.mkstemp(suffix=".pcap", dir=host.lan.scratch)
        os.close(fd)
        self.process = host.popen(["tcpdump", "-i", "any", "-y", "LINUX_SLL", "-n", "-U", "-s", "0",
                                   "-w", self.path, "udp"], stderr=subprocess.PIPE, text=True)
        said = []
        while not said or "listening on" not in said[-1]:
            said.append(self.process.stderr.readline())
            if not said[-1] or len(said) > 10:
                raise AssertionError(f"tcpdump did not start: {said}")

    def datagrams(self, count):
        """Waits for count datagrams sent, then stops and returns them all, in order."""
        deadline = time.monotonic() + WAIT
        while len(self.read()) < count and time.monotonic() < deadline:
            time.sleep(0.2)
        self.process.send_signal(signal.SIGINT)
        self.process.wait(WAIT)
        return self.read()

    def read(self):
        with open(self.path, "rb") as f:
            data = f.read()
        found, at = [], 24
        while at + 16 <= len(data):
            captured = struct.unpack_from("<I", data, at + 8)[0]
            frame = data[at + 16:at + 16 + captured]
            at += 16 + captured
            if len(frame) < 16 + 28 or struct.unpack_from("!H", frame, 0)[0] != self.OUTGOING \
                    or frame[14:16] != b"\x08\x00":
                continue
            ip = frame[16:]
            header = (ip[0] & 0x0F) * 4
            if ip[9] != 17:
                continue
            total = struct.unpack_from("!H", ip, 2)[0]
            udp = ip[header:total]
            found.append((socket.inet_ntoa(ip[16:20]), struct.unpack_from("!H", udp, 2)[0], udp[8:]))
        return found


class Desktop:
    """One Xvfb for every host; X clients in the namespaces reach it through its socket
    file. It runs beside the other X servers of this machine, where their lock files
    keep the display numbers apart (in a namespace of its own it can pick a taken one)."""

    def __init__(self, lan):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
             "-screen", "0", "1024x768x24", "-dpi", "96"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            stop(self.process)
            raise AssertionError("Xvfb did not start")
        self.display = f":{number}"

    def xdotool(self, *args):
        return sh("xdotool", *map(str, args), env=dict(os.environ, DISPLAY=self.display)).stdout

    def window(self, pid, name="Form1"):
        """The X window that the process with that pid shows with that title."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            done = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", f"^{name}$"],
                                  env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True,
                                  timeout=WAIT)
            ids = done.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.2)
        raise AssertionError(f"no window {name!r} of process {pid}")

    SLOTS = [(0, 0), (512, 0), (0, 384), (512, 384)]

    def place(self, window, slot):
        """Moves a top-level window; with no window manager it goes exactly there."""
        x, y = self.SLOTS[slot % len(self.SLOTS)]
        self.xdotool("windowmove", "--sync", window, x, y)

    def click(self, x, y, window=None):
        """A real click; with no window manager it is what moves the keyboard focus."""
        where = ["--window", window] if window else []
        self.xdotool("mousemove", "--sync", *where, x, y)
        self.xdotool("click", "1")

    def type(self, text, enter=True):
        if text:
            self.xdotool("type", "--delay", "5", text)
        if enter:
            self.xdotool("key", "Return")

    def close(self):
        stop(self.process)


class Lan:
    """with Lan(subnet) as lan: lan.wine_host(10, "amira"), lan.host(20, "bashir")"""

    def __init__(self, subnet):
        if os.geteuid() != 0:
            raise PermissionError("the Wine LAN tests make network namespaces: run them as root")
        self.subnet = subnet
        self.tag = "snw" + uuid.uuid4().hex[:8]
        self.bridge = f"{self.tag}-br"
        self.hosts = []
        self.made = []
        self.scratch = tempfile.mkdtemp(prefix="subnetchat-wine-")
        self.desktop = None

    def __enter__(self):
        try:
            self._add_namespace(self.bridge)
            sh("ip", "-n", self.bridge, "link", "add", "br0", "type", "bridge")
            sh("ip", "-n", self.bridge, "link", "set", "br0", "up")
            self.desktop = Desktop(self)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _add_namespace(self, name):
        sh("ip", "netns", "add", name)
        self.made.append(name)

    def host(self, number, name):
        host = Host(self, number, name)
        self._plumb(host)
        return host

    def wine_host(self, number, name):
        host = WineHost(self, number, name)
        self._plumb(host)
        return host

    def _plumb(self, host):
        self._add_namespace(host.ns)
        # Both ends are made inside namespaces: nothing appears on this machine's own network.
        sh("ip", "link", "add", "eth0", "netns", host.ns, "type", "veth", "peer", "name", f"p{host.number}",
           "netns", self.bridge)
        sh("ip", "-n", host.ns, "addr", "add", f"{host.address}/24", "dev", "eth0")
        sh("ip", "-n", host.ns, "link", "set", "lo", "up")
        sh("ip", "-n", host.ns, "link", "set", "eth0", "up")
        sh("ip", "-n", self.bridge, "link", "set", f"p{host.number}", "master", "br0", "up")
        self.hosts.append(host)

    def __exit__(self, *exc):
        for host in reversed(self.hosts):
            try:
                host.close()
            except Exception as problem:  # the rest must still be removed
                print(f"cleanup of {host.name}: {problem}")
        if self.desktop:
            self.desktop.close()
        for name in reversed(self.made):
            subprocess.run(["ip", "netns", "del", name], check=False, timeout=WAIT)
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False
