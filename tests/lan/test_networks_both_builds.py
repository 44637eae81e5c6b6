"""Networks as real computers have them, for both builds: a full-tunnel VPN beside the
LAN, a network narrower than /24 behind a router, a container bridge before the LAN
comes, two addresses, an address that moves while it runs, and no address at start-up.
What leaves the host is read with a capture on its link and by the tunnel's reader, what
arrives by recorders.

Wine reports every interface's status as up: a pulled cable shows only in the media
state (Wine 8; Wine 10 leaves that unknown too), so the carrier case is the Linux
build's alone (test_networks). Wine shows a bridge as Ethernet hardware, so here the
LAN's default route decides over the bridge. The adapter API's tables as Windows fills
them are tested in tests/wine/network_interfaces_test."""

import time
import unittest

from both_builds import BothBuilds
from host_links import Tunnel, container_bridge
from running_copy import WAIT

EVERY_HOST = range(1, 255)
CHAT_PORT = 25


def chat_datagrams(capture, source):
    """Destinations of the chat datagrams `source` sent, in order."""
    return [p.dst for p in capture.packets() if p.src == source and p.dport == CHAT_PORT]


def others(prefix, numbers=EVERY_HOST, me=10):
    """prefix.n for the hosts numbered, host me left out: it reaches itself by loopback."""
    return [f"{prefix}.{n}" for n in numbers if n != me]


def ip(lan, n, *argv):
    done = lan.exec(n, ["ip", *argv], timeout=30)
    if done.returncode != 0:
        raise AssertionError(f"ip {' '.join(argv)} in host {n}: {done.stderr.decode(errors='replace')}")


def neighbours(lan, n, prefix):
    """Every other host of the bridge known to host n at prefix.m, so that no datagram
    waits for an address to resolve."""
    lines = "".join(f"neigh replace {prefix}.{m} lladdr {lan.mac(m)} nud permanent dev eth0\n"
                    for m in EVERY_HOST if m != n)
    done = lan.exec(n, ["ip", "-batch", "-"], input=lines.encode(), timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"neighbours in host {n}: {done.stderr.decode(errors='replace')}")


class NetworkTest(BothBuilds):
    def assert_swept(self, copy, lan, text, source, expected):
        """Types a line into copy: its chat datagrams on eth0, from source, go to the
        expected destinations in that order, and to no others."""
        self.assertEqual(self.send_and_capture(copy, lan, text, source, len(expected)), expected)

    def send_and_capture(self, copy, lan, text, source, count):
        """Types a line into copy and returns the destinations of its chat datagrams on
        eth0, once `count` have gone and no more follow."""
        capture = lan.capture(copy.n)
        copy.say(text)
        capture.wait_for(count, timeout=WAIT, match=lambda p: p.src == source and p.dport == CHAT_PORT)
        listed = copy.until(copy.items, lambda items: text in " ".join(items))
        self.assertIn(text, " ".join(listed), f"{text!r} listed")
        # A datagram too many would follow those at once: the sweep is over when the
        # count stands still.
        seen, deadline = -1, time.monotonic() + WAIT
        while len(chat_datagrams(capture, source)) != seen and time.monotonic() < deadline:
            seen = len(chat_datagrams(capture, source))
            time.sleep(0.5)
        capture.stop()
        return chat_datagrams(capture, source)


class FullTunnelTest(NetworkTest):
    def test_the_line_goes_to_the_lan_and_nothing_into_the_tunnel(self):
        with self.chat({10: "amira", 20: "bashir"}, 216) as net:
            lan = net.lan
            lan.static_neighbours(10, EVERY_HOST)
            recorder = lan.recorder(20)
            # A VPN's own /24 and both halves of the address space through it, beside
            # the LAN's default route, as VPN clients set them up on Windows.
            vpn = Tunnel(lan, 10, address="10.77.251.2/24")
            for route in (["default", "via", lan.ip(1)], ["0.0.0.0/1", "dev", "t0"], ["128.0.0.0/1", "dev", "t0"]):
                ip(lan, 10, "route", "add", *route)
            amira = net.start(10)
            self.assert_swept(amira, lan, "through the lan", lan.ip(10), others("10.77.216"))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(lan.ip(10), b"amira : through the lan")])
            self.assertEqual(amira.input_text(), "")
            self.assertEqual(vpn.stop()["udp_to_port"].get(str(CHAT_PORT), 0), 0, "nothing went into the tunnel")


