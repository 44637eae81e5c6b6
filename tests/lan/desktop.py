"""A private X desktop: Xvfb, a session bus and the AT-SPI bus, on local sockets only."""

import json
import os
import random
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time

from errors import LanError
from processes import (PYTHON, Closing, descendants, end_pids, end_processes, pid_alive,
                       pids_with_env, read_line, register, tail, tool)

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, "atspi_probe.py")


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


def _claim_display(number):
    """Takes display `number` with an X lock file, as X servers do (Xvfb writes none when
    it tells its display through -displayfd); None if another holds it."""
    path = f"/tmp/.X{number}-lock"
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except FileExistsError:
        return None
    with os.fdopen(fd, "w") as f:
        f.write("%10d\n" % os.getpid())
    return path


def _release_display(lock):
    try:
        with open(lock) as f:
            ours = f.read().strip() == str(os.getpid())
        if ours:
            os.unlink(lock)
    except OSError:
        pass


def _path_x_answers(number, pid, deadline):
    """Whether the X server behind /tmp/.X11-unix/X<number>, the socket that programs in
    a host reach, is process `pid` and accepts a client; waits (bounded) for it to."""
    path = f"/tmp/.X11-unix/X{number}"
    # Connection setup: little-endian, protocol 11.0, no authorisation.
    setup = struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0)
    while True:
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(max(0.1, deadline - time.monotonic()))
                s.connect(path)
                peer_pid = struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                                            struct.calcsize("3i")))[0]
                if peer_pid != pid:
                    return False
                s.sendall(setup)
                if s.recv(1) == b"\x01":
                    return True
        except OSError:
            pass
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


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


