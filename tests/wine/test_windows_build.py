"""subnetchat.exe under Wine on a virtual LAN: start-up, the sweep on the wire, chat
with the Linux build, and what the receiver lists. Driven by real X input (xdotool),
read back by form_probe.exe. Run as root through CTest (SUBNETCHAT_* set there)."""

import os
import subprocess
import unittest

from winelan import WAIT, Lan

LAYOUT = {
    "Text1": ("Edit", [96, 192, 217, 33]),
    "Command1": ("Button", [144, 248, 113, 33]),
    "text2": ("ListBox", [72, 16, 265, 145]),
}


def items(state):
    return state["form"]["text2"]["items"]


def text1(state):
    return state["form"]["Text1"]["text"]


class StartupTest(unittest.TestCase):
    def test_window_layout_tab_order_focus_and_a_second_copy_that_fails(self):
        with Lan("10.77.210") as lan:
            amira = lan.wine_host(10, "amira")
            amira.start()
            form = amira.wait_form()["form"]
            self.assertEqual(form["caption"], "Form1")
            self.assertEqual(form["client"], [409, 306])
            for name, (class_name, rect) in LAYOUT.items():
                with self.subTest(control=name):
                    self.assertEqual(form[name]["class"], class_name)
                    self.assertEqual(form[name]["rect"], rect)
                    self.assertTrue(form[name]["visible"] and form[name]["tabstop"])
            self.assertEqual(form["Command1"]["text"], "Send")
            self.assertEqual(form["focus"], "Text1")
            self.assertEqual(form["tab_order"], ["Command1", "text2", "Text1", "Command1"])
            self.assertEqual(form["text2"]["items"], [])

            # Real Tab presses walk the same order.
            window = lan.desktop.window(amira.program.pid)
            lan.desktop.xdotool("windowfocus", "--sync", window)
            for expected in ["Command1", "text2", "Text1"]:
                lan.desktop.xdotool("key", "Tab")
                amira.until(lambda s: s["form"]["focus"] == expected, f"focus on {expected}")

            second = amira.start()
            boxes = amira.probe("wait-box", WAIT * 1000)["boxes"]
            self.assertEqual(len(boxes), 1, boxes)
            self.assertEqual(boxes[0]["title"], "subnetchat")
            self.assertIn("UDP port 25 is already in use", boxes[0]["text"])
            box = lan.desktop.window(second.pid, "subnetchat")
            lan.desktop.xdotool("windowfocus", "--sync", box)
            lan.desktop.xdotool("key", "Return")
            self.assertNotEqual(second.wait(WAIT), 0)
            self.assertIn("already in use", amira.said(second))
            # The first copy is untouched, and no second chat window ever showed.
            self.assertIsNone(amira.program.poll())
            self.assertEqual(amira.probe("state")["boxes"], [])


class SweepTest(unittest.TestCase):
    def test_one_line_goes_to_hosts_1_to_254_in_order(self):
        with Lan("10.77.211") as lan:
            amira = lan.wine_host(10, "amira")
            amira.absent_neighbours()
            capture = amira.capture()
            amira.start()
            amira.wait_form()
            amira.type_into_text1("hello from wine")

            # Its datagram to itself goes by loopback; the other 253 by the wire, in order.
            sent = capture.datagrams(253)
            self.assertEqual([d for d, _, _ in sent], [f"10.77.211.{n}" for n in range(1, 255) if n != 10])
            self.assertEqual({port for _, port, _ in sent}, {25})
            self.assertEqual({payload for _, _, payload in sent}, {b"amira : hello from wine"})
            # The box is empty, and the line came back to its own list, once.
            state = amira.until(lambda s: items(s), "own line listed")
            self.assertEqual(text1(state), "")
            self.assertEqual(items(state), ["amira : hello from wine"])


