#!/usr/bin/python3
"""Networks as real computers sit on them: a line goes to the LAN's hosts and nowhere
else (not into a tunnel, through a router or onto a container bridge), follows the
network when it changes, and is never reported as sent when it could not go. What
leaves the host is read with a capture on its link and by the tunnel's reader, what
arrives by recorders.

The cases of NetworkCase run against both builds. Wine reports every interface's
status as up, and a pulled cable only in the media state (Wine 8; Wine 10 not even
there), so the carrier case is the Linux build's; so is the bridge before the LAN
without a default route, as Wine shows a bridge as Ethernet hardware. Send's
description is read where the desktop shows it, on the Linux build; the Win32 tip is
read in chat_window_win32_test."""

import subprocess
import time
import unittest

from both_builds import BothBuilds, fails_on
from host_links import Tunnel, container_bridge, wait_carrier
from processes import tool
from running_copy import WAIT

EVERY_HOST = range(1, 255)
CHAT_PORT = 25
NOT_CONNECTED = "not connected to a network: check the cable or Wi-Fi"
NO_IPV4 = "This computer is connected, but has no IPv4 address"
SENDS_NOWHERE = ("Not connected to a network: a line stays in the box until Send is pressed again once this "
                 "computer is on one")
SENDS_NOWHERE_WITHOUT_IPV4 = ("Connected, but without an IPv4 address: a line stays in the box until Send is "
                              "pressed again once this computer has one")
FOLLOWS = 2.0


def others(prefix, numbers=EVERY_HOST, me=10):
    """prefix.n for the hosts numbered, host me left out: it reaches itself by loopback."""
    return [f"{prefix}.{n}" for n in numbers if n != me]


def chat_datagrams(capture):
    """(source, destination) of every chat datagram captured, in order."""
    return [(p.src, p.dst) for p in capture.packets() if p.dport == CHAT_PORT]


class NetworkCase(BothBuilds):
    def ip(self, lan, n, *argv):
        done = lan.exec(n, ["ip", *argv], timeout=30)
        if done.returncode != 0:
            raise AssertionError(f"ip {' '.join(argv)} in host {n}: {done.stderr.decode(errors='replace')}")

    def neighbours(self, lan, n, prefix):
        """Every other host of the switch known to host n at prefix.m, so that no datagram
        waits for an address to resolve."""
        lines = "".join(f"neigh replace {prefix}.{m} lladdr {lan.mac(m)} nud permanent dev eth0\n"
                        for m in EVERY_HOST if m != n)
        done = lan.exec(n, ["ip", "-batch", "-"], input=lines.encode(), timeout=60)
        if done.returncode != 0:
            raise AssertionError(f"neighbours in host {n}: {done.stderr.decode(errors='replace')}")

    def assert_swept(self, copy, lan, text, source, expected):
        """Types a line into copy: its chat datagrams on eth0, from source, go to the
        expected destinations in that order, and to no others."""
        capture = lan.capture(copy.n)
        copy.say(text)
        # From any source: a sweep from the wrong address ends the wait as soon as the
        # right one would, and fails below.
        capture.wait_for(len(expected), timeout=WAIT, match=lambda p: p.dport == CHAT_PORT)
        listed = copy.until(copy.items, lambda items: any(text in item for item in items))
        self.assertTrue(any(text in item for item in listed), f"{text!r} listed")
        # A datagram too many would follow those at once: the sweep is over when the
        # count stands still.
        seen, deadline = -1, time.monotonic() + WAIT
        while len(chat_datagrams(capture)) != seen and time.monotonic() < deadline:
            seen = len(chat_datagrams(capture))
            time.sleep(0.5)
        capture.stop()
        sent = chat_datagrams(capture)
        self.assertEqual({src for src, _ in sent}, {source}, "the sweep's source")
        self.assertEqual([dst for _, dst in sent], expected)
        self.assertEqual(copy.input_text(), "")

    def start_behind_a_bridge(self, net):
        """amira started with her cable out and a container's bridge up, which she then
        sends to; (the LAN, a recorder at bashir, amira)."""
        lan = net.lan
        recorder = lan.recorder(20)
        lan.link(10, False)
        container_bridge(lan, 10)
        amira = net.start(10)
        self.assert_sends_to(amira, "Sends to 10.77.66.1 to 10.77.66.254 (docker0)")
        return lan, recorder, amira

    def assert_kept(self, copy, line, why=NOT_CONNECTED):
        """Enter left the line in the box, said why, and sent nothing."""
        self.assertEqual(copy.wait_message(why)[0], "subnetchat")
        self.assertEqual(len(copy.messages()), 1, "one message box")
        copy.dismiss_message()
        self.assertEqual(copy.input_text(), line)

    def assert_sends_to(self, copy, description):
        """Send's tooltip and accessible description."""
        said = copy.until(copy.send_description, lambda now: now == description, timeout=30)
        self.assertEqual(said, description)

    def assert_follows(self, copy, since, description):
        """Send's description says so within FOLLOWS seconds of since (time.monotonic()
        at the change), with nothing done to the window."""
        said = copy.send_description()
        while said != description and time.monotonic() < since + FOLLOWS:
            time.sleep(0.1)
            said = copy.send_description()
        self.assertEqual(said, description, f"within {FOLLOWS} s of the change")


