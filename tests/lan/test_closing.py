#!/usr/bin/python3
"""Closing the window (Alt+F4 through openbox) while a line is still going out on a sparse
LAN: the window goes at once, every host that is up still gets the line, and the process
ends once it is handed over, or after a bounded wait that it reports; either build
(both_builds.py)."""

import time
import unittest

from both_builds import BothBuilds
from traffic import Recorder
from window_manager import Openbox

PEERS = [1, 100, 254]
BIG = "b" * 60000  # too big for the socket to hold a sweep while absent hosts go unresolved


class ClosingDuringASweep(BothBuilds):
    def start(self, chat, wm):
        copy = chat.start(10)
        wm.activate(copy.window)
        return copy

    def send_then_close(self, copy):
        copy.set_input(BIG)
        copy.press_enter()
        self.assertEqual(copy.wait_input(""), "")
        copy.key("alt+F4")
        deadline = time.monotonic() + 5
        while copy.windows() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(copy.windows(), [], "the window went at once")
        self.assertIsNone(copy.poll(), "still handing the line over")

    def test_every_host_that_is_up_gets_the_line_and_a_second_copy_meanwhile_is_refused(self):
        with Openbox(self.desktop) as wm, self.chat({10: "hosta", **{n: f"peer{n}" for n in PEERS}}) as chat:
            recorders = {n: chat.lan.recorder(n) for n in PEERS}
            copy = self.start(chat, wm)
            self.send_then_close(copy)

            second = chat.launch(10)
            self.assertEqual(second.wait_message("UDP port 25 is already in use")[0], "subnetchat")
            self.assertIn("UDP port 25 is already in use", second.stderr())
            second.dismiss_message()
            self.assertEqual(second.wait_exit(), 1)

            self.assertEqual(copy.wait_exit(), 0, copy.stderr())
            self.assertEqual(copy.stderr(), "")
            for n, recorded in Recorder.stop_all(recorders).items():
                got = [d.payload for d in recorded]
                self.assertEqual(got, [f"hosta : {BIG}".encode()], f"peer .{n}")

    def test_a_sweep_that_cannot_end_in_time_is_given_up_and_reported(self):
        with Openbox(self.desktop) as wm, self.chat({10: "hosta", 1: "peer1"}) as chat:
            # Each absent host's address resolution now takes 3 x 20 s to fail.
            chat.lan.exec(10, ["sysctl", "-qw", "net.ipv4.neigh.eth0.retrans_time_ms=20000"], check=True)
            copy = self.start(chat, wm)
            closed = time.monotonic()
            self.send_then_close(copy)
            self.assertEqual(copy.wait_exit(), 1)
            waited = time.monotonic() - closed
            self.assertGreater(waited, 10, "it waited for the line")
            self.assertEqual(copy.stderr().splitlines(), [
                "subnetchat: The window was closed while 1 line was still being sent; after 15 seconds it "
                "ends anyway, and some hosts may not have got it."])


if __name__ == "__main__":
    unittest.main()
