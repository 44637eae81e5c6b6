#!/usr/bin/python3
"""Closing the window (Alt+F4 through openbox) while a line is still going out on a sparse
LAN: the window goes at once, every host that is up still gets the line, and the process
ends once it is handed over, or after a bounded wait that it reports."""

import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from lan import Lan
from window_manager import Openbox

PEERS = [1, 100, 254]
BIG = "b" * 60000  # too big for the socket to hold a sweep while absent hosts go unresolved


class ClosingDuringASweep(DesktopTestCase):
    def start(self, lan, wm):
        copy = ChatCopy(lan, self.desktop, 10).wait_shown()
        wm.activate(copy.window)
        return copy

    def send_then_close(self, copy):
        copy.set_input(BIG)
        copy.press_enter()
        self.assertEqual(copy.wait_input(""), "")
        self.desktop.key(copy.window, "alt+F4")
        deadline = time.monotonic() + 5
        while self.desktop.windows("^Form1$", pid=copy.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.desktop.windows("^Form1$", pid=copy.pid), [], "the window went at once")
        self.assertIsNone(copy.proc.poll(), "still handing the line over")

    def test_every_host_that_is_up_gets_the_line_and_a_second_copy_meanwhile_is_refused(self):
        with Openbox(self.desktop) as wm, Lan({10: "hosta", **{n: f"peer{n}" for n in PEERS}}) as lan:
            recorders = {n: lan.recorder(n) for n in PEERS}
            copy = self.start(lan, wm)
            self.send_then_close(copy)

            second = ChatCopy(lan, self.desktop, 10)
            box = self.desktop.wait_window("^subnetchat$", pid=second.pid)
            self.assertIn("UDP port 25 is already in use", second.stderr())
            self.desktop.key(box, "Return")
            self.assertEqual(second.wait_exit(), 1)

            self.assertEqual(copy.wait_exit(timeout=60), 0, copy.stderr())
            self.assertEqual(copy.stderr(), "")
            for n, recorder in recorders.items():
                got = [d.payload for d in recorder.stop()]
                self.assertEqual(got, [f"hosta : {BIG}".encode()], f"peer .{n}")

    def test_a_sweep_that_cannot_end_in_time_is_given_up_and_reported(self):
        with Openbox(self.desktop) as wm, Lan({10: "hosta", 1: "peer1"}) as lan:
            # Each absent host's address resolution now takes 3 x 20 s to fail.
            lan.exec(10, ["sysctl", "-qw", "net.ipv4.neigh.eth0.retrans_time_ms=20000"], check=True)
            copy = self.start(lan, wm)
            closed = time.monotonic()
            self.send_then_close(copy)
            self.assertEqual(copy.wait_exit(timeout=60), 1)
            waited = time.monotonic() - closed
            self.assertGreater(waited, 10, "it waited for the line")
            self.assertEqual(copy.stderr().splitlines(), [
                "subnetchat: The window was closed while 1 line was still being sent; after 15 seconds it "
                "ends anyway, and some hosts may not have got it."])


if __name__ == "__main__":
    unittest.main()