class Desktop(Closing):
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
        self._display_lock = None
        register(self)
        try:
            self._start_x(size)
            self._start_bus()
            self._start_a11y()
        except BaseException:
            self.close()
            raise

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
        # lock file we cannot see. Programs in a host reach the display through its
        # socket file instead, which an X server starting on the same number in
        # another network namespace replaces; such a server looks for a lock file
        # only, and Xvfb writes none with -displayfd. So take a display whose names
        # are all free with a lock file of our own, and check afterwards that both
        # names are our Xvfb's and that it accepts clients through the file.
        candidates = random.SystemRandom().sample(range(100, 1000), 30)
        problems = []
        for number in candidates:
            if not _display_free(number):
                continue
            self._display_lock = _claim_display(number)
            if not self._display_lock:
                continue
            p, line = self._try_x(number, size)
            if line != str(number):
                problems.append(f":{number}: {line or tail(os.path.join(self._tmp, 'xvfb.log'), 300)}")
            elif not _abstract_x_owned_by(number, p.pid):
                problems.append(f":{number}: another server holds its abstract socket")
            elif not _path_x_answers(number, p.pid, time.monotonic() + self.timeout):
                problems.append(f":{number}: no answer from Xvfb through /tmp/.X11-unix/X{number}")
            else:
                self._x = p
                self.display = f":{number}"
                self.display_number = number
                self.x_socket = f"/tmp/.X11-unix/X{number}"
                return
            end_processes([p])
            self._procs.remove(p)
            _release_display(self._display_lock)
            self._display_lock = None
        raise LanError("Xvfb did not start on any free display: " + "; ".join(problems[-3:]))

    def end_x_server(self):
        """Kills the X server at once, as when it crashes: its clients lose their connection."""
        self._x.kill()
        self._x.wait(timeout=30)

    def _try_x(self, number, size):
        r, w = os.pipe()
        try:
            # No auto-repeat: on a loaded machine a key may be held long enough for it, and
            # typed twice.
            p = self._spawn([tool("Xvfb"), f":{number}", "-displayfd", str(w), "-nolisten", "tcp",
                             "-screen", "0", size, "-noreset", "-r"], "xvfb", pass_fds=[w])
            os.close(w)
            w = None
            return p, read_line(r, time.monotonic() + self.timeout)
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
            self._spawn([tool("dbus-daemon"), "--session", "--nofork", "--nopidfile",
                         f"--address=unix:path={sock}", f"--print-address={w}"],
                        "dbus", env=self._base_env(), pass_fds=[w])
            os.close(w)
            w = None
            line = read_line(r, time.monotonic() + self.timeout)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        if not line or not line.startswith("unix:path="):
            raise LanError("session D-Bus did not start: " + tail(os.path.join(self._tmp, "dbus.log")))
        self.bus_address = line

    def _dbus_send(self, *args):
        return subprocess.run([tool("dbus-send"), "--session", "--print-reply", *args],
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
            raise LanError("AT-SPI bus did not start: " + tail(os.path.join(self._tmp, "atspi.log")))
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

    def wayland_env(self, socket):
        """The environment of a Qt program on the Wayland compositor at SOCKET, with no
        X display."""
        env = self.env({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket,
                        "XDG_SESSION_TYPE": "wayland"})
        env.pop("DISPLAY", None)
        # Qt's Wayland plugin keeps its display's objects to the end: the leak checker's
        # suppressions name the plugin, which only a whole stack shows.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        return env

    # -- X helpers (xdotool)

    def _xdotool(self, args, timeout=None):
        try:
            res = subprocess.run([tool("xdotool")] + [str(a) for a in args], env=self._base_env(),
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
        res = subprocess.run([tool("xdotool"), "search"] + [str(a) for a in self._search_args(name, pid)],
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
        self._xdotool(self._pointer_to(window, x, y) + ["click", button])

    def move_pointer(self, window, x, y):
        moving = self._pointer_to(window, x, y)
        if moving:
            self._xdotool(moving)

    def _pointer_to(self, window, x, y):
        """The xdotool words that bring the pointer to (x, y) in window: none when it is
        there already, for then `mousemove --sync` waits 15 s for a move that never
        comes. The point after "--": a negative coordinate would be read as an option."""
        geometry = self.geometry(window)
        there = geometry["X"] + x, geometry["Y"] + y
        here = self._xdotool(["getmouselocation", "--shell"])
        at = {k: int(v) for k, v in (l.split("=") for l in here.split()) if k in ("X", "Y")}
        return [] if (at["X"], at["Y"]) == there else ["mousemove", "--sync", "--", *there]

    def wheel(self, direction, clicks=1, shift=False):
        """Turns the wheel where the pointer is: "up", "down", "left" or "right"; with
        Shift held, if asked."""
        # XTEST events: Qt ignores the synthetic events of --window.
        button = {"up": 4, "down": 5, "left": 6, "right": 7}[direction]
        turn = ["click", "--repeat", clicks, "--delay", 1, button]
        self._xdotool(["keydown", "shift"] + turn + ["keyup", "shift"] if shift else turn)

    def move(self, window, x, y):
        """Moves a top-level window; with no window manager it goes exactly there."""
        self._xdotool(["windowmove", "--sync", window, x, y])

    def geometry(self, window):
        out = self._xdotool(["getwindowgeometry", "--shell", window])
        return {k: int(v) for k, v in (l.split("=") for l in out.split()) if v.lstrip("-").isdigit()}

    def screenshot(self, path):
        """PNG of the whole screen (needs ImageMagick's import)."""
        subprocess.run([tool("import"), "-display", self.display, "-window", "root", path],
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

    def tree(self, app, depth=None):
        """app's accessibility tree, down to `depth` levels beneath it if given."""
        return self.probe("tree", *self._app_args(app), *(["--depth", depth] if depth is not None else []))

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

    def listen(self, app, events, seconds):
        """Starts listening for app's AT-SPI events of these types (e.g.
        "object:children-changed"); returns a function that, once `seconds` have passed,
        gives the events heard, as atspi_probe.py's listen reports them."""
        env = dict(self._base_env(), AT_SPI_BUS_ADDRESS=self.a11y_address)
        proc = subprocess.Popen([PYTHON, PROBE, "listen", *self._app_args(app), "--events", ",".join(events),
                                 "--seconds", str(seconds)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        if proc.stdout.readline().strip() != "ready":
            out, err = proc.communicate(timeout=self.timeout)
            raise LanError(f"atspi listener did not start: {out.strip()} {err.strip()[-2000:]}")
        # The registry tells the program of the new listener; until then it sends nothing.
        time.sleep(0.5)

        def heard():
            try:
                out, err = proc.communicate(timeout=seconds + self.timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                raise LanError("atspi listener did not end")
            answer = json.loads(out) if out.strip() else {"error": err.strip()[-2000:]}
            if isinstance(answer, dict) and answer.get("error"):
                raise LanError(f"atspi listener: {answer['error']}")
            return answer
        return heard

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

    def _take_down(self):
        roots = [p.pid for p in self._procs if p.poll() is None]
        extra = descendants(roots)
        end_processes(list(reversed(self._procs)))
        # Bus-activated helpers (the a11y registry) are reparented to init;
        # our private temp path in their environment marks them as ours.
        extra += [pid for pid in pids_with_env(self._tmp) if pid not in extra]
        end_pids([pid for pid in extra if pid_alive(pid)])
        if self._display_lock:
            _release_display(self._display_lock)