class FullTunnelTest(NetworkCase):
    def check_tunnel(self, third, routes):
        with self.chat({10: "amira", 20: "bashir"}, third) as net:
            lan = net.lan
            lan.static_neighbours(10, EVERY_HOST)
            recorder = lan.recorder(20)
            vpn = Tunnel(lan, 10, address="10.77.251.2/24")
            for route in routes:
                self.ip(lan, 10, "route", "add", *route)
            amira = net.start(10)
            self.assert_swept(amira, lan, "through the lan", lan.ip(10), others(lan.prefix))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(lan.ip(10), b"amira : through the lan")])
            self.assertEqual(amira.wait_items(1), ["amira : through the lan"], "its own line comes back")
            self.assertEqual(vpn.stop()["udp_to_port"].get(str(CHAT_PORT), 0), 0, "nothing went into the tunnel")
            self.assert_sends_to(amira, f"Sends to {lan.prefix}.1 to {lan.prefix}.254 (eth0)")

    def test_a_tunnel_holding_the_default_route(self):
        self.check_tunnel(215, [["default", "dev", "t0"]])

    def test_a_tunnels_two_halves_beside_the_lans_default_route(self):
        # As VPN clients set them up on Windows.
        self.check_tunnel(216, [["default", "via", "10.77.216.1"], ["0.0.0.0/1", "dev", "t0"],
                                ["128.0.0.0/1", "dev", "t0"]])

    def test_a_tunnels_route_to_the_lans_upper_half_through_its_device(self):
        # As wg-quick writes WireGuard's routes: the /25 is narrower than the LAN's own
        # /24, so the routing table sends that half into the tunnel.
        self.check_tunnel(227, [["default", "via", "10.77.227.1"], ["0.0.0.0/1", "dev", "t0"],
                                ["128.0.0.0/1", "dev", "t0"], ["10.77.227.128/25", "dev", "t0"]])

    def test_a_tunnels_route_to_the_lans_upper_half_through_its_gateway(self):
        # As OpenVPN writes the routes its server pushes.
        self.check_tunnel(228, [["default", "via", "10.77.228.1"], ["10.77.228.128/25", "via", "10.77.251.1"]])


class NarrowNetworkTest(NetworkCase):
    def test_the_hosts_behind_the_router_never_get_the_line(self):
        # 10.77.217.0/25 and 10.77.217.128/25 on one switch, host 1 routing between them.
        with self.chat({1: "router", 10: "amira", 20: "bashir", 200: "carmen"}, 217) as net:
            lan = net.lan
            for n in (1, 10, 20, 200):
                self.ip(lan, n, "addr", "flush", "dev", "eth0")
            for address in ("10.77.217.1/25", "10.77.217.129/25"):
                self.ip(lan, 1, "addr", "add", address, "dev", "eth0")
            lan.exec(1, ["sysctl", "-qw", "net.ipv4.ip_forward=1"], check=True)
            for n, address, gateway in ((10, "10.77.217.10/25", "10.77.217.1"), (20, "10.77.217.20/25", "10.77.217.1"),
                                        (200, "10.77.217.200/25", "10.77.217.129")):
                self.ip(lan, n, "addr", "add", address, "dev", "eth0")
                self.ip(lan, n, "route", "add", "default", "via", gateway)
            lan.static_neighbours(10, EVERY_HOST)
            recorders = lan.recorders([20, 200])
            at_router = lan.capture(1)
            amira = net.start(10)
            self.assert_swept(amira, lan, "this half", lan.ip(10), others("10.77.217", range(1, 127)))
            self.assertEqual([d.payload for d in recorders[20].wait_for(1, timeout=WAIT)], [b"amira : this half"])
            time.sleep(1)
            self.assertEqual(recorders[200].stop(), [], "the neighbouring subnet never gets it")
            # The switch floods frames for hosts it does not know to the router's port too.
            seen = {p.dst for p in at_router.stop() if p.dport == CHAT_PORT and p.src == lan.ip(10)}
            self.assertIn("10.77.217.1", seen, "the router is a host of the /25")
            self.assertEqual({d for d in seen if int(d.rsplit(".", 1)[1]) >= 128}, set(), "nothing for it to route")
            self.assert_sends_to(amira, "Sends to 10.77.217.1 to 10.77.217.126 (eth0)")


