#!/usr/bin/python3
"""The real program starting, and failing to start, on a virtual LAN."""

import time
import unittest

from chat_copy import PROGRAM, ChatCopy, DesktopTestCase
from form1_pixels import form1_pixels
from lan import Lan

NOBODY = 65534


class StartUp(DesktopTestCase):

    def port_holders(self, lan, n):
        out = lan.exec(n, ["ss", "-Hulnp", "sport = :25"], check=True).stdout.decode()
        return out

    def wait_focused(self, copy, name, timeout=30):
        deadline = time.monotonic() + timeout
        while "focused" not in self.desktop.find(copy.pid, name)["states"]:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.1)
        return True

    def refused(self, copy, saying):
        """The error window appears, says why, and closing it ends the copy with a failure."""
        box = self.desktop.wait_window("^subnetchat$", pid=copy.pid)
        self.assertIn(saying, copy.stderr())
        self.desktop.key(box, "Return")
        self.assertNotEqual(copy.wait_exit(), 0)
        self.assertEqual(self.desktop.windows("^Form1$", pid=copy.pid), [], "the chat window never appeared")

    def test_shows_the_empty_window_and_holds_the_port(self):
        with Lan({10: "hosta"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.assertEqual(copy.items(), [])
            self.assertEqual(copy.input_text(), "")
            # With no window manager here, the window is focused by hand; the input box has the focus in it.
            self.desktop.focus(copy.window)
            self.assertTrue(self.wait_focused(copy, "Message"))
            geometry = self.desktop.geometry(copy.window)
            self.assertEqual([geometry["WIDTH"], geometry["HEIGHT"]], form1_pixels()["client"][2:])
            holders = self.port_holders(lan, 10)
            self.assertIn("0.0.0.0:25", holders)
            self.assertIn(f"pid={copy.pid},", holders)
            copy.close()

    def test_a_second_copy_ends_because_the_port_is_taken_and_the_first_goes_on(self):
        with Lan({10: "hosta"}) as lan:
            first = ChatCopy(lan, self.desktop, 10).wait_shown()
            second = ChatCopy(lan, self.desktop, 10)
            self.refused(second, "UDP port 25 is already in use")
            self.assertIsNone(first.proc.poll())
            self.assertIn(f"pid={first.pid},", self.port_holders(lan, 10))
            first.say("still here")
            self.assertEqual(first.wait_items(1), ["hosta : still here"])
            first.close()

    def test_an_ordinary_user_is_told_how_to_allow_the_port(self):
        with Lan({10: "hosta"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10, uid=NOBODY)
            self.refused(copy, "sudo setcap cap_net_bind_service=+ep ")
            self.assertEqual(self.port_holders(lan, 10), "")

    def test_a_host_without_a_network_starts_and_sends_once_there_is_one(self):
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            recorder = lan.recorder(20)
            lan.link(10, False)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.assertIn(f"pid={copy.pid},", self.port_holders(lan, 10))
            copy.say("typed before the network")
            self.assertTrue(copy.wait_text("not connected to a network: check the cable or Wi-Fi"))
            self.assertEqual(copy.input_text(), "typed before the network", "the line stays in the box")
            self.desktop.press(copy.pid, "OK")
            lan.link(10, True)
            self.desktop.focus(copy.window)
            self.assertTrue(self.wait_focused(copy, "Message"))
            copy.press_enter()
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual([d.payload for d in recorder.wait_for(1)], [b"hosta : typed before the network"])
            self.assertEqual(copy.wait_items(1), ["hosta : typed before the network"])
            copy.close()


    def test_without_a_display_it_says_it_needs_a_graphical_desktop(self):
        cases = [
            ("neither variable", {}),
            ("both empty", {"DISPLAY": "", "WAYLAND_DISPLAY": ""}),
            ("the X platform chosen", {"QT_QPA_PLATFORM": "xcb"}),
            ("Wayland, then X", {"QT_QPA_PLATFORM": "wayland;xcb"}),
        ]
        with Lan({10: "hosta"}) as lan:
            for name, extra in cases:
                with self.subTest(name):
                    env = self.desktop.env()
                    for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                        env.pop(key, None)
                    env.update(extra)
                    done = lan.exec(10, [PROGRAM], env=env, timeout=30)
                    said = done.stderr.decode(errors="replace")
                    self.assertEqual(done.returncode, 1, said)
                    self.assertEqual(said.splitlines(), [
                        "subnetchat cannot start: it needs a graphical desktop, and neither DISPLAY (an X "
                        "display) nor WAYLAND_DISPLAY (a Wayland compositor) is set. Start it from a desktop "
                        "session, or set one of them to the display to use."])
                    self.assertEqual(self.port_holders(lan, 10), "")


if __name__ == "__main__":
    unittest.main()