class CrossChatTest(unittest.TestCase):
    def test_the_windows_and_the_linux_build_talk_both_ways(self):
        linux_build = os.environ["SUBNETCHAT_LINUX_BUILD"]
        with Lan("10.77.212") as lan:
            amira = lan.wine_host(10, "amira")
            bashir = lan.host(20, "bashir")
            on_bashir = bashir.capture()
            linux = bashir.popen([linux_build], env={"DISPLAY": lan.desktop.display, "QT_QPA_PLATFORM": "xcb"},
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            amira.start()
            amira.wait_form()
            linux_window = lan.desktop.window(linux.pid)
            lan.desktop.place(linux_window, 1)

            amira.type_into_text1("salaam from windows")
            amira.until(lambda s: len(items(s)) == 1, "own line listed")
            # No window manager: the Qt window is at its place, its client area at the X window's origin.
            lan.desktop.click(96 + 217 // 2, 192 + 33 // 2, window=linux_window)
            lan.desktop.xdotool("windowfocus", "--sync", linux_window)
            lan.desktop.type("marhaba from linux")
            state = amira.until(lambda s: len(items(s)) == 2, "both lines listed on Windows")
            self.assertEqual(sorted(items(state)), ["amira : salaam from windows", "bashir : marhaba from linux"])

            # The Linux build sent the very bytes the Windows build sends: one datagram a host.
            sent = on_bashir.datagrams(253)
            self.assertEqual([d for d, _, _ in sent],
                             [f"10.77.212.{n}" for n in range(1, 255) if n != 20])
            self.assertEqual({p for _, _, p in sent}, {b"bashir : marhaba from linux"})
            self.assertIsNone(linux.poll(), "the Linux build is still running")


class ReceiverTest(unittest.TestCase):
    # What a peer sends, and the item the list shows for it, in order of arrival.
    CASES = [
        ("empty datagram", [b""], [""]),
        ("two in order", [b"bashir : first", b"bashir : second"], ["bashir : first", "bashir : second"]),
        ("UTF-8 Arabic", ["bashir : \u0645\u0631\u062d\u0628\u0627".encode("utf-8")],
         ["bashir : \u0645\u0631\u062d\u0628\u0627"]),
        ("Windows-1256 bytes", [b"bashir : \xe3\xd1\xcd\xc8\xc7"], ["bashir : \u0645\u0631\u062d\u0628\u0627"]),
    ]

    def test_each_datagram_becomes_the_new_last_item(self):
        with Lan("10.77.213") as lan:
            amira = lan.wine_host(10, "amira")
            bashir = lan.host(20, "bashir")
            amira.start()
            amira.wait_form()
            listed = 0
            for name, datagrams, expected in self.CASES:
                with self.subTest(case=name):
                    for datagram in datagrams:
                        bashir.send(datagram, amira.address)
                    state = amira.wait_items(listed + len(expected))
                    self.assertEqual(items(state)[listed:], expected)
                    listed = len(items(state))
            self.assertEqual(state["form"]["text2"]["selected"], -1, "nothing selected")
            self.assertEqual(state["form"]["text2"]["top"], 0, "not scrolled")


class SparseLanTest(unittest.TestCase):
    def test_peers_at_1_100_and_254_each_get_a_1400_byte_line_once(self):
        with Lan("10.77.214") as lan:
            first = lan.wine_host(1, "amira")
            middle = lan.wine_host(100, "bashir")
            last = lan.host(254, "carmen")
            recorder = last.recorder()
            for host in (first, middle):
                host.start()
                host.wait_form()
            pattern = "0123456789abcdefghijklmnopqrstuvwxyz"
            text = (pattern * 40)[:1400 - len("amira : ")]
            line = "amira : " + text
            self.assertEqual(len(line.encode()), 1400)
            first.type_into_text1(text)
            # A second line behind it: once it is in, the first can no longer be doubled.
            first.type_into_text1("end")
            for host in (first, middle):
                state = host.until(lambda s: "amira : end" in items(s), f"both lines on {host.name}")
                self.assertEqual(items(state), [line, "amira : end"], host.name)
            got = recorder.wait(2)
            self.assertEqual(got, [(first.address, line.encode()), (first.address, b"amira : end")])


if __name__ == "__main__":
    unittest.main()
