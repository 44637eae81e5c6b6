"""Links a case adds inside one host of a Lan, beside its eth0: a VPN's tun device held
open by tun_reader.py, as a VPN client holds its tunnel (without a reader it has no
carrier, and what is routed into it is dropped unseen), and a container bridge."""

import json
import os
import subprocess
import time

from processes import PYTHON, read_line

HERE = os.path.dirname(os.path.abspath(__file__))
TUN_READER = os.path.join(HERE, "tun_reader.py")


class Tunnel:
    """A tun device in host n held open by a reader, as a VPN client holds its tunnel."""

    def __init__(self, lan, n, name="t0", address="10.77.250.2/24"):
        self.proc = lan.run(n, [PYTHON, TUN_READER, "--name", name], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
        if read_line(self.proc.stdout.fileno(), time.monotonic() + 30) != "ready":
            raise AssertionError("the tun reader did not start")
        for step in (["addr", "add", address, "dev", name], ["link", "set", name, "up"]):
            lan.exec(n, ["ip", *step], check=True)

    def stop(self):
        """What went into the tunnel: {"packets": n, "udp_to_port": {port: count}}."""
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=30)
        return json.loads(out.decode().strip().splitlines()[-1])


def wait_carrier(lan, n, dev, on, timeout=30):
    """Until dev in host n has a carrier (on) or none; fails after the bounded wait."""
    deadline = time.monotonic() + timeout
    while True:
        out = lan.exec(n, ["ip", "-j", "link", "show", "dev", dev], check=True).stdout
        if ("LOWER_UP" in json.loads(out)[0]["flags"]) == on:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"{dev} in host {n}: carrier never {on}")
        time.sleep(0.05)


def container_bridge(lan, n, name="docker0", address="10.77.66.1/24"):
    """A bridge in host n for its containers, as docker0 is, with one container's link
    plugged in, once it has a carrier."""
    for step in (["link", "add", name, "type", "bridge"],
                 ["link", "add", "vethc", "type", "veth", "peer", "name", "ctr0"],
                 ["link", "set", "vethc", "master", name],
                 ["addr", "add", address, "dev", name],
                 ["link", "set", "vethc", "up"], ["link", "set", "ctr0", "up"],
                 ["link", "set", name, "up"]):
        lan.exec(n, ["ip", *step], check=True)
    wait_carrier(lan, n, name, True)
