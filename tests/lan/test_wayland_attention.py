#!/usr/bin/python3
"""A copy of the program on a native Wayland session (GNOME's mutter, KDE's KWin, both
headless) asks the compositor for attention through xdg-activation-v1 when a line comes
while another program's window is in front, and takes neither the focus nor the front.
Its requests are read with WAYLAND_DEBUG."""

import os
import re
import shutil
import subprocess
import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from errors import LanError
from lan import Lan
from processes import tail, tool

# libwayland 1.21 writes interface@id, 1.23 interface#id.
ACTIVATE = re.compile(r"-> xdg_activation_v1[@#]\d+\.activate\(")
TOKEN_SERIAL = re.compile(r"-> xdg_activation_token_v1[@#]\d+\.set_serial\(")


def optional(program, env, *options):
    """Those of the options that this version of the program has."""
    said = subprocess.run([program, "--help"], env=env, capture_output=True, text=True, timeout=30)
    return [o for o in options if o in said.stdout + said.stderr]


class Compositor:
    """A headless compositor on a socket of its own in the desktop's runtime directory, with
    a D-Bus session and a home of its own; started in a host of the LAN, so it ends with it."""

    def __init__(self, lan, n, desktop, kind, timeout=60):
        self.socket = f"wayland-snc-{kind}-{os.getpid()}-{n}"
        self.log = os.path.join(lan._tmp, f"{kind}-h{n}.log")
        home = os.path.join(lan._tmp, f"{kind}-home-{n}")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in desktop.env().items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        if kind == "mutter":
            program = tool("mutter")
            argv = [program, "--headless", "--wayland", "--virtual-monitor", "1024x768",
                    f"--wayland-display={self.socket}"] + optional(program, env, "--no-x11")
        else:
            # A copy without the file capability the package gives it, which an exec in a
            # session that may not gain capabilities is refused.
            program = os.path.join(lan._tmp, "kwin_wayland")
            if not os.path.exists(program):
                shutil.copy(tool("kwin_wayland"), program)
            argv = [program, "--virtual", "--socket", self.socket] + optional(
                program, env, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities")
        with open(self.log, "wb") as log:
            self.proc = lan.run(n, [tool("dbus-run-session"), "--"] + argv, env=env, stdout=log, stderr=log)
        path = os.path.join(desktop.runtime_dir, self.socket)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if self.proc.poll() is not None or time.monotonic() >= deadline:
                raise LanError(f"{kind} did not start: " + tail(self.log))
            time.sleep(0.05)

    def client_env(self, desktop, debug=False):
        """The environment of the program on this compositor, with no X display."""
        env = desktop.wayland_env(self.socket)
        if debug:
            env["WAYLAND_DEBUG"] = "1"
        return env


class AttentionOnWayland(DesktopTestCase):

    def states(self, copy):
        return self.desktop.find(copy.pid, "Form1")["states"]

    def wait_until(self, ready, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not ready():
            if time.monotonic() >= deadline:
                self.fail(what)
            time.sleep(0.1)

    def asks_for_attention(self, kind):
        with Lan({10: "wayhost", 20: "fronthost"}) as lan:
            compositor = Compositor(lan, 10, self.desktop, kind)
            behind = ChatCopy(lan, self.desktop, 10, env=compositor.client_env(self.desktop, debug=True))
            self.desktop.wait_accessible(behind.pid, "Messages", timeout=60)
            self.wait_until(lambda: "active" in self.states(behind), "the first window was never active")
            # Another program's window comes in front, and takes the focus.
            front = ChatCopy(lan, self.desktop, 20, env=compositor.client_env(self.desktop))
            self.desktop.wait_accessible(front.pid, "Messages", timeout=60)
            self.wait_until(lambda: "active" in self.states(front) and "active" not in self.states(behind),
                            "the second window never came in front")
            self.assertEqual(ACTIVATE.findall(behind.stderr()), [], "nothing asked before a line came")

            for n, line in enumerate(["look", "here", "again"], 1):
                front.set_input(line)
                self.assertTrue(self.desktop.press(front.pid, "Send")["ok"])
                self.assertEqual(len(behind.wait_items(n)), n)
                if n == 1:
                    self.wait_until(lambda: ACTIVATE.search(behind.stderr()), "no activate request came")
            requests = behind.stderr()
            self.assertEqual(len(ACTIVATE.findall(requests)), 1, "once until the window is next active")
            self.assertIsNone(TOKEN_SERIAL.search(requests), "a token of no input event: no focus to give")
            time.sleep(1)
            self.assertNotIn("active", self.states(behind), "the focus stays where it was")
            self.assertIn("active", self.states(front))
            self.assertIsNone(behind.proc.poll())
            self.assertIsNone(front.proc.poll())

    def test_under_mutter(self):
        self.asks_for_attention("mutter")

    def test_under_kwin(self):
        self.asks_for_attention("kwin")


if __name__ == "__main__":
    unittest.main()
