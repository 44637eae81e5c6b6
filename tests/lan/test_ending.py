#!/usr/bin/python3
"""The program ended from outside while a line is still going out on a sparse LAN: a
signal (a logout, Ctrl-C, the terminal's end) ends it as closing its window does, and the
end of its display, X11 or Wayland, still leaves every host that is up with the line. The
Linux build alone: Windows ends a program through its window (tests/wine)."""

import os
import signal
import time
import unittest

from chat_copy import DesktopTestCase, LinuxLan
from desktop import Desktop
from test_wayland import Weston
from traffic import Recorder

PEERS = [1, 100, 254]
HOSTS = {10: "hosta", **{n: f"peer{n}" for n in PEERS}}
BIG = 60000  # too big for the socket to hold a sweep while absent hosts go unresolved
# Each absent host's address resolution fails after 3 x 0.5 s: a sweep of about three seconds.
RESOLUTION_MS = 500
GRACE = 5  # seconds a logout leaves between SIGTERM and SIGKILL


def sparse_lan(desktop):
    chat = LinuxLan(desktop, HOSTS)
    chat.lan.exec(10, ["sysctl", "-qw", f"net.ipv4.neigh.eth0.retrans_time_ms={RESOLUTION_MS}"], check=True)
    return chat


def start_sweep(copy, letter):
    """Sends a line too big for the socket to hold its sweep; returns it as it goes out."""
    copy.set_input(letter * BIG)
    copy.press_enter()
    if copy.wait_input("") != "":
        raise AssertionError("the line did not leave the box")
    return shown(f"{copy.name} : {letter * BIG}".encode())


def shown(payload):
    """A long line as a failure can show it."""
    return f"{payload[:9].decode(errors='replace')}... ({len(payload)} bytes)"


def lines_got(recorders):
    return {n: [shown(d.payload) for d in recorded] for n, recorded in Recorder.stop_all(recorders).items()}


class SignalsDuringASweep(DesktopTestCase):
    def test_each_signal_ends_it_as_closing_the_window_does_and_a_second_changes_nothing(self):
        with sparse_lan(self.desktop) as chat:
            recorders = {n: chat.lan.recorder(n) for n in PEERS}
            sent = []
            for letter, ending in zip("tih", (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
                with self.subTest(signal=ending.name):
                    copy = chat.start(10)
                    copy.focus_window()
                    sent.append(start_sweep(copy, letter))
                    os.kill(copy.pid, ending)
                    deadline = time.monotonic() + 5
                    while copy.windows() and time.monotonic() < deadline:
                        time.sleep(0.05)
                    self.assertEqual(copy.windows(), [], "the window went at once")
                    self.assertIsNone(copy.poll(), "still handing the line over")
                    os.kill(copy.pid, ending)
                    self.assertEqual(copy.wait_exit(), 0, copy.stderr())
                    self.assertEqual(copy.stderr(), "")
            for n, got in lines_got(recorders).items():
                self.assertEqual(got, sent, f"peer .{n}")

    def test_a_logouts_sigterm_then_sigkill_leaves_every_host_with_the_line(self):
        with sparse_lan(self.desktop) as chat:
            recorders = {n: chat.lan.recorder(n) for n in PEERS}
            copy = chat.start(10)
            copy.focus_window()
            line = start_sweep(copy, "l")
            os.kill(copy.pid, signal.SIGTERM)
            ended = copy.until(copy.poll, lambda status: status is not None, timeout=GRACE)
            if ended is None:
                os.kill(copy.pid, signal.SIGKILL)
            for n, got in lines_got(recorders).items():
                self.assertEqual(got, [line], f"peer .{n}, the copy ended with {copy.wait_exit()}")


class DisplayLostDuringASweep(unittest.TestCase):
    """Qt ends the program when its display goes (status 1, with its message); the line
    waiting goes out first."""

    def assert_every_host_got(self, recorders, line):
        for n, got in lines_got(recorders).items():
            self.assertEqual(got, [line], f"peer .{n}")

    def test_the_x_servers_end(self):
        with Desktop() as desktop, sparse_lan(desktop) as chat:
            recorders = {n: chat.lan.recorder(n) for n in PEERS}
            # Qt's exit(1) leaves the window's objects as they are, and fontconfig's then
            # count as leaks to a sanitizer build's leak checker.
            env = desktop.env()
            if "ASAN_OPTIONS" in env:
                env["ASAN_OPTIONS"] += ":detect_leaks=0"
            copy = chat.start(10, env=env)
            copy.focus_window()
            line = start_sweep(copy, "x")
            desktop.end_x_server()
            self.assertEqual(copy.wait_exit(), 1, copy.stderr())
            self.assertIn("The X11 connection broke", copy.stderr())
            self.assert_every_host_got(recorders, line)

    def test_the_wayland_compositors_end(self):
        with Desktop() as desktop, sparse_lan(desktop) as chat:
            recorders = {n: chat.lan.recorder(n) for n in PEERS}
            weston = Weston(chat.lan, 10, desktop)
            copy = chat.launch(10, env=weston.client_env(desktop))
            desktop.wait_accessible(copy.pid, "Messages", timeout=60)
            copy.set_input("w" * BIG)
            self.assertTrue(desktop.press(copy.pid, "Send")["ok"])
            self.assertEqual(copy.wait_input(""), "")
            weston.proc.kill()
            # Qt's own status: _exit(1) in Qt 6.4, _exit(-1) in Qt 6.8.
            self.assertIn(copy.wait_exit(), (1, 255), copy.stderr())
            self.assertIn("The Wayland connection broke", copy.stderr())
            self.assert_every_host_got(recorders, shown(f"hosta : {'w' * BIG}".encode()))


if __name__ == "__main__":
    unittest.main()
