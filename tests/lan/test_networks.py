#!/usr/bin/python3
"""Networks as real computers sit on them: a line goes to the LAN's hosts and nowhere
else (not into a tunnel, through a router or onto a container bridge), follows the
network when it changes, and is never reported as sent when it could not go."""

import subprocess
import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase
from host_links import Tunnel, container_bridge, wait_carrier
from lan import Lan
from processes import tool

NOT_CONNECTED = "not connected to a network: check the cable or Wi-Fi"


class NetworkTest(DesktopTestCase):
    def ip(self, lan, n, *args):
        lan.exec(n, ["ip", *args], check=True)

    def switch_port(self, lan, n, up):
        """The switch's side of host n's cable: down, and host n has no carrier."""
        subprocess.run([tool("ip"), "-n", lan.bridge_ns, "link", "set", f"v{n}", "up" if up else "down"],
                       check=True, capture_output=True, timeout=60)

    def payloads(self, recorder, count, src=None):
        return [d.payload.decode() for d in recorder.wait_for(count) if src is None or d.src == src]

    def dismiss(self, copy):
        self.desktop.press(copy.pid, "OK")
        deadline = time.monotonic() + 30
        while any(NOT_CONNECTED in t for t in copy.shown_texts()):
            self.assertLess(time.monotonic(), deadline, "the message stayed")
            time.sleep(0.1)
        self.desktop.focus(copy.window)
        while "focused" not in self.desktop.find(copy.pid, "Message")["states"]:
            self.assertLess(time.monotonic(), deadline, "the input box never had the focus back")
            time.sleep(0.1)

    def assert_kept(self, copy, line):
        """Enter left the line in the box and said why."""
        self.assertTrue(copy.wait_text(NOT_CONNECTED), "the user is told to check the cable")
        self.assertEqual(copy.input_text(), line)

    def send_description(self, copy):
        return self.desktop.find(copy.pid, "Send").get("description", "")

    def wait_description(self, copy, good, timeout=30):
        """Whether Send's description came to satisfy `good` within the time."""
        deadline = time.monotonic() + timeout
        while not good(self.send_description(copy)):
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.2)
        return True


class FullTunnel(NetworkTest):
    def check_tunnel(self, routes):
        with Lan({10: "hosta", 20: "hostb", 30: "hostc"}, subnet_third=60) as lan:
            recorders = lan.recorders([20, 30])
            tunnel = Tunnel(lan, 10)
            for route in routes:
                self.ip(lan, 10, "route", "add", *route)
            leaving = lan.capture(10)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            copy.say("to the room")
            self.assertEqual(copy.wait_input(""), "")
            for n in (20, 30):
                self.assertEqual(self.payloads(recorders[n], 1), ["hosta : to the room"])
            self.assertEqual(copy.wait_items(1), ["hosta : to the room"], "its own line comes back")
            time.sleep(0.5)
            self.assertEqual(tunnel.stop()["udp_to_port"].get("25", 0), 0, "nothing went into the tunnel")
            out = {p.dst for p in leaving.stop() if p.dport == 25 and p.src == lan.ip(10)}
            self.assertLessEqual({lan.ip(20), lan.ip(30)}, out)
            self.assertEqual({d.rsplit(".", 1)[0] for d in out}, {lan.prefix}, "only to the LAN")
            self.assertEqual(self.send_description(copy), f"Sends to {lan.prefix}.1 to {lan.prefix}.254 (eth0)")
            copy.close()

    def test_a_tunnel_holding_the_default_route(self):
        self.check_tunnel([["default", "dev", "t0"]])

    def test_a_tunnel_with_two_halves_beside_the_lans_default_route(self):
        self.check_tunnel([["default", "via", "10.77.60.1", "dev", "eth0"],
                           ["0.0.0.0/1", "dev", "t0"], ["128.0.0.0/1", "dev", "t0"]])


