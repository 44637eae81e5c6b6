#!/usr/bin/python3
"""Key presses and clicks through XTEST from this process: no program started per key, so
lines can be typed back to back at full speed, and a press can be timed."""

import ctypes
import time

from errors import LanError

# Characters whose keysym is not the character itself.
KEYSYMS = {" ": "space", "\n": "Return", ".": "period", ",": "comma", ":": "colon", "-": "minus"}


class Keyboard:
    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise LanError(f"cannot open display {display}")
        self.codes = {}

    def code(self, name):
        if name not in self.codes:
            code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))
            if not code:
                raise LanError(f"no key for {name!r} on this keyboard map")
            self.codes[name] = code
        return self.codes[name]

    def press(self, name):
        """Presses and releases one key (a keysym name); returns the monotonic time in ns
        just before the press went out."""
        code = self.code(name)
        start = time.monotonic_ns()
        self.t.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.t.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)
        return start

    def click(self, x, y, button=1):
        """Moves the pointer to (x, y) on the screen and clicks; returns the monotonic time
        in ns just before the press went out."""
        self.t.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x.XFlush(self.dpy)
        start = time.monotonic_ns()
        self.t.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        self.t.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        self.x.XFlush(self.dpy)
        return start

    def type(self, text):
        """Types lower-case letters, digits, spaces and a few marks; a newline is Enter."""
        for ch in text:
            self.press(KEYSYMS.get(ch, ch))
        self.x.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None
