#!/usr/bin/python3
"""Self-test of the virtual LAN fixture. Needs root; fails (never skips) without it."""

import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from errors import LanError  # noqa: E402
from lan import Lan  # noqa: E402

WAIT = 20  # seconds; only bounds waits, never judged


def netns_names():
    out = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.strip()}


class TrafficTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lan = Lan({1: "alpha", 2: "beta", 3: "gamma"}, subnet_third=91)

    @classmethod
    def tearDownClass(cls):
        cls.lan.close()

    def test_hosts_are_isolated_on_their_own_subnet(self):
        lan = self.lan
        for n in lan.hosts:
            addrs = lan.exec(n, ["ip", "-4", "-o", "addr", "show"], check=True).stdout.decode()
            self.assertIn(f"inet {lan.ip(n)}/24", addrs)
            self.assertEqual(sorted(l.split()[1] for l in addrs.splitlines()), ["eth0", "lo"])
            routes = lan.exec(n, ["ip", "-4", "route", "show", "table", "all"], check=True).stdout.decode()
            self.assertNotIn("default", routes)

    def test_host_names_are_per_host(self):
        names = {n: self.lan.exec(n, ["hostname"], check=True).stdout.decode().strip()
                 for n in self.lan.hosts}
        self.assertEqual(names, {1: "alpha", 2: "beta", 3: "gamma"})
        self.assertNotIn(socket.gethostname(), names.values())

    def test_recorders_see_source_and_exact_payload(self):
        lan = self.lan
        recs = lan.recorders([2, 3])
        payload = "alpha : héllo\0\xff".encode("utf-8") + b"\xfe"
        lan.send(1, lan.ip(2), payload, sport=4321)
        lan.send(1, lan.ip(3), b"alpha : gamma only", sport=4322)
        got = {n: [(d.src, d.sport, d.dst, d.payload) for d in rec.wait_for(1, WAIT)]
               for n, rec in recs.items()}
        for rec in recs.values():
            rec.stop()
        self.assertEqual(got, {2: [(lan.ip(1), 4321, lan.ip(2), payload)],
                               3: [(lan.ip(1), 4322, lan.ip(3), b"alpha : gamma only")]})

    def test_burst_is_recorded_whole_and_in_order(self):
        lan = self.lan
        rec = lan.recorder(3, port=2500)
        summary = lan.flood(1, lan.ip(3), 3000, 300, port=2500)
        self.assertEqual(summary, {"sent": 3000, "errors": {}})
        got = rec.wait_for(3000, WAIT)
        rec.stop()
        self.assertEqual([d.payload[:8] for d in got], [b"%08d" % i for i in range(3000)])
        self.assertTrue(all(len(d.payload) == 300 for d in got))

    def test_capture_sees_datagram_to_absent_host(self):
        lan = self.lan
        lan.static_neighbours(1, [200])
        cap = lan.capture(1)
        lan.send(1, lan.ip(200), b"alpha : anyone there?")
        cap.wait_for(1, WAIT, match=lambda p: p.dst == lan.ip(200))
        packets = [p for p in cap.stop() if p.dst == lan.ip(200)]
        self.assertEqual([(p.src, p.dport, p.payload) for p in packets],
                         [(lan.ip(1), 25, b"alpha : anyone there?")])

    def test_capture_on_any_lists_each_datagram_once(self):
        lan = self.lan
        cap = lan.capture(2, iface="any", bpf="udp port 2800")
        lan.send(2, lan.ip(2), b"to myself", port=2800)
        lan.send(2, lan.ip(3), b"to gamma", port=2800)
        lan.send(1, lan.ip(2), b"from alpha", port=2800)
        cap.wait_for(3, WAIT)
        packets = cap.stop()
        self.assertEqual(sorted((p.src, p.dst, p.payload, p.outgoing) for p in packets),
                         [(lan.ip(1), lan.ip(2), b"from alpha", False),
                          (lan.ip(2), lan.ip(2), b"to myself", False),
                          (lan.ip(2), lan.ip(3), b"to gamma", True)])

    def test_capture_reassembles_fragmented_datagram(self):
        lan = self.lan
        cap = lan.capture(2)
        payload = bytes(range(256)) * 16  # 4096 bytes: three fragments on a 1500 MTU
        lan.send(1, lan.ip(2), payload, port=2600)
        got = cap.wait_for(1, WAIT, match=lambda p: p.dport == 2600)
        cap.stop()
        self.assertEqual([p.payload for p in got], [payload])

    def test_link_down_refuses_and_up_restores_neighbours(self):
        lan = self.lan
        lan.static_neighbours(3, [250])
        lan.link(3, False)
        with self.assertRaises(LanError):
            lan.send(3, lan.ip(1), b"gamma : lost")
        lan.link(3, True)
        neigh = lan.exec(3, ["ip", "neigh", "show", lan.ip(250)], check=True).stdout.decode()
        self.assertIn("PERMANENT", neigh)
        rec = lan.recorder(1, port=2700)
        lan.send(3, lan.ip(1), b"gamma : back", port=2700)
        self.assertEqual([d.payload for d in rec.wait_for(1, WAIT)], [b"gamma : back"])
        rec.stop()


