#!/usr/bin/python3
"""Faults on the LAN: an interface that goes down and comes back, peers that stop and
start again, hosts with nothing on port 25. The program survives each, and the hosts
that are up lose no line; either build (both_builds.py)."""

import time
import unittest

from both_builds import BothBuilds
from keyboard import Keyboard


def parse_snmp(text, group):
    lines = [line.split()[1:] for line in text.splitlines() if line.startswith(group + ":")]
    return dict(zip(lines[0], map(int, lines[1])))


def counters(pid, group):
    """One group ("Udp", "Icmp") of /proc/net/snmp, in the network namespace of pid."""
    with open(f"/proc/{pid}/net/snmp") as f:
        return parse_snmp(f.read(), group)


def host_counters(lan, n, group):
    return parse_snmp(lan.exec(n, ["cat", "/proc/net/snmp"], check=True).stdout.decode(), group)


class FaultTest(BothBuilds):
    def dismiss_problem(self, copy):
        """Closes the message with its OK button, and gives the window back its focus the
        way a click on it would: there is no window manager to do it."""
        copy.dismiss_message()
        copy.focus_window()
        self.assertEqual(copy.wait_focus("input"), "input", "the input box never had the focus back")

    def sent_by(self, recorder, lan, n, count):
        return [d.payload.decode() for d in recorder.wait_for(count) if d.src == lan.ip(n)]

    def assert_running(self, *copies):
        for copy in copies:
            self.assertIsNone(copy.poll(), f"the copy in host {copy.n} ended: {copy.stderr()[-500:]}")


class InterfaceDownAndBack(FaultTest):
    def test_the_senders_interface(self):
        with self.chat({10: "hosta", 20: "hostb", 30: "hostc"}) as chat:
            lan = chat.lan
            recorder = lan.recorder(30)
            a = chat.start(10)
            b = chat.start(20)
            a.say("before")
            self.assertEqual(b.wait_items(1), ["hosta : before"])

            lan.link(10, False)
            a.say("while down")
            a.wait_message("was not sent")  # the user is told why
            self.assertEqual(a.input_text(), "while down", "the line stays")
            self.dismiss_problem(a)
            lan.link(10, True)

            a.press_enter()  # the line kept in the box goes now
            self.assertEqual(a.wait_input(""), "")
            a.say("after")
            expected = ["hosta : before", "hosta : while down", "hosta : after"]
            self.assertEqual(b.wait_items(3), expected)
            self.assertEqual(self.sent_by(recorder, lan, 10, 3), expected)
            b.say("to a again")
            self.assertEqual(a.wait_items(4), expected + ["hostb : to a again"])
            time.sleep(1)  # nothing more, nothing twice: not even on host a, which kept the line
            self.assertEqual(len(recorder.stop()), 4)
            self.assertEqual(a.items(), expected + ["hostb : to a again"])
            self.assertEqual(b.items(), expected + ["hostb : to a again"])
            self.assert_running(a, b)

    def test_a_peers_interface(self):
        with self.chat({10: "hosta", 20: "hostb", 30: "hostc"}) as chat:
            lan = chat.lan
            recorder = lan.recorder(30)
            a = chat.start(10)
            b = chat.start(20)
            a.say("one")
            self.assertEqual(b.wait_items(1), ["hosta : one"])
            lan.link(20, False)
            a.say("two")  # host b is down: only the hosts that are up get it
            self.assertEqual(self.sent_by(recorder, lan, 10, 2), ["hosta : one", "hosta : two"])
            b.say("from b while down")
            b.wait_message("was not sent")
            self.dismiss_problem(b)
            lan.link(20, True)
            a.say("three")
            # Lines from two senders may be listed in either order: b sends once it has a's.
            self.assertEqual(b.wait_items(2)[1:], ["hosta : three"])
            b.press_enter()
            self.assertEqual(b.wait_input(""), "")
            self.assertEqual(b.wait_items(3)[1:], ["hosta : three", "hostb : from b while down"])
            self.assertEqual(a.wait_items(4), ["hosta : one", "hosta : two", "hosta : three",
                                               "hostb : from b while down"])
            self.assertEqual(self.sent_by(recorder, lan, 10, 3), ["hosta : one", "hosta : two", "hosta : three"])
            self.assert_running(a, b)


