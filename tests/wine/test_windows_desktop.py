"""subnetchat.exe under Wine as a desktop program: how it asks for attention in the
background, and what a paste puts into Text1. Driven by real X input and the X
clipboard, read back by form_probe.exe. Run as root through CTest (SUBNETCHAT_* set there)."""

import time
import unittest

from winelan import WAIT, WineLan

from window_manager import Openbox, RootMessages


def items(state):
    return state["form"]["text2"]["items"]


def text1(state):
    return state["form"]["Text1"]["text"]


def attention_requests(window):
    """Matches the root window requests that add (1) or remove (0) the attention state."""
    def match(message, add):
        target, kind, data = message
        return (target == window and kind == "_NET_WM_STATE" and data[0] == add
                and "_NET_WM_STATE_DEMANDS_ATTENTION" in data[1:3])
    return (lambda m: match(m, 1)), (lambda m: match(m, 0))


class AttentionTest(unittest.TestCase):
    def test_a_peers_line_in_the_background_flashes_the_window_until_it_is_activated(self):
        with WineLan({10: "amira", 20: "bashir"}, 226) as net:
            desktop = net.desktop
            with Openbox(desktop) as wm:
                amira = net.wine(10)
                amira.start()
                amira.wait_form()
                desktop._spawn(["xmessage", "-title", "another program", "elsewhere"], "xmessage",
                               env=desktop._base_env())
                elsewhere = desktop.wait_window("^another program$", timeout=WAIT)
                watch = RootMessages(desktop)
                try:
                    flashed, stopped = attention_requests(amira.window)
                    wm.activate(elsewhere)
                    stacking = wm.stacking()

                    net.lan.send(20, amira.address, b"bashir : are you there?")
                    self.assertEqual(items(amira.wait_items(1)), ["bashir : are you there?"])
                    self.assertTrue(watch.wait_for(flashed), watch.seen())
                    self.assertEqual(wm.active_window(), elsewhere)
                    self.assertEqual(wm.stacking(), stacking)
                    state = amira.probe("state")["form"]["text2"]
                    self.assertEqual((state["selected"], state["top"]), (-1, 0))

                    wm.activate(amira.window)
                    self.assertTrue(watch.wait_for(stopped), watch.seen())
                    # While it is the active window, a line flashes nothing.
                    before = len(watch.wait_for(flashed))
                    net.lan.send(20, amira.address, b"bashir : here")
                    amira.wait_items(2)
                    time.sleep(0.5)
                    self.assertEqual(len(watch.wait_for(flashed, timeout=0)), before)
                finally:
                    watch.close()



if __name__ == "__main__":
    unittest.main()
