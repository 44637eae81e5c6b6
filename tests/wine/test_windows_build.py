"""subnetchat.exe under Wine on a virtual LAN, what only the Windows build has: its
window's layout in pixels and at 150 %, chat with the Linux build, and host names as
Windows gives them. Driven by real X input (xdotool), read back by form_probe.exe; the
Linux build is driven and read through AT-SPI. The cases both builds share are in
tests/lan (both_builds.py). Run as root through CTest (SUBNETCHAT_* set there)."""

import subprocess
import unittest

from winelan import WAIT, WineLan

from both_builds import DesktopCase
from chat_copy import ChatCopy
from layout_pixels import layout_pixels

EVERY_HOST = range(1, 255)

CONTROLS = {"inputBox": "Edit", "sendButton": "Button", "messageList": "ListBox"}


def sent_by(capture, lan, n):
    """(destination, port, payload) of every datagram host n sent, in order; its own
    address it reaches by loopback, which a capture on "any" lists once."""
    return [(p.dst, p.dport, p.payload) for p in capture.packets() if p.src == lan.ip(n)]


def sweeps(lan, lines):
    """What sending these lines one after another puts on the wire: each to .1-.254 in turn."""
    return [(lan.ip(n), 25, line.encode("utf-8")) for line in lines for n in EVERY_HOST]


class WindowsCase(DesktopCase):
    LAN = WineLan


class LayoutTest(WindowsCase):
    def test_window_layout_tab_order_and_focus(self):
        with self.chat({10: "amira"}) as net:
            form = net.start(10).form(items=True)
            self.assertEqual(form["caption"], "Form1")
            pixels = layout_pixels()
            self.assertEqual(form["client"], pixels["client"][2:])
            for name, class_name in CONTROLS.items():
                with self.subTest(control=name):
                    self.assertEqual(form[name]["class"], class_name)
                    self.assertEqual(form[name]["rect"], pixels[name])
                    self.assertTrue(form[name]["visible"] and form[name]["tabstop"])
            self.assertEqual(form["sendButton"]["text"], "Send")
            self.assertEqual(form["focus"], "inputBox")
            self.assertEqual(form["tab_order"], ["sendButton", "messageList", "inputBox", "sendButton"])
            self.assertEqual(form["messageList"]["items"], [])


