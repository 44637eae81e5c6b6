#!/usr/bin/python3
"""Chat on the wire: the sweep, the receiver and their mends, with the real program."""

import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from lan import Lan

EVERY_HOST = list(range(1, 255))


class OneSweepOnTheWire(DesktopTestCase):
    def test_every_host_gets_the_line_once_in_ascending_order_and_the_box_empties(self):
        with Lan({10: "hosta"}) as lan:
            # Absent hosts answer for themselves, so every datagram reaches the wire at once.
            lan.static_neighbours(10, EVERY_HOST)
            capture = lan.capture(10, iface="any")
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()

            lines = [("hello", False), ("", False), ("by click", True)]
            for text, click in lines:
                copy.say(text, click=click)
                self.assertEqual(copy.wait_input(""), "")
                capture.wait_for(254, match=lambda p, t=text: p.payload == f"hosta : {t}".encode())
            # The datagram to its own address shows on loopback as arriving, so pick by source.
            packets = [p for p in capture.stop() if p.src == lan.ip(10)]

            self.assertTrue(all(p.dport == 25 for p in packets))
            self.assertEqual(len(packets), 254 * len(lines))
            for i, (text, _) in enumerate(lines):
                sweep = packets[254 * i:254 * (i + 1)]
                self.assertEqual([p.dst for p in sweep], [lan.ip(n) for n in EVERY_HOST])
                self.assertEqual({p.payload for p in sweep}, {f"hosta : {text}".encode()})
                self.assertEqual({p.src for p in sweep}, {lan.ip(10)})
            # Its own line came back to it through its own address, once a sweep.
            self.assertEqual(copy.wait_items(3), ["hosta : hello", "hosta : ", "hosta : by click"])


class TwoCopies(DesktopTestCase):
    def test_chat_both_ways_and_each_sees_its_own_line_once(self):
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            a = ChatCopy(lan, self.desktop, 10).wait_shown()
            b = ChatCopy(lan, self.desktop, 20).wait_shown()
            a.say("hello from a")
            self.assertEqual(b.wait_items(1), ["hosta : hello from a"])
            b.say("hello from b", click=True)
            expected = ["hosta : hello from a", "hostb : hello from b"]
            self.assertEqual(a.wait_items(2), expected)
            self.assertEqual(b.wait_items(2), expected)
            time.sleep(1)  # nothing more may come
            self.assertEqual(a.items(), expected)
            self.assertEqual(b.items(), expected)


class Receiver(DesktopTestCase):
    CASES = [
        ("empty datagram", [b""], [""]),
        ("two in order", [b"hostb : one", b"hostb : two"], ["hostb : one", "hostb : two"]),
        ("UTF-8 Arabic", ["hostb : مرحبا".encode()], ["hostb : مرحبا"]),
        ("Windows-1256 bytes", [b"OLDPC : \xe3\xd1\xcd\xc8\xc7"], ["OLDPC : مرحبا"]),
        ("largest datagram", [b"y" * 65507], ["y" * 65507]),
        ("no chat line at all", [b"<b>plain</b>"], ["<b>plain</b>"]),
        # On its one row, each control character as its mark, and nothing after it hidden.
        ("control characters", [b"hostb : a\x00b\nc\r\nd\te\x1b\x7f\xe2\x80\xa8f"],
         ["hostb : a\u2400b\u240ac\u240d\u240ad\u2409e\u241b\u2421\u2424f"]),
    ]

    def test_lists_each_datagram_as_it_came(self):
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            listed = 0
            for name, datagrams, items in self.CASES:
                with self.subTest(name):
                    for payload in datagrams:
                        lan.send(20, lan.ip(10), payload)
                    got = copy.wait_items(listed + len(items))
                    self.assertEqual(got[listed:], items)
                    listed = len(got)

    def test_drops_what_comes_from_outside_its_networks(self):
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            # Host 20 also speaks from 10.88.0.20; host 10 can route back there, so only
            # the program's own check can keep that datagram out.
            lan.exec(20, ["ip", "addr", "add", "10.88.0.20/24", "dev", "eth0"], check=True)
            lan.exec(20, ["ip", "route", "add", f"{lan.ip(10)}/32", "dev", "eth0", "src", "10.88.0.20"],
                     check=True)
            lan.exec(10, ["ip", "route", "add", "10.88.0.0/24", "dev", "eth0"], check=True)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            capture = lan.capture(10, bpf="udp and src host 10.88.0.20")
            lan.send(20, lan.ip(10), b"from afar")
            self.assertEqual([p.payload for p in capture.wait_for(1)], [b"from afar"], "it did reach the host")
            capture.stop()
            lan.exec(20, ["ip", "route", "del", f"{lan.ip(10)}/32"], check=True)
            lan.send(20, lan.ip(10), b"from a peer")
            self.assertEqual(copy.wait_items(1), ["from a peer"])
            time.sleep(0.5)
            self.assertEqual(copy.items(), ["from a peer"])


class SparseLan(DesktopTestCase):
    def test_every_present_peer_gets_every_line_once_in_order(self):
        peers = [1, 100, 254]
        with Lan({10: "hosta", **{n: f"peer{n}" for n in peers}}) as lan:
            recorders = {n: lan.recorder(n) for n in peers}
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            # The second line is too big for the socket to hold a whole sweep of it while
            # the absent hosts' addresses go unresolved; the third is typed while it waits.
            lines = ["a" * (1400 - len("hosta : ")), "b" * 60000, "after the big one"]
            for text in lines:
                copy.set_input(text)
                copy.press_enter()
                self.assertEqual(copy.wait_input(""), "")
            expected = [f"hosta : {text}".encode() for text in lines]
            for n, recorder in recorders.items():
                got = [d.payload for d in recorder.wait_for(len(lines), timeout=60)]
                self.assertEqual(got, expected, f"peer .{n}")
            time.sleep(1)
            for n, recorder in recorders.items():
                self.assertEqual(len(recorder.stop()), len(lines), f"peer .{n} got a line twice")
            self.assertEqual(copy.wait_items(len(lines)), [line.decode() for line in expected])


class Burst(DesktopTestCase):
    def test_a_burst_during_a_sweep_is_listed_whole(self):
        count = 4000
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            flood = lan.flood(20, lan.ip(10), count, payload=lambda i: b"burst %06d" % i, wait=False)
            copy.set_input("c" * 60000)  # a sweep that waits on unresolved hosts
            copy.press_enter()
            self.assertEqual(flood.wait()["sent"], count)
            items = copy.wait_items(count + 1, timeout=120)
            burst = [i for i in items if i.startswith("burst ")]
            self.assertEqual(burst, ["burst %06d" % i for i in range(count)])
            self.assertIn("hosta : " + "c" * 60000, items)


class SendProblems(DesktopTestCase):
    def test_a_line_too_long_for_one_datagram_stays_and_the_user_is_told(self):
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            recorder = lan.recorder(20)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            text = "x" * 70000
            copy.set_input(text)
            copy.press_enter()
            self.assertTrue(copy.wait_text("too long"))
            self.assertEqual(copy.input_text(), text)
            time.sleep(0.5)
            self.assertEqual(recorder.stop(), [])

    def test_a_line_no_host_can_take_stays_and_the_user_is_told(self):
        with Lan({10: "hosta"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            lan.link(10, False)
            copy.say("stay")
            self.assertTrue(copy.wait_text("was not sent"))
            self.assertEqual(copy.input_text(), "stay")


if __name__ == "__main__":
    unittest.main()
