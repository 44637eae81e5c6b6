#!/usr/bin/python3
"""A flood of the largest datagrams under a memory limit: the program lives, within its
budget, and loses none of another host's lines.

The limit is a memory control group's (v2 or v1), 512 MB here so that the run is short;
SUBNETCHAT_TEST_MEMORY_LIMIT_MB sets another (1536 for a run as long as a user's
desktop under 1.5 GB). The program's budget is a quarter of it.
"""

import os
import time
import unittest

from chat_copy import PROGRAM, ChatCopy, DesktopTestCase
from lan import Lan
from memory_cgroup import MemoryCgroup

FLOODERS = (21, 22)
PEER = 30
LARGEST = 65507
LIMIT_MB = int(os.environ.get("SUBNETCHAT_TEST_MEMORY_LIMIT_MB", "512"))
BUDGET = min(512, LIMIT_MB // 4) << 20


def resident(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def flood_line(sender):
    return lambda i: (b"flood%d : %08d " % (sender, i)).ljust(LARGEST, b"x")


class MemoryBudget(DesktopTestCase):
    def test_a_flood_of_the_largest_datagrams_keeps_within_the_budget_and_every_other_line(self):
        hosts = {10: "hosta", PEER: "hostb", **{n: f"flood{i + 1}" for i, n in enumerate(FLOODERS)}}
        with Lan(hosts) as lan, MemoryCgroup(LIMIT_MB << 20, lan._tmp) as group:
            copy = ChatCopy(lan, self.desktop, 10, program=group.program(PROGRAM))
            try:
                group.admit(copy.pid)
                self.flood_beside_a_peer(lan, copy, group)
            finally:
                copy.proc.kill()  # ours, by its pid: the group can only go once it is empty
                copy.proc.wait(30)

    def wait_drained(self, copy, timeout=60):
        """Waits (bounded) until the program has read every datagram waiting for it;
        returns the most resident memory seen meanwhile."""
        most = 0
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and copy.proc.poll() is None:
            most = max(most, resident(copy.pid))
            with open(f"/proc/{copy.pid}/net/udp") as f:
                waiting = [int(fields[4].split(":")[1], 16) for fields in (line.split() for line in f)
                           if fields[1].endswith(":0019")]
            if waiting and not any(waiting):
                break
            time.sleep(0.02)
        return most

    def flood_beside_a_peer(self, lan, copy, group):
        copy.wait_shown()
        start = resident(copy.pid)
        most = start
        # Three times the budget from the flooders, in rounds; between two, once the
        # program has read what the kernel delivered, hostb's lines, which the kernel
        # therefore never drops with the flood's.
        rounds = 10
        count = 3 * BUDGET // LARGEST // len(FLOODERS) // rounds + 1
        peer_lines = []
        for r in range(rounds):
            floods = [lan.flood(n, lan.ip(10), count, payload=flood_line(i + 1), wait=False, timeout=300)
                      for i, n in enumerate(FLOODERS)]
            for flood in floods:
                flood.wait(300)
            most = max(most, self.wait_drained(copy))
            for i in range(3):
                peer_lines.append(f"hostb : line {len(peer_lines)} amid the flood")
                lan.send(PEER, lan.ip(10), peer_lines[-1].encode())
        self.assertIsNone(copy.proc.poll(), f"the program ended: {copy.stderr()[-400:]}")
        self.assertEqual(group.oom_kills(), 0)

        # The window still answers: a line typed goes out and comes back.
        copy.say("still here")
        rows = copy.until(lambda: copy.described_items(chars=60),
                          lambda rows: rows and rows[-1][0] == "hosta : still here", timeout=60)
        names = [name for name, _ in rows]
        self.assertEqual([n for n in names if n.startswith("hostb")], peer_lines,
                         "every line of the host that did not flood, in order")
        own = [(name, described) for name, described in rows if described]
        self.assertTrue(own, "a row says that lines were removed")
        for name, described in own:
            self.assertEqual(described, "Written by subnetchat, not received")
            self.assertRegex(name, r"^[\d,]+ lines from 10\.77\.\d+\.2[12] were removed here")
        self.assertTrue(any(n.startswith("flood") for n in names), "the flood's newest lines are listed")
        grew = most - start
        self.assertLess(grew, BUDGET + (64 << 20), f"resident set grew {grew >> 20} MB, budget {BUDGET >> 20} MB")
        print(f"\nlimit {LIMIT_MB} MB, budget {BUDGET >> 20} MB: resident set {start >> 20} MB at the start, "
              f"{most >> 20} MB at most; group peak {(group.peak() or 0) >> 20} MB; {len(rows)} rows, "
              f"{len(own)} of the program's own: {own[0][0]}", flush=True)


if __name__ == "__main__":
    unittest.main()
