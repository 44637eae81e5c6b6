#!/usr/bin/python3
"""The real program starting, and failing to start, on a virtual LAN: either build
(both_builds.py), then what only the Linux build has."""

import unittest

from both_builds import BothBuilds
from chat_copy import PROGRAM, ChatCopy, DesktopTestCase
from layout_pixels import layout_pixels
from lan import Lan

NOBODY = 65534


def port_holders(lan, n):
    return lan.exec(n, ["ss", "-Hulnp", "sport = :25"], check=True).stdout.decode()


class StartUp(BothBuilds):
    def refused(self, copy, saying):
        """The error window appears and says why, and so does stderr; closing it ends
        the copy with a failure, and no chat window ever showed."""
        self.assertEqual(copy.wait_message(saying)[0], "subnetchat")
        self.assertIn(saying, copy.stderr())
        copy.dismiss_message()
        self.assertEqual(copy.wait_exit(), 1)
        self.assertEqual(copy.windows(), [], "the chat window never appeared")

    def test_shows_the_empty_window_with_the_focus_in_the_input_box_and_holds_the_port(self):
        with self.chat({10: "hosta"}) as chat:
            copy = chat.start(10)
            self.assertEqual(copy.items(), [])
            self.assertEqual(copy.input_text(), "")
            self.assertEqual(list(copy.client_size()), layout_pixels()["client"][2:])
            # With no window manager here, the window is focused by hand; the input box has the focus in it.
            copy.focus_window()
            self.assertEqual(copy.wait_focus("input"), "input")
            # Real Tab presses walk Send, the list and the input box, and come round.
            for control in ["send", "list", "input"]:
                copy.key("Tab")
                self.assertEqual(copy.wait_focus(control), control)
            holders = port_holders(chat.lan, 10)
            self.assertIn("0.0.0.0:25", holders)
            self.assertIn(copy.socket_holder(), holders)

    def test_a_second_copy_ends_because_the_port_is_taken_and_the_first_goes_on(self):
        with self.chat({10: "hosta"}) as chat:
            first = chat.start(10)
            second = chat.launch(10)
            self.refused(second, "UDP port 25 is already in use")
            self.assertIsNone(first.poll())
            self.assertEqual(first.messages(), [], "nothing shown by the first")
            self.assertIn(first.socket_holder(), port_holders(chat.lan, 10))
            first.say("still here")
            self.assertEqual(first.wait_items(1), ["hosta : still here"])

    def test_a_host_without_a_network_starts_and_sends_once_there_is_one(self):
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            lan = chat.lan
            recorder = lan.recorder(20)
            lan.link(10, False)
            copy = chat.start(10)
            self.assertIn(copy.socket_holder(), port_holders(lan, 10))
            copy.say("typed before the network")
            copy.wait_message("not connected to a network: check the cable or Wi-Fi")
            self.assertEqual(copy.input_text(), "typed before the network", "the line stays in the box")
            copy.dismiss_message()
            lan.link(10, True)
            copy.focus_window()
            self.assertEqual(copy.wait_focus("input"), "input")
            copy.press_enter()
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual([d.payload for d in recorder.wait_for(1)], [b"hosta : typed before the network"])
            self.assertEqual(copy.wait_items(1), ["hosta : typed before the network"])


class StartUpOnLinux(DesktopTestCase):
    def refused(self, copy, saying):
        """As StartUp.refused, read from X and stderr: a copy run as another user is not
        on the accessibility bus."""
        box = self.desktop.wait_window("^subnetchat$", pid=copy.pid)
        self.assertIn(saying, copy.stderr())
        self.desktop.key(box, "Return")
        self.assertEqual(copy.wait_exit(), 1)
        self.assertEqual(self.desktop.windows("^Form1$", pid=copy.pid), [], "the chat window never appeared")

    def test_an_ordinary_user_is_told_how_to_allow_the_port(self):
        with Lan({10: "hosta"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10, uid=NOBODY)
            self.refused(copy, "sudo setcap cap_net_bind_service=+ep ")
            self.assertEqual(port_holders(lan, 10), "")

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
                    self.assertEqual(port_holders(lan, 10), "")


if __name__ == "__main__":
    unittest.main()
