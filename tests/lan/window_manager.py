#!/usr/bin/python3
"""A window manager on a Desktop, and what it says about windows: which one is active,
their stacking, the attention state; and a watch on the requests clients send to the
root window, for clients whose requests the window manager does not take."""

import ctypes
import os
import struct
import subprocess
import threading
import time

from errors import LanError
from processes import end_processes, tool

ClientMessage = 33
SubstructureNotifyMask = 1 << 19


class Openbox:
    """openbox on the desktop's display, with its stock configuration; ended by pid."""

    def __init__(self, desktop, timeout=30):
        self.desktop = desktop
        log = os.path.join(desktop._tmp, f"openbox-{time.monotonic_ns()}.log")
        self._log = open(log, "wb")
        self.proc = subprocess.Popen([tool("openbox"), "--sm-disable"], env=desktop._base_env(),
                                     stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
                                     start_new_session=True)
        deadline = time.monotonic() + timeout
        while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in self.root_property("_NET_SUPPORTING_WM_CHECK"):
            if self.proc.poll() is not None or time.monotonic() >= deadline:
                self.close()
                raise LanError(f"openbox did not take the display within {timeout}s")
            time.sleep(0.1)
        self.requests = RootMessages(desktop)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _xprop(self, *args):
        res = subprocess.run([tool("xprop"), *args], env=self.desktop._base_env(), capture_output=True,
                             text=True, timeout=self.desktop.timeout)
        return res.stdout

    def root_property(self, name):
        return self._xprop("-root", name)

    def property(self, window, name):
        return self._xprop("-id", str(window), name)

    def demands_attention(self, window):
        """True when the window manager shows the window as asking for attention, or when
        the client's last request about it was to add it: openbox does not take Wine's."""
        asked = [data[0] for target, kind, data in self.requests.seen()
                 if target == str(window) and kind == "_NET_WM_STATE"
                 and "_NET_WM_STATE_DEMANDS_ATTENTION" in data[1:3]]
        return ("_NET_WM_STATE_DEMANDS_ATTENTION" in self.property(window, "_NET_WM_STATE")
                or "urgency hint bit is set" in self._xprop("-id", str(window), "WM_HINTS").lower()
                or asked[-1:] == [1])

    def wait_attention(self, window, wanted=True, timeout=30):
        """Whether the window asks for attention, once it is `wanted` or at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.demands_attention(window)
            if state == wanted or time.monotonic() >= deadline:
                return state
            time.sleep(0.1)

    def active_window(self):
        """The window openbox holds active, as a decimal id like xdotool's, or None."""
        out = self.root_property("_NET_ACTIVE_WINDOW")
        return str(int(out.split("#")[1].split(",")[0], 16)) if "#" in out else None

    def stacking(self):
        """The managed windows from bottom to top, as decimal ids."""
        out = self.root_property("_NET_CLIENT_LIST_STACKING")
        return [str(int(w, 16)) for w in out.split("#")[1].replace(",", " ").split()] if "#" in out else []

    def activate(self, window):
        """Activates a window the way a click on its taskbar entry would, through openbox."""
        self.desktop._xdotool(["windowactivate", "--sync", window])

    def close(self):
        if getattr(self, "requests", None):
            self.requests.close()
            self.requests = None
        if self.proc:
            end_processes([self.proc])
            self.proc = None
        self._log.close()


def ask_to_close(desktop, window):
    """Asks a window to close, as a window manager's close button does: WM_DELETE_WINDOW."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(desktop.display.encode())
    if not dpy:
        raise LanError(f"cannot open display {desktop.display}")
    try:
        protocols, delete = (x.XInternAtom(dpy, name, 0) for name in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW"))
        # An XClientMessageEvent in an XEvent's 192 bytes: type, serial, send_event, display,
        # window, message_type, format, then the data as longs.
        event = ctypes.create_string_buffer(192)
        struct.pack_into("i", event, 0, ClientMessage)
        struct.pack_into("LL", event, 32, int(window), protocols)
        struct.pack_into("i", event, 48, 32)
        struct.pack_into("2L", event, 56, delete, 0)  # CurrentTime
        if not x.XSendEvent(dpy, int(window), 0, 0, event):
            raise LanError(f"cannot ask window {window} to close")
        x.XSync(dpy, 0)
    finally:
        x.XCloseDisplay(dpy)


class RootMessages:
    """Collects the client messages sent to the root window with SubstructureNotifyMask,
    from its own X connection on a thread of its own; each as (window id, message type
    name, [atom names or numbers of the data])."""

    def __init__(self, desktop):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XGetAtomName.restype = ctypes.c_void_p
        self.x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(desktop.display.encode())
        if not self.dpy:
            raise LanError(f"cannot open display {desktop.display}")
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), SubstructureNotifyMask)
        self.x.XSync(self.dpy, 0)
        self.messages = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _atom(self, atom):
        if atom <= 0 or atom > 0x1FFFFFFF:
            return atom
        name = self.x.XGetAtomName(self.dpy, atom)
        if not name:
            return atom
        try:
            return ctypes.string_at(name).decode()
        finally:
            self.x.XFree(name)

    def _run(self):
        event = ctypes.create_string_buffer(192)
        while not self._stop.is_set():
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, event)
                kind, = struct.unpack_from("i", event.raw, 0)
                if kind != ClientMessage:
                    continue
                window, message_type = struct.unpack_from("LL", event.raw, 32)
                fmt, = struct.unpack_from("i", event.raw, 48)
                data = list(struct.unpack_from("5l", event.raw, 56)) if fmt == 32 else []
                kind = self._atom(message_type)
                # Only a state request's data holds atoms; other messages' may be times, and
                # Xlib ends the process on a name asked for an atom that does not exist.
                item = (str(window), kind, [self._atom(d) if i in (1, 2) and kind == "_NET_WM_STATE" else d
                                            for i, d in enumerate(data)])
                with self._lock:
                    self.messages.append(item)
            self._stop.wait(0.02)

    def seen(self):
        with self._lock:
            return list(self.messages)

    def wait_for(self, match, timeout=30):
        """The messages that match, once there is one or at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            found = [m for m in self.seen() if match(m)]
            if found or time.monotonic() >= deadline:
                return found
            time.sleep(0.05)

    def close(self):
        self._stop.set()
        self._thread.join(5)
        if self.dpy and not self._thread.is_alive():
            self.x.XCloseDisplay(self.dpy)
        self.dpy = None