class PeersStopAndStart(FaultTest):
    def test_a_peer_that_stops_and_starts_again(self):
        with self.chat({10: "hosta", 20: "hostb", 30: "hostc"}) as chat:
            lan = chat.lan
            recorder = lan.recorder(30)
            a = chat.start(10)
            b = chat.start(20)
            a.say("one")
            self.assertEqual(b.wait_items(1), ["hosta : one"])
            for round_ in range(3):
                b.close()
                refused = counters(a.pid, "Icmp")["InDestUnreachs"]
                a.say(f"while b is away {round_}")
                self.assertEqual(a.wait_input(""), "")
                b = chat.start(20)
                a.say(f"b is back {round_}")
                self.assertEqual(b.wait_items(1), [f"hosta : b is back {round_}"], "a new copy lists from then on")
                self.assertGreater(counters(a.pid, "Icmp")["InDestUnreachs"], refused,
                                   "host b said its port 25 was closed")
            expected = ["hosta : one"] + [f"hosta : {what} {r}" for r in range(3)
                                           for what in ("while b is away", "b is back")]
            self.assertEqual(self.sent_by(recorder, lan, 10, len(expected)), expected)
            self.assertEqual(a.wait_items(len(expected)), expected)
            self.assert_running(a, b)

    def test_a_peer_host_that_leaves_the_lan_and_comes_back(self):
        # A computer switched off and on: its address stops answering address resolution.
        with self.chat({10: "hosta", 20: "hostb", 30: "hostc"}) as chat:
            lan = chat.lan
            others = lan.recorder(30)
            copy = chat.start(10)
            copy.say("one")
            self.assertEqual(self.sent_by(others, lan, 10, 1), ["hosta : one"])
            lan.remove_host(20)
            copy.say("two")
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual(self.sent_by(others, lan, 10, 2), ["hosta : one", "hosta : two"])
            lan.add_host(20, "hostb")
            back = lan.recorder(20)
            copy.say("three")
            self.assertEqual(self.sent_by(back, lan, 10, 1), ["hosta : three"])
            self.assertEqual(self.sent_by(others, lan, 10, 3), ["hosta : one", "hosta : two", "hosta : three"])
            self.assertEqual(copy.wait_items(3), ["hosta : one", "hosta : two", "hosta : three"])
            self.assert_running(copy)

    def test_recorders_that_stop_and_start_again(self):
        peers = [20, 21, 22]
        with self.chat({10: "hosta", **{n: f"peer{n}" for n in peers}}) as chat:
            lan = chat.lan
            copy = chat.start(10)
            got = {n: [] for n in peers}
            lines = []
            for round_ in range(4):
                # Every round a different peer is away; the others must get every line.
                away = peers[round_ % len(peers)]
                recorders = {n: lan.recorder(n) for n in peers if n != away}
                for i in range(3):
                    lines.append(f"round {round_} line {i}")
                    copy.say(lines[-1])
                    self.assertEqual(copy.wait_input(""), "")
                for n, rec in recorders.items():
                    rec.wait_for(3)
                    time.sleep(0.2)
                    got[n] += [d.payload.decode() for d in rec.stop()]
                    self.assertEqual(got[n][-3:], [f"hosta : {line}" for line in lines[-3:]], f"peer {n}")
            self.assertEqual(copy.wait_items(len(lines)), [f"hosta : {line}" for line in lines])
            self.assert_running(copy)


class ClosedPorts(FaultTest):
    def test_hosts_with_nothing_on_port_25_answer_port_unreachable_and_the_rest_get_every_line(self):
        closed = list(range(40, 60))
        with self.chat({10: "hosta", 20: "hostb", 30: "hostc", **{n: f"closed{n}" for n in closed}}) as chat:
            lan = chat.lan
            recorder = lan.recorder(30)
            a = chat.start(10)
            b = chat.start(20)
            before = counters(a.pid, "Icmp")["InDestUnreachs"]
            lines = [f"line {i}" for i in range(12)]
            keyboard = Keyboard(self.desktop.display)
            a.type("")  # the keys go to its input box
            try:
                for i in range(0, len(lines), 4):
                    keyboard.type("".join(line + "\n" for line in lines[i:i + 4]))  # back to back
                    self.assertEqual(a.wait_input(""), "")
            finally:
                keyboard.close()
            expected = [f"hosta : {line}" for line in lines]
            self.assertEqual(b.wait_items(len(lines)), expected)
            self.assertEqual(self.sent_by(recorder, lan, 10, len(lines)), expected)
            self.assertEqual(a.wait_items(len(lines)), expected)
            refused = sum(host_counters(lan, n, "Udp")["NoPorts"] for n in closed)
            self.assertGreaterEqual(refused, len(closed) * len(lines), "every closed host was sent every line")
            self.assertGreater(counters(a.pid, "Icmp")["InDestUnreachs"], before, "and said so")
            b.say("still listening")
            self.assertEqual(a.wait_items(len(lines) + 1)[-1], "hostb : still listening")
            self.assert_running(a, b)


if __name__ == "__main__":
    unittest.main()
