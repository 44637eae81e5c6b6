#!/usr/bin/python3
"""Floods: what the kernel delivered is listed whole, and the window still takes lines.

The shortened version of bench/flood_latency.py (which measures the latency).
"""

import os
import re
import signal
import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from lan import Lan

FLOODERS = {21: "flood1", 22: "flood2", 23: "flood3"}
PEER = 30
MTU_PAYLOAD = 1400  # a whole datagram in one frame


def udp_counters(pid):
    """The "Udp:" counters of the network namespace that process pid is in."""
    with open(f"/proc/{pid}/net/snmp") as f:
        lines = f.read().splitlines()
    names, values = [line.split()[1:] for line in lines if line.startswith("Udp:")][:2]
    return dict(zip(names, map(int, values)))


def wait_drained(pid, port=25, timeout=180):
    """Waits (bounded) until nothing waits in the receive queue of the socket on `port`:
    the kernel counts a datagram in InDatagrams only once the program has read it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/net/udp") as f:
            queues = [int(fields[4].split(":")[1], 16) for fields in (line.split() for line in f)
                      if fields[1].endswith(f":{port:04X}")]
        if queues and not any(queues):
            return
        time.sleep(0.02)


def wait_arriving(pid, since, count, timeout=30):
    """Waits (bounded) until `count` more datagrams have reached the host."""
    deadline = time.monotonic() + timeout
    while udp_counters(pid)["InDatagrams"] - since < count and time.monotonic() < deadline:
        time.sleep(0.001)


def receive_buffer(lan, n, port=25):
    """Bytes the kernel lets the socket on `port` queue (ss's skmem rb)."""
    out = lan.exec(n, ["ss", "-Huamn", f"sport = :{port}"], check=True).stdout.decode()
    return int(re.search(r"\brb(\d+)", out).group(1))


class FloodTest(DesktopTestCase):

    def flood_and_type(self, lan, copy, count, size, line, paused, click):
        """Floods host 10 from three hosts while `line` is sent with Enter or a click on
        Send; returns what was sent, what the kernel delivered and dropped meanwhile, and
        the items listed since."""
        listed = copy.count()
        copy.set_input(line)
        before = udp_counters(copy.pid)
        if paused:
            # Stopped, it leaves everything to the socket's buffer, which overflows; the
            # Enter or click waits among the X events and is handled during the drain.
            os.kill(copy.pid, signal.SIGSTOP)
        try:
            floods = [lan.flood(n, lan.ip(10), count // len(FLOODERS), wait=False,
                                payload=lambda i, name=name: (b"%s : %08d " % (name.encode(), i)).ljust(size, b"."))
                      for n, name in FLOODERS.items()]
            send = copy.click_send if click else copy.press_enter
            if not paused:
                wait_arriving(copy.pid, before["InDatagrams"], count // 10)
                send()
            sent = sum(flood.wait()["sent"] for flood in floods)
            if paused:
                send()
        finally:
            if paused:
                os.kill(copy.pid, signal.SIGCONT)
        self.assertEqual(sent, count // len(FLOODERS) * len(FLOODERS), "the senders' own count")
        # Once the senders are done and the program has read everything, the counters
        # stand still; the list then catches up.
        time.sleep(0.2)
        wait_drained(copy.pid)
        after = udp_counters(copy.pid)
        delivered = after["InDatagrams"] - before["InDatagrams"]
        dropped = after["RcvbufErrors"] - before["RcvbufErrors"]
        copy.wait_count(listed + delivered, timeout=180)
        time.sleep(0.5)  # and nothing more comes
        return sent, delivered, dropped, copy.items_from(listed)

    def check_listed(self, items, delivered, dropped, line, size):
        self.assertEqual(len(items), delivered, "every delivered datagram listed, once")
        # Its own line comes back through the same buffer: where the kernel dropped some
        # of the flood, it may have dropped that one too (it was still sent, see below).
        self.assertIn(items.count(f"hosta : {line}"), (1,) if dropped == 0 else (0, 1),
                      "the line typed meanwhile listed once")
        flood_items = [i for i in items if i != f"hosta : {line}"]
        for name in FLOODERS.values():
            numbers = [int(i.split()[2]) for i in flood_items if i.startswith(name + " : ")]
            self.assertEqual(numbers, sorted(set(numbers)), f"{name}'s datagrams in its order, each once")
        self.assertTrue(all(len(i) == size for i in flood_items), "each listed whole")
        return flood_items

    def test_every_delivered_datagram_is_listed_in_each_senders_order_and_a_line_typed_meanwhile_goes_out(self):
        with Lan({10: "hosta", PEER: "peer", **FLOODERS}) as lan:
            recorder = lan.recorder(PEER)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.desktop.focus(copy.window)
            # (case, datagrams, size, sent by a click): at full speed while it runs, the
            # line sent with Enter; then while it is stopped, enough of them to overflow its
            # buffer so that the kernel drops some, the line sent with a click on Send.
            cases = [("running", 20000, 40, False),
                     ("stopped", 2 * receive_buffer(lan, 10) // MTU_PAYLOAD + 300, MTU_PAYLOAD, True)]
            lines = []
            for case, count, size, click in cases:
                with self.subTest(case):
                    line = f"typed during the flood, {case}"
                    lines.append(line)
                    sent, delivered, dropped, items = self.flood_and_type(lan, copy, count, size, line, case == "stopped", click)
                    flood_items = self.check_listed(items, delivered, dropped if case == "running" else 0, line, size)
                    self.assertEqual(delivered + dropped, sent + 1, "each datagram, the own one too, delivered or dropped")
                    if case == "stopped":
                        self.assertGreater(dropped, 0, "the kernel dropped what the buffer could not hold")
                        self.assertEqual(len(flood_items) + dropped, sent)
                    own = f"hosta : {line}"
                    where = f"after {items.index(own)} of them" if own in items else "dropped by the kernel"
                    print(f"\n{case}: {sent} sent, {delivered} delivered, {dropped} dropped, {len(items)} listed; "
                          f"the typed line {where}", flush=True)
            got = [d.payload.decode() for d in recorder.wait_for(len(lines)) if d.src == lan.ip(10)]
            self.assertEqual(got, [f"hosta : {line}" for line in lines], "each typed line sent")
            self.assertIsNone(copy.proc.poll())


if __name__ == "__main__":
    unittest.main()
