#!/usr/bin/python3
"""Chat on the wire: the sweep, the receiver and their mends, with the real program,
either build (both_builds.py)."""

import time
import unittest

from both_builds import BothBuilds
from traffic import Recorder

EVERY_HOST = list(range(1, 255))


def receive_buffer_errors(lan, n):
    """The kernel's count of datagrams dropped for a full receive buffer, in host n."""
    lines = [line.split() for line in lan.exec(n, ["cat", "/proc/net/snmp"]).stdout.decode().splitlines()
             if line.startswith("Udp:")]
    return int(dict(zip(lines[0], lines[1]))["RcvbufErrors"])


class Sweep(BothBuilds):
    def test_every_host_gets_the_line_once_in_ascending_order_and_the_box_empties(self):
        with self.chat({10: "hosta"}) as chat:
            lan = chat.lan
            # Absent hosts answer for themselves, so every datagram reaches the wire at once.
            lan.static_neighbours(10, EVERY_HOST)
            capture = lan.capture(10, iface="any")
            copy = chat.start(10)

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
            expected = ["hosta : hello", "hosta : ", "hosta : by click"]
            self.assertEqual(copy.wait_items(3), expected)
            time.sleep(0.5)
            self.assertEqual(copy.items(), expected)


class TwoCopies(BothBuilds):
    def test_chat_both_ways_and_each_sees_its_own_line_once(self):
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            a = chat.start(10)
            b = chat.start(20)
            a.say("hello from a")
            self.assertEqual(b.wait_items(1), ["hosta : hello from a"])
            b.say("hello from b", click=True)
            expected = ["hosta : hello from a", "hostb : hello from b"]
            self.assertEqual(a.wait_items(2), expected)
            self.assertEqual(b.wait_items(2), expected)
            time.sleep(1)  # nothing more may come
            self.assertEqual(a.items(), expected)
            self.assertEqual(b.items(), expected)


class Receiver(BothBuilds):
    # What a peer sends, and the item the list shows for it, in order of arrival.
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
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            lan = chat.lan
            copy = chat.start(10)
            listed = 0
            for name, datagrams, items in self.CASES:
                with self.subTest(name):
                    for payload in datagrams:
                        lan.send(20, lan.ip(10), payload)
                    got = copy.wait_items(listed + len(items))
                    self.assertEqual(got[listed:], items)
                    listed = len(got)
            self.assertEqual(copy.list_view(), (-1, 0), "nothing selected, not scrolled")

    def test_drops_what_comes_from_outside_its_networks(self):
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            lan = chat.lan
            # Host 20 also speaks from 10.88.0.20; host 10 can route back there, so only
            # the program's own check can keep that datagram out.
            lan.exec(20, ["ip", "addr", "add", "10.88.0.20/24", "dev", "eth0"], check=True)
            lan.exec(20, ["ip", "route", "add", f"{lan.ip(10)}/32", "dev", "eth0", "src", "10.88.0.20"],
                     check=True)
            lan.exec(10, ["ip", "route", "add", "10.88.0.0/24", "dev", "eth0"], check=True)
            copy = chat.start(10)
            capture = lan.capture(10, bpf="udp and src host 10.88.0.20")
            lan.send(20, lan.ip(10), b"from afar")
            self.assertEqual([p.payload for p in capture.wait_for(1)], [b"from afar"], "it did reach the host")
            capture.stop()
            lan.exec(20, ["ip", "route", "del", f"{lan.ip(10)}/32"], check=True)
            lan.send(20, lan.ip(10), b"from a peer")
            self.assertEqual(copy.wait_items(1), ["from a peer"])
            time.sleep(0.5)
            self.assertEqual(copy.items(), ["from a peer"])


class SparseLan(BothBuilds):
    def test_every_present_peer_gets_every_line_once_in_order(self):
        peers = [1, 100, 254]
        with self.chat({10: "hosta", **{n: f"peer{n}" for n in peers}}) as chat:
            recorders = {n: chat.lan.recorder(n) for n in peers}
            copy = chat.start(10)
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
            for n, recorded in Recorder.stop_all(recorders).items():
                self.assertEqual(len(recorded), len(lines), f"peer .{n} got a line twice")
            self.assertEqual(copy.wait_items(len(lines)), [line.decode() for line in expected])

    def test_copies_at_1_and_100_each_list_a_1400_byte_line_once(self):
        with self.chat({1: "amira", 100: "bashir", 254: "carmen"}) as chat:
            first = chat.start(1)
            middle = chat.start(100)
            recorder = chat.lan.recorder(254)
            pattern = "0123456789abcdefghijklmnopqrstuvwxyz"
            text = (pattern * 40)[:1400 - len("amira : ")]
            line = "amira : " + text
            self.assertEqual(len(line.encode()), 1400)
            first.say(text)
            # A second line behind it: once it is in, the first can no longer be doubled.
            first.say("end")
            for copy in (first, middle):
                self.assertEqual(copy.wait_items(2), [line, "amira : end"], copy.name)
            got = recorder.wait_for(2)
            self.assertEqual([(d.src, d.payload) for d in got],
                             [(first.address, line.encode()), (first.address, b"amira : end")])


