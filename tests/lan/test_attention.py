#!/usr/bin/python3
"""A line that comes while the window is in the background asks for attention through
the window manager (openbox), and takes nothing from the window the user is in; either
build (both_builds.py)."""

import time
import unittest

from both_builds import BothBuilds
from window_manager import Openbox


class AttentionInTheBackground(BothBuilds):
    def test_a_peers_line_marks_the_window_until_it_is_activated_and_an_own_line_does_not(self):
        with Openbox(self.desktop) as wm, self.chat({10: "hosta", 20: "hostb"}) as chat:
            lan = chat.lan
            a = chat.start(10)
            b = chat.start(20)
            wm.activate(b.window)
            self.assertEqual(wm.active_window(), b.window)
            # A line is judged by what the copy knows, not only openbox: wait until it does.
            self.assertFalse(a.wait_active(False), "the copy knows it is in the background")
            stacking = wm.stacking()

            # Its own line, sent without the window being active, comes back unmarked.
            a.set_input("my own")
            a.press_send()
            self.assertEqual(a.wait_items(1), ["hosta : my own"])
            self.assertEqual(b.wait_items(1), ["hosta : my own"])
            time.sleep(0.5)  # the window manager has had its time to show a request
            self.assertFalse(wm.demands_attention(a.window), "its own line back")

            lan.send(20, lan.ip(10), b"hostb : are you there?")
            self.assertEqual(a.wait_items(2), ["hosta : my own", "hostb : are you there?"])
            self.assertTrue(wm.wait_attention(a.window), f"a peer's line in the background; asked: {wm.requests.seen()}")
            # Nothing taken from the window the user is in: focus, order and place stay.
            self.assertEqual(wm.active_window(), b.window)
            self.assertEqual(wm.stacking(), stacking)
            self.assertEqual(a.list_view(), (-1, 0), "nothing selected, not scrolled")

            wm.activate(a.window)
            self.assertFalse(wm.wait_attention(a.window, wanted=False), "activated")
            self.assertTrue(a.wait_active(True), "the copy knows it is active")
            # While it is the active window, a line needs no mark.
            lan.send(20, lan.ip(10), b"hostb : here")
            self.assertEqual(len(a.wait_items(3)), 3)
            time.sleep(0.5)
            self.assertFalse(wm.demands_attention(a.window), "a line while active")
            # In the background again, the next line marks it again.
            wm.activate(b.window)
            self.assertFalse(a.wait_active(False), "the copy knows it is in the background")
            lan.send(20, lan.ip(10), b"hostb : again")
            self.assertEqual(len(a.wait_items(4)), 4)
            self.assertTrue(wm.wait_attention(a.window), "the next line in the background")
            self.assertEqual(wm.active_window(), b.window)


if __name__ == "__main__":
    unittest.main()
