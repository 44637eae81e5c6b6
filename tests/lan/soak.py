#!/usr/bin/python3
"""A whole /24: every host number 1 to 254 present, a few copies of subnetchat among them,
recorders on all the others. Each copy sends its lines, some of them back to back, all
copies at once; then every host must have every line exactly once, in each sender's order.

  /usr/bin/python3 tests/lan/soak.py [--copies 5] [--lines 100]   (as root)

tests/lan/test_soak.py runs a small version of the same code in CI.
"""

import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chat_copy import ChatCopy  # noqa: E402
from desktop import Desktop  # noqa: E402
from errors import LanError  # noqa: E402
from keyboard import Keyboard  # noqa: E402
from lan import Lan  # noqa: E402
from traffic import Recorder  # noqa: E402

SUBNET_THIRD = 124
# Every fifth line starts a run typed back to back: this many lines, one Enter after another.
BACK_TO_BACK = 3


def copy_hosts(copies):
    """Host numbers for the copies, spread over the /24, its ends included."""
    if copies == 1:
        return [1]
    return sorted({1 + round(i * 253 / (copies - 1)) for i in range(copies)})


def line_text(i):
    # Some lines in Arabic, all distinct, none a prefix of another.
    return f"line {i:04d}" + (" مرحبا" if i % 7 == 3 else "")


def plan(lines):
    """The lines in groups: one alone goes through the accessibility bus (no focus
    needed, so copies send at the same time); a group is typed back to back, on the
    keyboard (Latin letters only)."""
    groups, i = [], 0
    while i < lines:
        group = [i]
        while (i % 5 == 4 and len(group) < BACK_TO_BACK and group[-1] + 1 < lines
               and line_text(group[-1]).isascii() and line_text(group[-1] + 1).isascii()):
            group.append(group[-1] + 1)
        groups.append(group)
        i = group[-1] + 1
    return groups


class Soak:
    def __init__(self, desktop, copies, lines, log=print):
        self.desktop, self.copies, self.lines, self.log = desktop, copies, lines, log
        self.focus = threading.Lock()
        self.errors = []

    def send_all(self, copy):
        try:
            for group in plan(self.lines):
                texts = [line_text(i) for i in group]
                if len(texts) == 1:
                    copy.set_input(texts[0])
                    self.desktop.press(copy.pid, "Send")
                else:
                    with self.focus:
                        self.desktop.focus(copy.window)
                        self.keyboard.type("".join(t + "\n" for t in texts))
                if copy.wait_input("") != "":
                    raise LanError(f"the input box kept {copy.input_text()!r}")
        except Exception as e:  # reported by run()
            self.errors.append(f"host {copy.n}: {e}")

    def run(self):
        started = time.monotonic()
        hosts = list(range(1, 255))
        chat = copy_hosts(self.copies)
        with Lan({n: (f"chat{n}" if n in chat else f"host{n}") for n in hosts}, subnet_third=SUBNET_THIRD) as lan:
            self.log(f"soak: {len(hosts)} hosts made in {time.monotonic() - started:.0f} s")
            recorders = lan.recorders([n for n in hosts if n not in chat])
            copies = [ChatCopy(lan, self.desktop, n) for n in chat]
            for copy in copies:
                copy.wait_shown(timeout=120)
            self.log(f"soak: {len(recorders)} recorders and {len(copies)} copies ready "
                     f"after {time.monotonic() - started:.0f} s")

            self.keyboard = Keyboard(self.desktop.display)
            sending = time.monotonic()
            threads = [threading.Thread(target=self.send_all, args=(copy,)) for copy in copies]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=60 + 5 * self.lines)
            if any(t.is_alive() for t in threads):
                self.errors.append("sending did not finish")
            self.keyboard.close()
            self.log(f"soak: {self.copies} x {self.lines} lines sent in {time.monotonic() - sending:.0f} s")

            expected = {lan.ip(n): [f"chat{n} : {line_text(i)}".encode() for i in range(self.lines)] for n in chat}
            total = self.copies * self.lines
            deadline = time.monotonic() + 120
            for rec in recorders.values():
                rec.wait_for(total, timeout=max(0, deadline - time.monotonic()))
            time.sleep(1)  # nothing more may come

            result = {"hosts": len(hosts), "copies": len(copies), "lines": self.lines, "bad_hosts": {}}
            for n, recorded in Recorder.stop_all(recorders).items():
                got = {}
                for d in recorded:
                    got.setdefault(d.src, []).append(d.payload)
                if got != expected:
                    result["bad_hosts"][n] = describe(got, expected)
            for copy in copies:
                items = copy.items_from(0)
                got = {}
                for item in items:
                    sender = item.split(" : ", 1)[0]
                    got.setdefault(lan.ip(int(sender[4:])) if sender.startswith("chat") else sender, []).append(
                        item.encode())
                if got != expected:
                    result["bad_hosts"][copy.n] = describe(got, expected)
                if copy.proc.poll() is not None:
                    self.errors.append(f"the copy in host {copy.n} ended ({copy.proc.returncode})")
            result["errors"] = self.errors
            result["seconds"] = time.monotonic() - started
            return result


def describe(got, expected):
    """What is wrong at one host, briefly."""
    problems = []
    for src, lines in expected.items():
        seen = got.get(src, [])
        missing = len(set(lines) - set(seen))
        twice = len(seen) - len(set(seen))
        if missing or twice or [x for x in seen if x in lines] != [x for x in lines if x in seen]:
            problems.append(f"from {src}: {len(seen)} of {len(lines)}, {missing} missing, {twice} twice"
                            + ("" if missing or twice else ", out of order"))
    for src in set(got) - set(expected):
        problems.append(f"{len(got[src])} from {src}, which sent none")
    return "; ".join(problems) or "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--copies", type=int, default=5)
    parser.add_argument("--lines", type=int, default=100)
    args = parser.parse_args()
    if not 1 <= args.copies <= 10 or not 1 <= args.lines <= 1000:
        sys.exit("soak: 1..10 copies of 1..1000 lines")
    with Desktop() as desktop:
        result = Soak(desktop, args.copies, args.lines).run()
    bad = result["bad_hosts"]
    print(f"soak: {result['hosts']} hosts, {result['copies']} copies x {result['lines']} lines, "
          f"{result['seconds']:.0f} s: "
          + ("every host got every line exactly once, in each sender's order" if not bad and not result["errors"]
             else f"{len(bad)} hosts wrong"))
    for n, problem in sorted(bad.items())[:20]:
        print(f"  host {n}: {problem}")
    for e in result["errors"]:
        print(f"  {e}")
    sys.exit(1 if bad or result["errors"] else 0)


if __name__ == "__main__":
    main()
