#!/usr/bin/python3
"""A whole /24 at once, small enough for CI; scripts/soak runs the long version."""

import unittest

from desktop import Desktop
from soak import Soak


class WholeSubnet(unittest.TestCase):
    def test_every_host_gets_every_line_once_in_each_senders_order(self):
        with Desktop() as desktop:
            result = Soak(desktop, copies=3, lines=20).run()
        print(f"\n{result['hosts']} hosts, {result['copies']} copies x {result['lines']} lines, "
              f"{result['seconds']:.0f} s", flush=True)
        self.assertEqual(result["errors"], [])
        self.assertEqual(result["bad_hosts"], {})


if __name__ == "__main__":
    unittest.main()