class DpiTest(WindowsCase):
    DPI = 144  # 150 %: 9.6 twips to the pixel
    LIST_FONT_HEIGHT = -17  # 8.25 point at 144 dpi: 16.5 pixels, to the nearest

    def assertWithinAPixel(self, got, wanted, what):
        self.assertEqual(len(got), len(wanted), what)
        self.assertTrue(all(abs(g - w) <= 1 for g, w in zip(got, wanted)), f"{what}: {got}, not {wanted}")

    def test_at_150_percent_the_window_lays_itself_out_by_its_twips(self):
        with self.chat({10: "amira"}) as net:
            rc, _, err = net.run(10, ["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                      "/t", "REG_DWORD", "/d", str(self.DPI), "/f"])
            self.assertEqual(rc, 0, err)
            # Wine 8 reads the scale as each program starts; Wine 10 keeps the monitor's for
            # as long as the desktop is up, so the desktop that reg started must end first.
            rc, _, err = net.settle(10)
            self.assertEqual(rc, 0, err)
            amira = net.start(10)
            form = amira.form()
            self.assertEqual([form["monitor_dpi"], form["system_dpi"]], [self.DPI, self.DPI], "the monitor's and the system's scale")
            pixels = layout_pixels(self.DPI)
            self.assertWithinAPixel(form["client"], pixels["client"][2:], "client area")
            for name in CONTROLS:
                with self.subTest(control=name):
                    self.assertWithinAPixel(form[name]["rect"], pixels[name], name)
            # The list's items are as high as its font: the one of 8.25 point at 144 dpi, not at 96.
            scaled, unscaled = (amira.probe("text-height", h)["text_height"] for h in (self.LIST_FONT_HEIGHT, -11))
            self.assertGreater(scaled, unscaled)
            self.assertEqual(form["messageList"]["item_height"], scaled)

    def test_where_its_monitor_and_the_system_differ_the_window_takes_its_monitors_scale(self):
        with self.chat({10: "amira"}) as net:
            # Wine 10 keeps the scale a monitor had when a window first needed it for as long
            # as the desktop is up: a window kept open while the system's scale changes
            # leaves the two apart.
            keeper = net.lan.run(10, ["wine", "notepad"], env=net.env(10),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                net.desktop.wait_window("Notepad", timeout=WAIT)  # at 96 dpi
                rc, _, err = net.run(10, ["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                          "/t", "REG_DWORD", "/d", str(self.DPI), "/f"])
                self.assertEqual(rc, 0, err)
                amira = net.start(10)
                form = amira.form()
            finally:
                keeper.terminate()
                keeper.wait(WAIT)
            if form["monitor_dpi"] == form["system_dpi"]:
                self.skipTest(f"this Wine gives each window the system's scale, {form['monitor_dpi']} dpi")
            pixels = layout_pixels(form["monitor_dpi"])
            self.assertWithinAPixel(form["client"], pixels["client"][2:], "client area")
            for name in CONTROLS:
                with self.subTest(control=name):
                    self.assertWithinAPixel(form[name]["rect"], pixels[name], name)
            list_font = -((825 * form["monitor_dpi"] + 3600) // 7200)  # 8.25 point, to the nearest pixel
            self.assertEqual(form["messageList"]["item_height"], amira.probe("text-height", list_font)["text_height"])


class CrossChatTest(WindowsCase):
    # Who sends what, in turn; the Arabic line is UTF-8 on the wire, and both must list it.
    LINES = [
        ("windows", "salaam from windows"),
        ("linux", "marhaba from linux"),
        ("linux", "\u0645\u0631\u062d\u0628\u0627 \u064a\u0627 \u0623\u0645\u064a\u0631\u0629"),
        ("windows", "shukran, bashir"),
    ]

    def test_the_windows_and_the_linux_build_talk_both_ways_in_the_same_bytes(self):
        with self.chat({10: "amira", 20: "bashir", 30: "carmen"}) as net:
            lan = net.lan
            for n in (10, 20):
                lan.static_neighbours(n, EVERY_HOST)
            captures = {n: lan.capture(n, iface="any") for n in (10, 20)}
            carmen = lan.recorder(30)
            amira = net.start(10)
            bashir = ChatCopy(lan, net.desktop, 20).wait_shown()
            net.place(bashir.window)

            listed = []
            for side, text in self.LINES:
                with self.subTest(side=side, text=text):
                    if side == "windows":
                        amira.say(text)
                        listed.append(f"amira : {text}")
                        self.assertEqual(amira.wait_input(""), "")
                    else:
                        # The Qt window never gets the keyboard: Wine keeps the X focus.
                        bashir.set_input(text)
                        bashir.press_send()
                        listed.append(f"bashir : {text}")
                        self.assertEqual(bashir.wait_input(""), "")
                    self.assertEqual(amira.wait_items(len(listed)), listed)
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
            self.assertIsNone(amira.poll(), "the Windows build is still running")


class HostNameTest(WindowsCase):
    # The longest host names Linux allows: 64 bytes. Wine widens a non-ASCII name byte by
    # byte, so the Windows build gets an ASCII one, the Linux build beside it an Arabic one.
    WINDOWS_NAME = "windows-host-" + "w" * (64 - len("windows-host-"))
    LINUX_NAME = "\u0645" * 32

    def test_each_line_carries_the_whole_host_name(self):
        self.assertEqual([len(n.encode()) for n in (self.WINDOWS_NAME, self.LINUX_NAME)], [64, 64])
        with self.chat({10: self.WINDOWS_NAME, 20: self.LINUX_NAME, 30: "carmen"}) as net:
            recorder = net.lan.recorder(30)
            windows = net.start(10)
            linux = ChatCopy(net.lan, net.desktop, 20).wait_shown()
            net.place(linux.window)
            windows.say("from windows")
            self.assertEqual(windows.wait_input(""), "")
            # The Qt window never gets the keyboard: Wine keeps the X focus.
            linux.set_input("from linux")
            linux.press_send()
            got = recorder.wait_for(2, timeout=WAIT)
            self.assertEqual([d.payload for d in got],
                             [f"{self.WINDOWS_NAME} : from windows".encode(),
                              f"{self.LINUX_NAME} : from linux".encode()])


if __name__ == "__main__":
    unittest.main()
