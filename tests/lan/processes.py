"""Finding the programs the fixture runs, and ending every process it started.

Whatever the fixture makes registers here, so that a signal or the end of the test
process still closes it; processes are ended by pid, never by name.
"""

import atexit
import collections
import functools
import os
import select
import shutil
import signal
import subprocess
import threading
import time

from errors import LanError

PYTHON = "/usr/bin/python3"


class Closing:
    """Something the fixture made and must take down again: closed at the end of a
    `with`, or by close(), once. The default close() runs _take_down() under `_lock`,
    then removes the private directory `_tmp` and leaves the safety net."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        with self._lock:
            if self._closed:
                return
            self._closed = True
            try:
                self._take_down()
            finally:
                shutil.rmtree(self._tmp, ignore_errors=True)
                unregister(self)


def tool(name, *extra_dirs):
    # CI's PATH may lack the sbin directories.
    found = shutil.which(name)
    if found:
        return found
    for d in extra_dirs + ("/usr/sbin", "/sbin", "/usr/bin", "/bin"):
        path = os.path.join(d, name)
        if os.access(path, os.X_OK):
            return path
    raise LanError(f"'{name}' is not installed")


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


def register(item):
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


def unregister(item):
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


def end_pids(pids, grace=5.0):
    """Ends plain pids (not our children), checking they still exist."""
    pids = [p for p in pids if p != os.getpid()]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + grace
    for pid in pids:
        while time.monotonic() < deadline and pid_alive(pid):
            time.sleep(0.02)
        if pid_alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def pid_alive(pid):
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


def descendants(roots):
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


def pids_in_netns(keys):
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


def pids_with_env(marker):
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


def _wait_readable(fd, deadline):
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        r, _, _ = select.select([fd], [], [], left)
        if r:
            return True


def read_line(fd, deadline):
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


def tail(path, limit=2000):
    try:
        with open(path, "rb") as f:
            return f.read()[-limit:].decode(errors="replace")
    except OSError:
        return ""