class MovingAddressTest(NetworkCase):
    def test_the_next_line_goes_to_the_new_network(self):
        with self.chat({10: "amira", 20: "bashir", 30: "carmen"}, 220) as net:
            lan = net.lan
            # carmen is also on the network amira moves to.
            self.ip(lan, 30, "addr", "add", "10.77.221.30/24", "dev", "eth0")
            lan.static_neighbours(10, EVERY_HOST)
            recorders = lan.recorders([20, 30])
            amira = net.start(10)
            self.assert_swept(amira, lan, "before", lan.ip(10), others("10.77.220"))
            self.assertEqual(len(recorders[20].wait_for(1, timeout=WAIT)), 1)

            # As when DHCP hands out an address of another network: Send says so by itself,
            # and a screen reader hears that its description changed.
            heard = (self.desktop.listen(amira.pid, ["object:property-change:accessible-description"], seconds=4)
                     if self.build == "linux" else None)
            self.ip(lan, 10, "addr", "flush", "dev", "eth0")
            self.ip(lan, 10, "addr", "add", "10.77.221.10/24", "dev", "eth0")
            self.assert_follows(amira, time.monotonic(), "Sends to 10.77.221.1 to 10.77.221.254 (eth0)")
            if heard:
                told = [e.get("source_name") for e in heard()]
                self.assertIn("Send", told, "the description's change told")
            self.neighbours(lan, 10, "10.77.221")
            self.assert_swept(amira, lan, "after", "10.77.221.10", others("10.77.221"))
            got = recorders[30].wait_for(2, timeout=WAIT)
            self.assertEqual([(d.src, d.dst, d.payload) for d in got],
                             [(lan.ip(10), lan.ip(30), b"amira : before"),
                              ("10.77.221.10", "10.77.221.30", b"amira : after")])
            self.assertEqual([d.payload for d in recorders[20].datagrams()], [b"amira : before"])
            self.assert_sends_to(amira, "Sends to 10.77.221.1 to 10.77.221.254 (eth0)")
            # The others are still heard on the new network.
            recorders[30].stop()
            lan.send(30, "10.77.221.10", b"carmen : heard")
            self.assertEqual(amira.wait_items(3)[2:], ["carmen : heard"])


class NoAddressAtStartTest(NetworkCase):
    def test_an_ipv6_only_network_is_said_the_line_waits_and_goes_once_an_address_comes(self):
        with self.chat({10: "amira", 20: "bashir"}, 222) as net:
            lan = net.lan
            # Connected, on a network that gives only IPv6 addresses.
            self.ip(lan, 10, "-4", "addr", "flush", "dev", "eth0")
            lan.exec(10, ["sysctl", "-qw", "net.ipv6.conf.eth0.disable_ipv6=0"], check=True)
            self.ip(lan, 10, "addr", "add", "fd00:77:222::10/64", "dev", "eth0", "nodad")
            recorder = lan.recorder(20)
            amira = net.start(10)
            self.assert_sends_to(amira, SENDS_NOWHERE_WITHOUT_IPV4)
            amira.say("wait for me")
            self.assert_kept(amira, "wait for me", NO_IPV4)
            self.assertEqual(recorder.datagrams(), [])
            self.assertEqual(amira.items(), [], "nor is it listed")

            # An address comes, as DHCP answers: Send says so by itself, and Enter sends
            # the line still in the box.
            self.ip(lan, 10, "addr", "add", f"{lan.ip(10)}/24", "dev", "eth0")
            self.assert_follows(amira, time.monotonic(), "Sends to 10.77.222.1 to 10.77.222.254 (eth0)")
            lan.static_neighbours(10, EVERY_HOST)
            amira.say("")
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(lan.ip(10), b"amira : wait for me")])
            self.assertEqual(amira.wait_items(1), ["amira : wait for me"])
            self.assertEqual(amira.input_text(), "")