class Burst(BothBuilds):
    def test_a_burst_during_a_sweep_is_listed_whole(self):
        count = 4000
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            lan = chat.lan
            copy = chat.start(10)
            flood = lan.flood(20, lan.ip(10), count, payload=lambda i: b"burst %06d" % i, wait=False)
            copy.set_input("c" * 60000)  # a sweep that waits on unresolved hosts
            copy.press_enter()
            self.assertEqual(flood.wait()["sent"], count)
            items = copy.wait_items(count + 1, timeout=120)
            burst = [i for i in items if i.startswith("burst ")]
            self.assertEqual(burst, ["burst %06d" % i for i in range(count)])
            self.assertIn("hosta : " + "c" * 60000, items)

    def test_a_burst_from_three_hosts_is_listed_whole_and_in_order_and_the_window_still_works(self):
        senders, lines = (20, 21, 22), 1500  # from each, at once
        with self.chat({10: "amira", 20: "bashir", 21: "carmen", 22: "dawit"}) as chat:
            lan = chat.lan
            copy = chat.start(10)
            # Paced a little, so that a small system receive buffer drops none.
            floods = [lan.flood(n, copy.address, lines, wait=False, pace=0.0005,
                                payload=lambda i, name=lan.name(n): f"{name} : line {i} of the burst".encode())
                      for n in senders]
            for flood in floods:
                self.assertEqual(flood.wait()["sent"], lines)
            total = lines * len(senders)
            listed = copy.wait_items(total)
            self.assertEqual(len(listed), total, f"dropped by the kernel: {receive_buffer_errors(lan, 10)}")
            for n in senders:
                name = lan.name(n)
                with self.subTest(sender=name):
                    self.assertEqual([line for line in listed if line.startswith(name + " : ")],
                                     [f"{name} : line {i} of the burst" for i in range(lines)])
            self.assertEqual(copy.list_view(), (-1, 0), "nothing selected, not scrolled")

            # Typed after the burst, the line still goes out and is listed last, once.
            copy.say("after the burst")
            self.assertEqual(copy.wait_items(total + 1)[total:], ["amira : after the burst"])
            self.assertEqual(copy.input_text(), "")
            # And closed, it ends, as it should.
            copy.ask_to_close()
            self.assertEqual(copy.wait_exit(), 0, copy.stderr())


class SendProblems(BothBuilds):
    # What only the running program shows of a line that cannot go: nothing on the wire,
    # the system's own refusal, one message box with the program's name, the line still
    # in the box once the box is gone.
    CASES = [
        # name, hosts, unplugged, line, typed (else put in whole), what the message says
        ("too long for one datagram", {10: "hosta", 20: "hostb"}, False, "x" * 70000, False, "too long"),
        # Its own address it still reaches; no other host.
        ("no host can take it", {10: "hosta"}, True, "stay", True, "was not sent"),
    ]

    def test_a_line_that_cannot_go_stays_and_the_user_is_told(self):
        for name, hosts, unplugged, line, typed, saying in self.CASES:
            with self.subTest(name), self.chat(hosts) as chat:
                recorder = chat.lan.recorder(20) if 20 in hosts else None
                copy = chat.start(10)
                if unplugged:
                    chat.lan.link(10, False)
                if typed:
                    copy.say(line)
                else:
                    copy.set_input(line)
                    copy.press_enter()
                title, _ = copy.wait_message(saying)
                self.assertEqual(title, "subnetchat", "every message box has the program's name as its title")
                self.assertEqual(len(copy.messages()), 1, "one message box")
                self.assertEqual(copy.input_text(), line)
                copy.dismiss_message()
                self.assertEqual(copy.input_text(), line)
                if recorder:
                    self.assertEqual(recorder.stop(), [])


class SendKeys(BothBuilds):
    # Real key presses on the focused Send button, each a line of its own.
    KEYS = ["Return", "KP_Enter", "space"]

    def test_enter_keypad_enter_and_space_on_the_focused_send_button_press_it(self):
        with self.chat({10: "hosta"}) as chat:
            copy = chat.start(10)
            listed = []
            for key in self.KEYS:
                with self.subTest(key=key):
                    copy.type(f"by {key}")
                    copy.key("Tab")
                    self.assertEqual(copy.wait_focus("send"), "send")
                    copy.key(key)
                    listed.append(f"hosta : by {key}")
                    self.assertEqual(copy.wait_items(len(listed)), listed)
                    self.assertEqual(copy.wait_input(""), "")
                    self.assertEqual(copy.wait_focus("input"), "input")


if __name__ == "__main__":
    unittest.main()
