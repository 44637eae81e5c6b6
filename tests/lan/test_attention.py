#!/usr/bin/python3
"""A line that comes while the window is in the background asks for attention through
the window manager (openbox), and takes nothing from the window the user is in."""

import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from lan import Lan
from window_manager import Openbox


class AttentionInTheBackground(DesktopTestCase):
    def wait_active(self, copy, wanted, timeout=30):
        """Until the copy itself knows whether it is the active window, not only openbox:
        a line that comes in between is judged by what the copy knows."""
        deadline = time.monotonic() + timeout
        while True:
            active = "active" in self.desktop.find(copy.pid, "Form1")["states"]
            if active == wanted or time.monotonic() >= deadline:
                return active
            time.sleep(0.1)

    def test_a_peers_line_marks_the_window_until_it_is_activated_and_an_own_line_does_not(self):
        with Openbox(self.desktop) as wm, Lan({10: "hosta", 20: "hostb"}) as lan:
            a = ChatCopy(lan, self.desktop, 10).wait_shown()
            b = ChatCopy(lan, self.desktop, 20).wait_shown()
            wm.activate(b.window)
            self.assertEqual(wm.active_window(), b.window)
            stacking = wm.stacking()

            # Its own line, sent without the window being active, comes back unmarked.
            a.set_input("my own")
            self.assertTrue(self.desktop.press(a.pid, "Send")["ok"])
            self.assertEqual(a.wait_items(1), ["hosta : my own"])
            self.assertEqual(b.wait_items(1), ["hosta : my own"])
            time.sleep(0.5)  # the window manager has had its time to show a request
            self.assertFalse(wm.demands_attention(a.window), "its own line back")

            lan.send(20, lan.ip(10), b"hostb : are you there?")
            self.assertEqual(a.wait_items(2), ["hosta : my own", "hostb : are you there?"])
            self.assertTrue(wm.wait_attention(a.window), "a peer's line in the background")
            # Nothing taken from the window the user is in: focus, order and place stay.
            self.assertEqual(wm.active_window(), b.window)
            self.assertEqual(wm.stacking(), stacking)
            node = self.desktop.find(a.pid, "Messages")
            self.assertFalse(any("selected" in c["states"] for c in node["children"]), node)

            wm.activate(a.window)
            self.assertFalse(wm.wait_attention(a.window, wanted=False), "activated")
            self.assertTrue(self.wait_active(a, True), "the copy knows it is active")
            # While it is the active window, a line needs no mark.
            lan.send(20, lan.ip(10), b"hostb : here")
            self.assertEqual(len(a.wait_items(3)), 3)
            time.sleep(0.5)
            self.assertFalse(wm.demands_attention(a.window), "a line while active")
            # In the background again, the next line marks it again.
            wm.activate(b.window)
            self.assertFalse(self.wait_active(a, False), "the copy knows it is in the background")
            lan.send(20, lan.ip(10), b"hostb : again")
            self.assertEqual(len(a.wait_items(4)), 4)
            self.assertTrue(wm.wait_attention(a.window), "the next line in the background")
            self.assertEqual(wm.active_window(), b.window)


if __name__ == "__main__":
    unittest.main()
