#!/usr/bin/python3
"""Every line readable: long lines scroll to their end, and screen readers hear new lines."""

import subprocess
import time
import unittest

from chat_copy import ChatCopy, DesktopTestCase, LinuxLan
from lan import Lan

LONG = "hostb : " + " ".join(f"word{i:03d}" for i in range(40))  # some 300 characters


def qt_version():
    out = subprocess.run(["/usr/lib/qt6/bin/qtpaths6", "--qt-version"], capture_output=True, text=True).stdout
    return tuple(int(p) for p in out.strip().split(".")[:2])


class LongLines(DesktopTestCase):
    def test_a_long_line_then_a_short_one_can_be_scrolled_to_its_end(self):
        with LinuxLan(self.desktop, {10: "hosta", 20: "hostb"}) as chat:
            lan = chat.lan
            copy = chat.start(10)
            lan.send(20, lan.ip(10), LONG.encode())
            lan.send(20, lan.ip(10), b"hostb : hi")
            self.assertEqual(copy.wait_items(2), [LONG, "hostb : hi"])
            _, shown_to, widest = copy.list_sideways()
            self.assertLess(shown_to, widest, "the long row is wider than the list")
            copy.scroll_list_right()
            _, shown_to, widest_now = copy.list_sideways()
            self.assertEqual(widest_now, widest)
            self.assertGreaterEqual(shown_to, widest, "scrolled, the list shows the long row to its end")
            self.assertEqual(copy.items(), [LONG, "hostb : hi"])  # the text as it came, whole


class ScreenReaders(DesktopTestCase):
    def test_a_listener_hears_each_line_and_is_told_of_others_lines_at_most_once_a_gap(self):
        with Lan({10: "hosta", 20: "hostb"}) as lan:
            a = ChatCopy(lan, self.desktop, 10).wait_shown()
            heard = self.desktop.listen(a.pid, ["object:children-changed", "object:announcement",
                                                "object:state-changed:showing"], seconds=9)
            lines = ["hostb : one", "hostb : two", "hostb : three"]
            for line in lines:
                lan.send(20, lan.ip(10), line.encode())
                time.sleep(0.3)
            a.say("mine")  # the own line comes back: listed, but not announced
            self.assertEqual(a.wait_items(4), lines + ["hosta : mine"])
            events = heard()

            added = [e["data"]["name"] for e in events if e["type"] == "object:children-changed:add"
                     and e.get("source_name") == "Messages" and isinstance(e.get("data"), dict)]
            for line in lines + ["hosta : mine"]:
                self.assertIn(line, added, f"no children-changed:add for {line!r} in {events}")
            announced = [e["data"] for e in events if e["type"].startswith("object:announcement")]
            notified = [" ".join([e["source_name"]] + e["source_labels"]).strip() for e in events
                        if e["type"] == "object:state-changed:showing" and e.get("source_role") == "notification"
                        and e["detail1"] == 1]
            # The first at once, the two that followed within the gap counted after it: as
            # announcements where Qt has them, else as a notification shown, which Orca 43 reads.
            said = ["hostb : one", "2 new lines"]
            if qt_version() >= (6, 8):
                self.assertEqual((announced, notified), (said, []))
            else:
                self.assertEqual((announced, notified), ([], said))


if __name__ == "__main__":
    unittest.main()