class LifecycleTest(unittest.TestCase):
    def test_teardown_leaves_no_namespace_or_process(self):
        lan = Lan([1, 2])
        lan.add_host(7, "late")
        self.assertEqual(lan.exec(7, ["hostname"], check=True).stdout, b"late\n")
        removed = lan.ns(2)
        lan.remove_host(2)
        self.assertNotIn(removed, netns_names())
        made = set(lan.leftovers())
        self.assertEqual(made, {lan.bridge_ns, lan.ns(1), lan.ns(7)})
        sleeper = lan.run(1, ["sleep", "600"])
        lan.close()
        self.assertIsNotNone(sleeper.poll())
        self.assertEqual(made & netns_names(), set())
        lan.close()  # a second close is harmless

    def test_refuses_loudly_without_root(self):
        code = "import lan; lan.Lan([1, 2])"
        res = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              sys.executable, "-c", code],
                             cwd=os.path.dirname(os.path.abspath(__file__)),
                             capture_output=True, text=True, timeout=60)
        self.assertNotEqual(res.returncode, 0)
        self.assertIn("LanError", res.stderr)
        self.assertIn("root", res.stderr)


class DesktopTest(unittest.TestCase):
    def test_display_and_buses_reachable_from_a_host(self):
        with Desktop() as desk, Lan({5: "delta"}) as lan:
            env = desk.env()
            geometry = lan.exec(5, ["xdotool", "getdisplaygeometry"], env=env, check=True)
            self.assertEqual(geometry.stdout.split(), [b"1280", b"1024"])
            reply = lan.exec(5, ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env, check=True)
            self.assertIn(b"unix:path=", reply.stdout)
            self.assertNotIn(b"abstract", reply.stdout)
            self.assertEqual(desk.apps(), [])

    def test_an_x_server_started_on_its_number_in_a_host_is_refused(self):
        # A server in another network namespace cannot see the display's abstract name;
        # only the lock file keeps it from taking the socket file that hosts connect to.
        with Desktop() as desk, Lan({6: "epsilon"}) as lan:
            other = lan.run(6, ["Xvfb", desk.display, "-nolisten", "tcp", "-screen", "0", "320x200x8"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                refused = other.wait(timeout=WAIT) != 0
            except subprocess.TimeoutExpired:
                refused = False
                other.terminate()
                other.wait(timeout=WAIT)
            geometry = lan.exec(6, ["xdotool", "getdisplaygeometry"], env=desk.env())
            self.assertTrue(refused, "another X server took the desktop's display number")
            self.assertEqual((geometry.returncode, geometry.stdout.split()), (0, [b"1280", b"1024"]),
                             geometry.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