class Slash25(NetworkTest):
    def test_the_hosts_behind_the_router_never_get_the_line(self):
        # 10.77.61.0/25 and 10.77.61.128/25 on one switch, host 1 routing between them.
        with Lan({1: "router", 10: "hosta", 20: "hostb", 200: "hostz"}, subnet_third=61) as lan:
            for n in (10, 20, 200):
                self.ip(lan, n, "addr", "flush", "dev", "eth0")
            self.ip(lan, 1, "addr", "add", "10.77.61.129/25", "dev", "eth0")
            self.ip(lan, 1, "addr", "del", "10.77.61.1/24", "dev", "eth0")
            self.ip(lan, 1, "addr", "add", "10.77.61.1/25", "dev", "eth0")
            lan.exec(1, ["sysctl", "-qw", "net.ipv4.ip_forward=1"], check=True)
            for n, address, gateway in ((10, "10.77.61.10/25", "10.77.61.1"), (20, "10.77.61.20/25", "10.77.61.1"),
                                        (200, "10.77.61.200/25", "10.77.61.129")):
                self.ip(lan, n, "addr", "add", address, "dev", "eth0")
                self.ip(lan, n, "route", "add", "default", "via", gateway)
            near, far = lan.recorder(20), lan.recorder(200)
            at_router = lan.capture(1)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            copy.say("this half only")
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual(self.payloads(near, 1), ["hosta : this half only"])
            self.assertEqual(copy.wait_items(1), ["hosta : this half only"])
            time.sleep(1)
            self.assertEqual(far.stop(), [], "the neighbouring subnet never gets it")
            routed = [p for p in at_router.stop() if p.dport == 25 and p.src == "10.77.61.10"]
            self.assertEqual({p.dst for p in routed}, {"10.77.61.1"}, "only the router itself, as a host of the /25")
            self.assertEqual(self.send_description(copy), "Sends to 10.77.61.1 to 10.77.61.126 (eth0)")
            copy.close()


class AddressMoves(NetworkTest):
    def test_the_line_follows_the_address_to_another_slash24(self):
        with Lan({10: "hosta", 20: "hostb"}, subnet_third=62) as lan:
            recorder = lan.recorder(20)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            copy.say("on the old network")
            self.assertEqual(self.payloads(recorder, 1), ["hosta : on the old network"])
            # DHCP hands out another network: both hosts move, the old one is gone.
            for n in (10, 20):
                self.ip(lan, n, "addr", "flush", "dev", "eth0")
                self.ip(lan, n, "addr", "add", f"10.77.63.{n}/24", "dev", "eth0")
            leaving = lan.capture(10)
            copy.say("on the new network")
            self.assertEqual(copy.wait_input(""), "")
            got = recorder.wait_for(2)
            self.assertEqual([(d.src, d.payload) for d in got][1:], [("10.77.63.10", b"hosta : on the new network")])
            self.assertEqual(copy.wait_items(2), ["hosta : on the old network", "hosta : on the new network"])
            out = {p.dst for p in leaving.stop() if p.dport == 25}
            self.assertIn("10.77.63.20", out)
            self.assertEqual({d.rsplit(".", 1)[0] for d in out}, {"10.77.63"}, "nothing to the old /24")
            self.assertEqual(self.send_description(copy), "Sends to 10.77.63.1 to 10.77.63.254 (eth0)")
            # The others are still heard on the new network.
            lan.send(20, "10.77.63.10", b"hostb : heard")
            self.assertEqual(copy.wait_items(3)[2:], ["hostb : heard"])
            copy.close()