class ContainerBridgeTest(NetworkCase):
    def test_the_lan_that_comes_up_later_is_taken_over_the_bridge(self):
        with self.chat({10: "amira", 20: "bashir"}, 223) as net:
            lan, recorder, amira = self.start_behind_a_bridge(net)
            # The cable comes, and with it the gateway DHCP hands out.
            lan.link(10, True)
            self.ip(lan, 10, "route", "add", "default", "via", lan.ip(1))
            lan.static_neighbours(10, EVERY_HOST)
            on_bridge = lan.capture(10, iface="docker0")
            self.assert_swept(amira, lan, "to the room", lan.ip(10), others("10.77.223"))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(lan.ip(10), b"amira : to the room")])
            self.assertEqual([p for p in on_bridge.stop() if p.dport == CHAT_PORT], [], "nothing onto the bridge")
            self.assert_sends_to(amira, "Sends to 10.77.223.1 to 10.77.223.254 (eth0)")


class TwoAddressesTest(NetworkCase):
    def two_networks(self, net):
        """A second network on amira's link, added after the first; bashir is on both."""
        lan = net.lan
        for n in (10, 20):
            self.ip(lan, n, "addr", "add", f"10.77.219.{n}/24", "dev", "eth0")
        lan.static_neighbours(10, EVERY_HOST)
        self.neighbours(lan, 10, "10.77.219")
        return lan, lan.recorder(20)

    def test_the_first_address_is_the_one_chatted_on(self):
        with self.chat({10: "amira", 20: "bashir"}, 218) as net:
            lan, recorder = self.two_networks(net)
            amira = net.start(10)
            self.assert_swept(amira, lan, "first network", lan.ip(10), others("10.77.218"))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.dst) for d in got], [(lan.ip(10), lan.ip(20))])
            self.assert_sends_to(amira, "Sends to 10.77.218.1 to 10.77.218.254 (eth0)")

    @fails_on("windows", "Wine has no GetBestRoute2, which names the source of a route through a gateway")
    def test_a_default_route_through_the_second_network_takes_it(self):
        with self.chat({10: "amira", 20: "bashir"}, 226) as net:
            lan, recorder = self.two_networks(net)
            self.ip(lan, 10, "route", "add", "default", "via", "10.77.219.1")
            amira = net.start(10)
            self.assert_swept(amira, lan, "the route's network", "10.77.219.10", others("10.77.219"))
            got = recorder.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.dst) for d in got], [("10.77.219.10", "10.77.219.20")])
            self.assert_sends_to(amira, "Sends to 10.77.219.1 to 10.77.219.254 (eth0)")


class CarrierOnLinux(NetworkCase):
    def switch_port(self, lan, n, up):
        """The switch's side of host n's cable: down, and host n has no carrier."""
        subprocess.run([tool("ip"), "-n", lan.bridge_ns, "link", "set", f"v{n}", "up" if up else "down"],
                       check=True, capture_output=True, timeout=60)

    def test_a_cable_pulled_keeps_the_line_and_it_goes_once_the_cable_is_back(self):
        with self.chat({10: "amira", 20: "bashir"}, 224) as net:
            lan = net.lan
            recorder = lan.recorder(20)
            amira = net.start(10)
            self.switch_port(lan, 10, False)
            wait_carrier(lan, 10, "eth0", False)
            unplugged = lan.capture(10, iface="any")
            amira.say("while unplugged")
            self.assert_kept(amira, "while unplugged")
            self.assert_sends_to(amira, SENDS_NOWHERE)
            time.sleep(0.5)
            self.assertEqual([p for p in unplugged.stop() if p.dport == CHAT_PORT], [], "nothing left while unplugged")
            self.assertEqual(amira.items(), [], "nor was it listed")
            self.switch_port(lan, 10, True)
            wait_carrier(lan, 10, "eth0", True)
            amira.say("")
            self.assertEqual(amira.wait_input(""), "")
            self.assertEqual([d.payload for d in recorder.wait_for(1, timeout=WAIT)], [b"amira : while unplugged"])
            self.assertEqual(amira.wait_items(1), ["amira : while unplugged"])


class BridgeKindOnLinux(NetworkCase):
    def test_without_a_default_route_the_lan_comes_before_the_bridge(self):
        with self.chat({10: "amira", 20: "bashir"}, 225) as net:
            lan, recorder, amira = self.start_behind_a_bridge(net)
            lan.link(10, True)
            on_bridge = lan.capture(10, iface="docker0")
            amira.say("to the room")
            self.assertEqual(amira.wait_input(""), "")
            self.assertEqual([d.payload for d in recorder.wait_for(1, timeout=WAIT)], [b"amira : to the room"])
            self.assertEqual(amira.wait_items(1), ["amira : to the room"])
            time.sleep(0.5)
            self.assertEqual([p for p in on_bridge.stop() if p.dport == CHAT_PORT], [], "nothing onto the bridge")
            self.assert_sends_to(amira, "Sends to 10.77.225.1 to 10.77.225.254 (eth0)")


if __name__ == "__main__":
    unittest.main()
