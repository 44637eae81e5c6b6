"""subnetchat.exe under Wine on a virtual LAN: start-up, the sweep on the wire, chat
with the Linux build, what the receiver lists and a line no peer could take. Driven by
real X input (xdotool), read back by form_probe.exe; the Linux build is driven and read
through AT-SPI. Run as root through CTest (SUBNETCHAT_* set there)."""

import os
import subprocess
import unittest

from winelan import WAIT, WineLan

from chat_copy import ChatCopy
from form1_pixels import form1_pixels

EVERY_HOST = range(1, 255)

CONTROLS = {"Text1": "Edit", "Command1": "Button", "text2": "ListBox"}


def items(state):
    return state["form"]["text2"]["items"]


def text1(state):
    return state["form"]["Text1"]["text"]


def sent_by(capture, lan, n):
    """(destination, port, payload) of every datagram host n sent, in order; its own
    address it reaches by loopback, which a capture on "any" lists once."""
    return [(p.dst, p.dport, p.payload) for p in capture.packets() if p.src == lan.ip(n)]


def sweeps(lan, lines):
    """What sending these lines one after another puts on the wire: each to .1-.254 in turn."""
    return [(lan.ip(n), 25, line.encode("utf-8")) for line in lines for n in EVERY_HOST]


class StartupTest(unittest.TestCase):
    def test_window_layout_tab_order_focus_and_a_second_copy_that_fails(self):
        with WineLan({10: "amira"}, 210) as net:
            amira = net.wine(10)
            amira.start()
            form = amira.wait_form()["form"]
            self.assertEqual(form["caption"], "Form1")
            pixels = form1_pixels()
            self.assertEqual(form["client"], pixels["client"][2:])
            for name, class_name in CONTROLS.items():
                with self.subTest(control=name):
                    self.assertEqual(form[name]["class"], class_name)
                    self.assertEqual(form[name]["rect"], pixels[name])
                    self.assertTrue(form[name]["visible"] and form[name]["tabstop"])
            self.assertEqual(form["Command1"]["text"], "Send")
            self.assertEqual(form["focus"], "Text1")
            self.assertEqual(form["tab_order"], ["Command1", "text2", "Text1", "Command1"])
            self.assertEqual(form["text2"]["items"], [])

            # Real Tab presses walk the same order.
            net.desktop.focus(amira.window)
            for expected in ["Command1", "text2", "Text1"]:
                net.desktop.key(amira.window, "Tab")
                amira.until_keys_reach(expected)

            second = amira.start()
            boxes = amira.probe("wait-box", WAIT * 1000)["boxes"]
            self.assertEqual(len(boxes), 1, boxes)
            self.assertEqual(boxes[0]["title"], "subnetchat")
            self.assertIn("UDP port 25 is already in use", boxes[0]["text"])
            box = net.desktop.wait_window("^subnetchat$", pid=second.pid, timeout=WAIT)
            net.desktop.key(box, "Return")
            self.assertNotEqual(second.wait(WAIT), 0)
            self.assertIn("already in use", amira.said(second))
            # The first copy is untouched, and no second chat window ever showed.
            self.assertIsNone(amira.program.poll())
            self.assertEqual(amira.probe("state")["boxes"], [])


