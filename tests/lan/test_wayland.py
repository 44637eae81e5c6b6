#!/usr/bin/python3
"""The program under a Wayland compositor (weston's headless back-end, Qt's Wayland
platform, no X display) chatting with a copy on the X desktop, both read and driven
through AT-SPI."""

import os
import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from errors import LanError
from lan import Lan
from processes import tail, tool


class Weston:
    """weston with its headless back-end on a socket of its own in the desktop's runtime
    directory; started in a host of the LAN, so it ends with it."""

    def __init__(self, lan, n, desktop, timeout=30):
        self.socket = f"wayland-snc-{os.getpid()}-{n}"
        self.log = os.path.join(lan._tmp, f"weston-h{n}.log")
        env = {k: v for k, v in desktop.env().items() if k != "DISPLAY"}
        with open(self.log, "wb") as log:
            self.proc = lan.run(n, [tool("weston"), "--backend=headless-backend.so", "--use-pixman",
                                    f"--socket={self.socket}", "--idle-time=0", "--no-config"],
                                env=env, stdout=log, stderr=log)
        path = os.path.join(desktop.runtime_dir, self.socket)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if self.proc.poll() is not None or time.monotonic() >= deadline:
                raise LanError("weston did not start: " + tail(self.log))
            time.sleep(0.05)

    def client_env(self, desktop):
        """The environment of a Qt program on this compositor, with no X display."""
        return desktop.wayland_env(self.socket)


class WaylandBesideX(DesktopTestCase):
    def test_a_copy_on_wayland_shows_and_chats_with_a_copy_on_x(self):
        with Lan({10: "wayhost", 20: "xhost"}) as lan:
            weston = Weston(lan, 10, self.desktop)
            on_wayland = ChatCopy(lan, self.desktop, 10, env=weston.client_env(self.desktop))
            self.desktop.wait_accessible(on_wayland.pid, "Messages", timeout=60)
            on_x = ChatCopy(lan, self.desktop, 20).wait_shown()

            window = self.desktop.find(on_wayland.pid, "Form1")
            self.assertIn("showing", window["states"], window)
            self.assertEqual(self.desktop.windows("^Form1$", pid=on_wayland.pid), [], "not on the X display")

            on_wayland.set_input("from wayland")
            self.assertTrue(self.desktop.press(on_wayland.pid, "Send")["ok"])
            self.assertEqual(on_wayland.wait_input(""), "")
            on_x.say("from x")
            expected = ["wayhost : from wayland", "xhost : from x"]
            self.assertEqual(on_x.wait_items(2), expected)
            self.assertEqual(on_wayland.wait_items(2), expected)
            self.assertIsNone(on_wayland.proc.poll())
            with open(f"/proc/{on_wayland.pid}/maps") as maps:
                self.assertIn("libqwayland", maps.read(), "on Qt's Wayland platform")


if __name__ == "__main__":
    unittest.main()