class NarrowNetworkTest(NetworkTest):
    def test_a_25_behind_a_router_gets_its_own_half_and_the_router_none(self):
        # Host 10 is on 10.77.217.0/25 with the router at .1; 200 is in the other half.
        with self.chat({1: "router", 10: "amira", 20: "bashir", 200: "carmen"}, 217) as net:
            lan = net.lan
            ip(lan, 10, "addr", "del", f"{lan.ip(10)}/24", "dev", "eth0")
            ip(lan, 10, "addr", "add", f"{lan.ip(10)}/25", "dev", "eth0")
            ip(lan, 10, "route", "add", "default", "via", lan.ip(1))
            lan.static_neighbours(10, EVERY_HOST)
            recorders = lan.recorders([1, 20, 200])
            amira = net.start(10)
            self.assert_swept(amira, lan, "this half", lan.ip(10), others("10.77.217", range(1, 127)))
            for n in (1, 20):
                got = recorders[n].wait_for(1, timeout=WAIT)
                self.assertEqual([d.payload for d in got], [b"amira : this half"], f"host {n}")
            self.assertEqual(recorders[200].datagrams(), [])


class ContainerBridgeTest(NetworkTest):
    def test_the_lan_that_comes_up_later_is_taken_over_the_bridge(self):
        with self.chat({10: "amira", 20: "bashir"}, 223) as net:
            lan = net.lan
            recorder = lan.recorder(20)
            lan.link(10, False)
            container_bridge(lan, 10)
            amira = net.start(10)
            # The cable comes, and with it the gateway DHCP hands out.
            lan.link(10, True)
            ip(lan, 10, "route", "add", "default", "via", lan.ip(1))
            lan.static_neighbours(10, EVERY_HOST)
            on_bridge = lan.capture(10, iface="docker0")
            self.assert_swept(amira, lan, "to the room", lan.ip(10), others("10.77.223"))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(lan.ip(10), b"amira : to the room")])
            self.assertEqual([p for p in on_bridge.stop() if p.dport == CHAT_PORT], [], "nothing onto the bridge")


class TwoAddressesTest(NetworkTest):
    def test_the_first_address_of_the_interface_is_the_one_chatted_on(self):
        with self.chat({10: "amira", 20: "bashir"}, 218) as net:
            lan = net.lan
            # A second network on the same link: bashir is on both.
            for n in (10, 20):
                ip(lan, n, "addr", "add", f"10.77.219.{n}/24", "dev", "eth0")
            lan.static_neighbours(10, EVERY_HOST)
            recorder = lan.recorder(20)
            amira = net.start(10)
            self.assert_swept(amira, lan, "first network", lan.ip(10), others("10.77.218"))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.dst) for d in got], [(lan.ip(10), lan.ip(20))])


class MovingAddressTest(NetworkTest):
    def test_the_next_line_goes_to_the_new_network(self):
        with self.chat({10: "amira", 20: "bashir", 30: "carmen"}, 220) as net:
            lan = net.lan
            # carmen is on the network amira moves to.
            ip(lan, 30, "addr", "add", "10.77.221.30/24", "dev", "eth0")
            lan.static_neighbours(10, EVERY_HOST)
            recorders = lan.recorders([20, 30])
            amira = net.start(10)
            self.assert_swept(amira, lan, "before", lan.ip(10), others("10.77.220"))
            self.assertEqual(len(recorders[20].wait_for(1, timeout=WAIT)), 1)

            # As when DHCP hands out an address of another network.
            ip(lan, 10, "addr", "del", f"{lan.ip(10)}/24", "dev", "eth0")
            ip(lan, 10, "addr", "add", "10.77.221.10/24", "dev", "eth0")
            neighbours(lan, 10, "10.77.221")
            self.assert_swept(amira, lan, "after", "10.77.221.10", others("10.77.221"))
            # carmen, on both networks, gets each line at the address of its network.
            got = recorders[30].wait_for(2, timeout=WAIT)
            self.assertEqual([(d.src, d.dst, d.payload) for d in got],
                             [(lan.ip(10), lan.ip(30), b"amira : before"),
                              ("10.77.221.10", "10.77.221.30", b"amira : after")])
            self.assertEqual([d.payload for d in recorders[20].datagrams()], [b"amira : before"])


class NoAddressAtStartTest(NetworkTest):
    def test_the_window_shows_the_line_waits_and_goes_once_there_is_a_network(self):
        with self.chat({10: "amira", 20: "bashir"}, 222) as net:
            lan = net.lan
            ip(lan, 10, "addr", "del", f"{lan.ip(10)}/24", "dev", "eth0")
            recorder = lan.recorder(20)
            amira = net.start(10)
            amira.say("wait for me")
            amira.wait_message("not connected to a network")
            self.assertEqual(len(amira.messages()), 1, "one message box")
            amira.dismiss_message()
            self.assertEqual(amira.input_text(), "wait for me")
            self.assertEqual(recorder.datagrams(), [])

            # The network comes; Enter sends the line still in the box.
            ip(lan, 10, "addr", "add", f"{lan.ip(10)}/24", "dev", "eth0")
            lan.static_neighbours(10, EVERY_HOST)
            amira.say("")
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(lan.ip(10), b"amira : wait for me")])
            self.assertEqual(amira.wait_items(1), ["amira : wait for me"])
            self.assertEqual(amira.input_text(), "")


if __name__ == "__main__":
    unittest.main()