class DpiTest(unittest.TestCase):
    DPI = 144  # 150 %: 9.6 twips to the pixel
    LIST_FONT_HEIGHT = -17  # 8.25 point at 144 dpi: 16.5 pixels, to the nearest

    def assertWithinAPixel(self, got, wanted, what):
        self.assertEqual(len(got), len(wanted), what)
        self.assertTrue(all(abs(g - w) <= 1 for g, w in zip(got, wanted)), f"{what}: {got}, not {wanted}")

    def test_at_150_percent_the_window_lays_itself_out_by_its_twips(self):
        with WineLan({10: "amira"}, 218) as net:
            amira = net.wine(10)
            rc, _, err = amira.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                    "/t", "REG_DWORD", "/d", str(self.DPI), "/f"])
            self.assertEqual(rc, 0, err)
            # Wine 8 reads the scale as each program starts; Wine 10 gives it to the monitor
            # as the desktop starts, so the desktop that reg started must end first.
            rc, _, err = amira.run(["wineserver", "-w"])
            self.assertEqual(rc, 0, err)
            amira.start()
            form = amira.wait_form()["form"]
            self.assertEqual([form["monitor_dpi"], form["system_dpi"]], [self.DPI, self.DPI], "the monitor's and the system's scale")
            pixels = form1_pixels(self.DPI)
            self.assertWithinAPixel(form["client"], pixels["client"][2:], "client area")
            for name in CONTROLS:
                with self.subTest(control=name):
                    self.assertWithinAPixel(form[name]["rect"], pixels[name], name)
            # The list's items are as high as its font: the one of 8.25 point at 144 dpi, not at 96.
            scaled, unscaled = (amira.probe("text-height", h)["text_height"] for h in (self.LIST_FONT_HEIGHT, -11))
            self.assertGreater(scaled, unscaled)
            self.assertEqual(form["text2"]["item_height"], scaled)

    def test_where_its_monitor_and_the_system_differ_the_window_takes_its_monitors_scale(self):
        with WineLan({10: "amira"}, 219) as net:
            amira = net.wine(10)
            # Wine 10 keeps the monitor at the scale its desktop started with, so a desktop
            # kept up while the system's scale changes leaves the two apart. The keeper ends
            # once Form1 shows, which then keeps the desktop itself.
            probe = os.path.join(net.build, "tests", "wine", "form_probe.exe")
            keeper = amira.lan.run(10, ["wine", probe, "wait-form", str(WAIT * 1000)], env=amira.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.assertIsNone(amira.probe("state")["form"])  # the desktop is up, at 96 dpi
                rc, _, err = amira.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                        "/t", "REG_DWORD", "/d", str(self.DPI), "/f"])
                self.assertEqual(rc, 0, err)
                amira.start()
                form = amira.wait_form()["form"]
                self.assertEqual(keeper.wait(WAIT), 0)
            finally:
                if keeper.poll() is None:
                    keeper.kill()
                    keeper.wait(WAIT)
            if form["monitor_dpi"] == form["system_dpi"]:
                self.skipTest(f"this Wine gives each window the system's scale, {form['monitor_dpi']} dpi")
            pixels = form1_pixels(form["monitor_dpi"])
            self.assertWithinAPixel(form["client"], pixels["client"][2:], "client area")
            for name in CONTROLS:
                with self.subTest(control=name):
                    self.assertWithinAPixel(form[name]["rect"], pixels[name], name)
            list_font = -((825 * form["monitor_dpi"] + 3600) // 7200)  # 8.25 point, to the nearest pixel
            self.assertEqual(form["text2"]["item_height"], amira.probe("text-height", list_font)["text_height"])


class SweepTest(unittest.TestCase):
    def test_one_line_goes_to_hosts_1_to_254_in_order(self):
        with WineLan({10: "amira"}, 211) as net:
            lan = net.lan
            # Absent hosts answer for themselves, so every datagram reaches the wire at once.
            lan.static_neighbours(10, EVERY_HOST)
            capture = lan.capture(10, iface="any")
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            amira.type_into_text1("hello from wine")

            line = "amira : hello from wine"
            capture.wait_for(254, timeout=WAIT, match=lambda p: p.src == lan.ip(10))
            capture.stop()
            self.assertEqual(sent_by(capture, lan, 10), sweeps(lan, [line]))
            # The box is empty, and the line came back to its own list, once.
            state = amira.until(lambda s: items(s), "own line listed")
            self.assertEqual(text1(state), "")
            self.assertEqual(items(state), [line])


class CrossChatTest(unittest.TestCase):
    # Who sends what, in turn; the Arabic line is UTF-8 on the wire, and both must list it.
    LINES = [
        ("windows", "salaam from windows"),
        ("linux", "marhaba from linux"),
        ("linux", "\u0645\u0631\u062d\u0628\u0627 \u064a\u0627 \u0623\u0645\u064a\u0631\u0629"),
        ("windows", "shukran, bashir"),
    ]

    def test_the_windows_and_the_linux_build_talk_both_ways_in_the_same_bytes(self):
        with WineLan({10: "amira", 20: "bashir", 30: "carmen"}, 212) as net:
            lan = net.lan
            for n in (10, 20):
                lan.static_neighbours(n, EVERY_HOST)
            captures = {n: lan.capture(n, iface="any") for n in (10, 20)}
            carmen = lan.recorder(30)
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            bashir = ChatCopy(lan, net.desktop, 20).wait_shown()
            net.place(bashir.window)

            listed = []
            for side, text in self.LINES:
                with self.subTest(side=side, text=text):
                    if side == "windows":
                        amira.type_into_text1(text)
                        listed.append(f"amira : {text}")
                        amira.until(lambda s: text1(s) == "", "Text1 emptied")
                    else:
                        # The Qt window never gets the keyboard: Wine keeps the X focus.
                        bashir.set_input(text)
                        self.assertTrue(net.desktop.press(bashir.pid, "Send")["ok"])
                        listed.append(f"bashir : {text}")
                        self.assertEqual(bashir.wait_input(""), "")
                    self.assertEqual(items(amira.wait_items(len(listed))), listed)
                    self.assertEqual(bashir.wait_items(len(listed), timeout=WAIT), listed)

            # The same bytes from either build: the line as UTF-8, to every host in turn.
            for n, name in ((10, "amira"), (20, "bashir")):
                own = [line for line in listed if line.startswith(name + " : ")]
                with self.subTest(sender=name):
                    captures[n].wait_for(254 * len(own), timeout=WAIT, match=lambda p, n=n: p.src == lan.ip(n))
                    captures[n].stop()
                    self.assertEqual(sent_by(captures[n], lan, n), sweeps(lan, own))
            got = carmen.stop()
            self.assertEqual([(d.src, d.payload) for d in got],
                             [(lan.ip(10 if line.startswith("amira") else 20), line.encode("utf-8"))
                              for line in listed])
            self.assertIsNone(bashir.proc.poll(), "the Linux build is still running")
            self.assertIsNone(amira.program.poll(), "the Windows build is still running")


class ReceiverTest(unittest.TestCase):
    # What a peer sends, and the item the list shows for it, in order of arrival.
    CASES = [
        ("empty datagram", [b""], [""]),
        ("two in order", [b"bashir : first", b"bashir : second"], ["bashir : first", "bashir : second"]),
        ("UTF-8 Arabic", ["bashir : \u0645\u0631\u062d\u0628\u0627".encode("utf-8")],
         ["bashir : \u0645\u0631\u062d\u0628\u0627"]),
        ("Windows-1256 bytes", [b"bashir : \xe3\xd1\xcd\xc8\xc7"], ["bashir : \u0645\u0631\u062d\u0628\u0627"]),
        # On its one row, each control character as its mark, and nothing after it hidden.
        ("control characters", [b"bashir : a\x00b\nc\r\nd\te\x1b\x7f\xe2\x80\xa8f"],
         ["bashir : a\u2400b\u240ac\u240d\u240ad\u2409e\u241b\u2421\u2424f"]),
    ]

    def test_each_datagram_becomes_the_new_last_item(self):
        with WineLan({10: "amira", 20: "bashir"}, 213) as net:
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            listed = 0
            for name, datagrams, expected in self.CASES:
                with self.subTest(case=name):
                    for datagram in datagrams:
                        net.lan.send(20, amira.address, datagram)
                    state = amira.wait_items(listed + len(expected))
                    self.assertEqual(items(state)[listed:], expected)
                    listed = len(items(state))
            self.assertEqual(state["form"]["text2"]["selected"], -1, "nothing selected")
            self.assertEqual(state["form"]["text2"]["top"], 0, "not scrolled")


def receive_buffer_errors(lan, n):
    """The kernel's count of datagrams dropped for a full receive buffer, in host n."""
    lines = [line.split() for line in lan.exec(n, ["cat", "/proc/net/snmp"]).stdout.decode().splitlines()
             if line.startswith("Udp:")]
    return int(dict(zip(lines[0], lines[1]))["RcvbufErrors"])


class BurstTest(unittest.TestCase):
    SENDERS = (20, 21, 22)
    LINES = 1500  # from each, at once

    def test_a_burst_from_three_hosts_is_listed_whole_and_in_order(self):
        with WineLan({10: "amira", 20: "bashir", 21: "carmen", 22: "dawit"}, 216) as net:
            lan = net.lan
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            # Paced a little, so that a small system receive buffer drops none.
            floods = [lan.flood(n, amira.address, self.LINES, wait=False, pace=0.0005,
                                payload=lambda i, name=lan.name(n): f"{name} : line {i} of the burst".encode())
                      for n in self.SENDERS]
            for flood in floods:
                self.assertEqual(flood.wait(WAIT)["sent"], self.LINES)
            total = self.LINES * len(self.SENDERS)
            state = amira.wait_items(total)
            listed = items(state)
            self.assertEqual(len(listed), total, f"dropped by the kernel: {receive_buffer_errors(lan, 10)}")
            for n in self.SENDERS:
                name = lan.name(n)
                with self.subTest(sender=name):
                    self.assertEqual([line for line in listed if line.startswith(name + " : ")],
                                     [f"{name} : line {i} of the burst" for i in range(self.LINES)])
            self.assertEqual(state["form"]["text2"]["selected"], -1, "nothing selected")
            self.assertEqual(state["form"]["text2"]["top"], 0, "not scrolled")

            # Typed after the burst, the line still goes out and is listed last, once.
            amira.type_into_text1("after the burst")
            state = amira.wait_items(total + 1)
            self.assertEqual(items(state)[total:], ["amira : after the burst"])
            self.assertEqual(text1(state), "")
            # And closed, it ends, as it should.
            amira.probe("close")
            self.assertEqual(amira.program.wait(WAIT), 0)


class SparseLanTest(unittest.TestCase):
    def test_peers_at_1_100_and_254_each_get_a_1400_byte_line_once(self):
        with WineLan({1: "amira", 100: "bashir", 254: "carmen"}, 214) as net:
            first = net.wine(1)
            middle = net.wine(100)
            recorder = net.lan.recorder(254)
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
            got = recorder.wait_for(2, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got],
                             [(first.address, line.encode()), (first.address, b"amira : end")])