class Carrier(NetworkTest):
    def test_a_cable_pulled_keeps_the_line_and_it_goes_once_the_cable_is_back(self):
        with Lan({10: "hosta", 20: "hostb"}, subnet_third=64) as lan:
            recorder = lan.recorder(20)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.switch_port(lan, 10, False)
            wait_carrier(lan, 10, "eth0", False)
            unplugged = lan.capture(10, iface="any")
            copy.say("while unplugged")
            self.assert_kept(copy, "while unplugged")
            self.assertTrue(self.wait_description(copy, lambda said: said.startswith("Not connected")))
            self.dismiss(copy)
            time.sleep(0.5)
            self.assertEqual([p for p in unplugged.stop() if p.dport == 25], [], "nothing left while unplugged")
            self.assertEqual(copy.items(), [], "nor was it listed")
            self.switch_port(lan, 10, True)
            wait_carrier(lan, 10, "eth0", True)
            copy.press_enter()
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual(self.payloads(recorder, 1), ["hosta : while unplugged"])
            self.assertEqual(copy.wait_items(1), ["hosta : while unplugged"])
            copy.close()


class NoAddressAtStart(NetworkTest):
    def test_started_before_the_network_it_sends_once_there_is_an_address(self):
        with Lan({10: "hosta", 20: "hostb"}, subnet_third=65) as lan:
            recorder = lan.recorder(20)
            self.ip(lan, 10, "addr", "flush", "dev", "eth0")
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            copy.say("early")
            self.assert_kept(copy, "early")
            self.dismiss(copy)
            self.ip(lan, 10, "addr", "add", "10.77.65.10/24", "dev", "eth0")
            copy.press_enter()
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual(self.payloads(recorder, 1), ["hosta : early"])
            self.assertEqual(copy.wait_items(1), ["hosta : early"])
            copy.close()


class ContainerBridge(NetworkTest):
    def test_the_lan_that_comes_up_later_is_taken_over_the_bridge(self):
        with Lan({10: "hosta", 20: "hostb"}, subnet_third=67) as lan:
            recorder = lan.recorder(20)
            lan.link(10, False)
            container_bridge(lan, 10)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.assertEqual(self.send_description(copy), "Sends to 10.77.66.1 to 10.77.66.254 (docker0)")
            lan.link(10, True)
            on_bridge = lan.capture(10, iface="docker0")
            copy.say("to the room")
            self.assertEqual(copy.wait_input(""), "")
            self.assertEqual(self.payloads(recorder, 1), ["hosta : to the room"])
            self.assertEqual(copy.wait_items(1), ["hosta : to the room"])
            time.sleep(0.5)
            self.assertEqual([p for p in on_bridge.stop() if p.dport == 25], [], "nothing onto the bridge")
            self.assertEqual(self.send_description(copy), "Sends to 10.77.67.1 to 10.77.67.254 (eth0)")
            copy.close()


class TwoAddresses(NetworkTest):
    def test_the_gateways_network_whichever_address_came_first(self):
        with Lan({10: "hosta", 20: "hostb", 30: "hostc"}, subnet_third=68) as lan:
            # host 30 on a second network of the same switch; host a on both, the second
            # one holding the default route.
            self.ip(lan, 30, "addr", "flush", "dev", "eth0")
            self.ip(lan, 30, "addr", "add", "10.77.69.30/24", "dev", "eth0")
            self.ip(lan, 10, "addr", "add", "10.77.69.10/24", "dev", "eth0")
            first, second = lan.recorder(20), lan.recorder(30)
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.assertEqual(self.send_description(copy), "Sends to 10.77.68.1 to 10.77.68.254 (eth0)")
            copy.say("no route: the first address")
            self.assertEqual(self.payloads(first, 1), ["hosta : no route: the first address"])
            self.ip(lan, 10, "route", "add", "default", "via", "10.77.69.1")
            copy.say("the route's network")
            self.assertEqual(self.payloads(second, 1), ["hosta : the route's network"])
            time.sleep(0.5)
            self.assertEqual(len(first.stop()), 1)
            self.assertEqual(len(second.stop()), 1)
            self.assertEqual(self.send_description(copy), "Sends to 10.77.69.1 to 10.77.69.254 (eth0)")
            copy.close()


if __name__ == "__main__":
    unittest.main()
