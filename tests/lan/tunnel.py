"""A tun device in one host of a Lan, held open by tun_reader.py as a VPN client holds
its tunnel: without a reader it has no carrier, and what is routed into it is dropped
unseen."""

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
