#!/usr/bin/python3
"""Three copies of subnetchat on a virtual /24 of this machine, one per host of a Lan,
each with its own host name, on the display of the environment (scripts/demo).
Usage: demo.py PROGRAM. Ends, and removes everything it made, once the three windows
are closed, or on SIGINT or SIGTERM."""

import os
import sys

from lan import Lan

HOSTS = {10: "amira", 20: "bashir", 30: "carmen"}
SUBNET_THIRD = 99


def main(argv):
    if len(argv) != 2:
        print("usage: demo.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    try:
        with Lan(HOSTS, subnet_third=SUBNET_THIRD) as lan:
            copies = [lan.run(n, [program], env=dict(os.environ)) for n in HOSTS]
            print(f"demo: {' '.join(HOSTS.values())} on {lan.subnet}; close the three windows to end", flush=True)
            for copy in copies:
                copy.wait()
    except KeyboardInterrupt:
        return 130  # Ctrl-C: the LAN is already taken down
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