class SendProblemTest(unittest.TestCase):
    def test_a_line_only_this_host_itself_could_take_stays_and_the_user_is_told(self):
        with WineLan({10: "amira"}, 215) as net:
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            # Its own address it still reaches; no other host.
            net.lan.link(10, False)
            amira.type_into_text1("stay")
            boxes = amira.probe("wait-box", WAIT * 1000)["boxes"]
            self.assertEqual(len(boxes), 1, boxes)
            self.assertEqual(boxes[0]["title"], "Form1")
            self.assertIn("was not sent", boxes[0]["text"])
            self.assertEqual(text1(amira.probe("state")), "stay")
            box = [w for w in net.desktop.windows("^Form1$", pid=amira.program.pid) if w != amira.window]
            self.assertEqual(len(box), 1, "one message box")
            net.desktop.key(box[0], "Return")
            state = amira.until(lambda s: not s["boxes"], "message box gone")
            self.assertEqual(text1(state), "stay")


class HostNameTest(unittest.TestCase):
    # The longest host names Linux allows: 64 bytes. Wine widens a non-ASCII name byte by
    # byte, so the Windows build gets an ASCII one, the Linux build beside it an Arabic one.
    WINDOWS_NAME = "windows-host-" + "w" * (64 - len("windows-host-"))
    LINUX_NAME = "\u0645" * 32

    def test_each_line_carries_the_whole_host_name(self):
        self.assertEqual([len(n.encode()) for n in (self.WINDOWS_NAME, self.LINUX_NAME)], [64, 64])
        with WineLan({10: self.WINDOWS_NAME, 20: self.LINUX_NAME, 30: "carmen"}, 230) as net:
            recorder = net.lan.recorder(30)
            windows = net.wine(10)
            windows.start()
            windows.wait_form()
            linux = ChatCopy(net.lan, net.desktop, 20).wait_shown()
            net.place(linux.window)
            windows.type_into_text1("from windows")
            windows.until(lambda s: text1(s) == "", "Text1 emptied")
            # The Qt window never gets the keyboard: Wine keeps the X focus.
            linux.set_input("from linux")
            self.assertTrue(net.desktop.press(linux.pid, "Send")["ok"])
            got = recorder.wait_for(2, timeout=WAIT)
            self.assertEqual([d.payload for d in got],
                             [f"{self.WINDOWS_NAME} : from windows".encode(),
                              f"{self.LINUX_NAME} : from linux".encode()])


class SendKeysTest(unittest.TestCase):
    # Real key presses on the focused Send button, each a line of its own.
    KEYS = ["Return", "KP_Enter", "space"]

    def test_enter_keypad_enter_and_space_on_the_focused_send_button_press_it(self):
        with WineLan({10: "amira"}, 231) as net:
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            listed = []
            for key in self.KEYS:
                with self.subTest(key=key):
                    amira.type_into_text1(f"by {key}", enter=False)
                    net.desktop.key(amira.window, "Tab")
                    amira.until_keys_reach("Command1")
                    net.desktop.key(amira.window, key)
                    listed.append(f"amira : by {key}")
                    state = amira.until(lambda s: items(s) == listed, f"the line sent by {key}")
                    self.assertEqual(text1(state), "")
                    self.assertEqual(state["form"]["focus"], "Text1")


if __name__ == "__main__":
    unittest.main()
