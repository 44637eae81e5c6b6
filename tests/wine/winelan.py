"""The Windows build under Wine on the virtual LAN of tests/lan/lan.py: each Wine host
has a prefix of its own, so that its wineserver, and with it every socket of its
programs, lives in that host's network namespace. form_probe.exe reads the window back.
Needs root; without it every test fails."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))

from desktop import Desktop  # noqa: E402
from errors import LanError  # noqa: E402
from lan import Lan  # noqa: E402
from processes import Closing  # noqa: E402

WINE_ENV = {
    "WINEDEBUG": "-all",
    # No menu entries and icons of Wine's shortcuts on the Linux desktop.
    "WINEDLLOVERRIDES": "mscoree=;mshtml=;winemenubuilder.exe=d",
    "WINEARCH": "win64",
}
WAIT = 60  # seconds: an upper bound for any single wait, never a measure

# Top-left corners that keep every window of a test clear of the others.
SLOTS = [(0, 0), (512, 0), (0, 384), (512, 384)]


def windows_build():
    path = os.environ.get("SUBNETCHAT_WINDOWS_BUILD")
    if not path or not os.path.isfile(os.path.join(path, "subnetchat.exe")):
        raise RuntimeError("SUBNETCHAT_WINDOWS_BUILD must name a build-windows directory with subnetchat.exe")
    return path


class WineLan(Closing):
    """with WineLan({10: "amira", 20: "bashir"}, 212) as net: net.wine(10), net.lan, net.desktop"""

    def __init__(self, hosts, subnet_third):
        template = os.environ.get("SUBNETCHAT_WINE_PREFIX")
        if not template or not os.path.isfile(os.path.join(template, "system.reg")):
            raise RuntimeError("SUBNETCHAT_WINE_PREFIX must name a prepared Wine prefix")
        self.template = template
        self.build = windows_build()
        self.copies = []
        self.placed = 0
        self.scratch = tempfile.mkdtemp(prefix="snc-wine-")
        self.desktop = self.lan = None
        try:
            self.desktop = Desktop(size="1024x768x24")
            self.lan = Lan(hosts, subnet_third=subnet_third)
        except BaseException:
            self.close()
            raise

    def wine(self, n):
        copy = WineCopy(self, n)
        self.copies.append(copy)
        return copy

    def place(self, window):
        """Moves a top-level window to a slot of its own; with no window manager it stays there."""
        self.desktop.move(window, *SLOTS[self.placed % len(SLOTS)])
        self.placed += 1

    def close(self):
        # Wine's programs end first, and their wineservers after them, before the LAN goes.
        for copy in reversed(self.copies):
            try:
                copy.close()
            except Exception as problem:  # the rest must still be removed
                print(f"cleanup of host {copy.n}: {problem}")
        self.copies = []
        if self.lan:
            self.lan.close()
        if self.desktop:
            self.desktop.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


class WineCopy:
    """subnetchat.exe in one host of the LAN, with that host's own prefix."""

    def __init__(self, net, n):
        self.net, self.lan, self.desktop, self.n = net, net.lan, net.desktop, n
        self.name = net.lan.name(n)
        self.address = net.lan.ip(n)
        self.prefix = os.path.join(net.scratch, f"prefix-{n}")
        subprocess.run(["cp", "-a", net.template, self.prefix], check=True, timeout=WAIT)
        self.env = dict(os.environ, **WINE_ENV, WINEPREFIX=self.prefix, DISPLAY=self.desktop.display)
        self.program = None
        self.window = None
        self.started = []

    def start(self, exe=None):
        """Starts subnetchat.exe; what it says on stderr is kept in a file (see said())."""
        exe = exe or os.path.join(self.net.build, "subnetchat.exe")
        log = open(os.path.join(self.net.scratch, f"stderr-{self.n}-{len(self.started)}"), "w+b")
        process = self.lan.run(self.n, ["wine", exe], env=self.env, stdout=subprocess.DEVNULL, stderr=log)
        process.log = log
        self.started.append(process)
        if self.program is None:
            self.program = process
        return process

    @staticmethod
    def said(process):
        process.log.seek(0)
        return process.log.read().decode("utf-8", "replace")

    def run(self, argv, timeout=WAIT):
        """Runs a Wine program in this host to its end. Output goes through files, not
        pipes: Wine's helper processes inherit them and would hold a pipe open long after."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = self.lan.run(self.n, argv, env=self.env, stdout=out, stderr=err)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(WAIT)
                raise LanError(f"{argv} in host {self.n} did not end within {timeout}s")
            out.seek(0)
            err.seek(0)
            return process.returncode, out.read(), err.read()

    def probe(self, *args, timeout=WAIT):
        """Runs our probe next to the program and returns what it read, as a dict."""
        exe = os.path.join(self.net.build, "tests", "wine", "form_probe.exe")
        rc, out, err = self.run(["wine", exe, *map(str, args)], timeout=timeout + WAIT)
        if args[0] == "close":
            return {"probe_rc": rc}
        lines = [line for line in out.decode("utf-8").splitlines() if line.startswith("{")]
        if not lines:
            raise AssertionError(f"probe {args} printed nothing: rc={rc} {err[-2000:]!r}")
        state = json.loads(lines[-1])
        state["probe_rc"] = rc
        return state

    def wait_form(self):
        state = self.probe("wait-form", WAIT * 1000)
        if state["form"] is None:
            program = self.program
            said = self.said(program) if program else ""
            raise AssertionError(f"no Form1 window on {self.name}: {state}; "
                                 f"program rc={program and program.poll()} said {said!r}")
        if self.window is None:
            # Each window in a place of its own, so that a click lands where it is aimed.
            self.window = self.desktop.wait_window("^Form1$", pid=self.program.pid, timeout=WAIT)
            self.net.place(self.window)
            state = self.probe("state")
        return state

    def click_at(self, x, y):
        """A real click at a point of the screen: with no window manager it moves the focus."""
        origin = self.desktop.geometry(self.window)
        self.desktop.click(self.window, x - origin["X"], y - origin["Y"])

    def type_into_text1(self, text, enter=True):
        """Clicks into Text1 as a person would, then types; Enter sends."""
        self.click_at(*self.wait_form()["form"]["Text1"]["center"])
        self.until_keys_reach("Text1")
        if text:
            self.desktop.type(self.window, text)
        if enter:
            self.desktop.key(self.window, "Return")

    def until_keys_reach(self, control):
        """Until keys pressed now go to `control`: the focus is on it and Form1 is in front.

        A thread keeps its focus while its window is behind another, but keys go only to
        the window in front.
        """
        return self.until(lambda s: s["form"]["focus"] == control and s["form"]["foreground"],
                          f"focus on {control} with Form1 in front")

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
        for process in self.started:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(WAIT)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(WAIT)
            process.log.close()
        # Its programs gone, the wineserver ends by itself; wait for it, bounded.
        try:
            self.run(["wineserver", "-w"], timeout=WAIT)
        except LanError:
            pass
