#!/usr/bin/python3
"""Rows copied from the message list as users copy them, by Ctrl+C, Ctrl+Insert and the
context menu, read back from the X clipboard; and a long row read to its end by
keyboard; either build (both_builds.py)."""

import unittest

from both_builds import BothBuilds
from clipboard import Clipboard, clipboard_text

LONG = "hostb : " + " ".join(f"word{i:03d}" for i in range(60)) + " end"  # some 500 characters
HELD = "held before"


class CopyAndReadSideways(BothBuilds):
    def listed(self, chat, lines):
        copy = chat.start(10)
        for line in lines:
            chat.lan.send(20, chat.lan.ip(10), line.encode())
        self.assertEqual(copy.wait_items(len(lines)), lines)
        copy.focus_window()
        return copy

    def copied(self, copy):
        """The clipboard once it holds something else than HELD, or at the deadline."""
        return copy.until(lambda: clipboard_text(self.desktop), lambda text: text not in (None, HELD), timeout=30)

    def test_a_row_copies_by_its_keys_and_from_the_menu_and_all_of_them_by_select_all(self):
        lines = [LONG, "hostb : 10.77.0.20, port 25", "hostb : \u0645\u0631\u062d\u0628\u0627"]
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            copy = self.listed(chat, lines)
            copy.click_row(1)
            self.assertEqual(copy.wait_focus("list"), "list")
            for keys in ("ctrl+c", "ctrl+Insert"):
                with self.subTest(keys), Clipboard(self.desktop, HELD):
                    copy.key(keys)
                    self.assertEqual(self.copied(copy), lines[1])

            with self.subTest("the menu of a right-click, Copy"), Clipboard(self.desktop, HELD):
                copy.click_row(0, button=3)  # the row clicked on is the one copied
                copy.key("c")
                self.assertEqual(self.copied(copy), LONG, "the long row whole")

            with self.subTest("the menu of the Menu key, Select all"), Clipboard(self.desktop, HELD):
                copy.key("Menu")
                copy.key("a")
                copy.key("ctrl+c")
                # One row a line: a line end between them, none after the last.
                self.assertEqual(self.copied(copy), "\n".join(lines))
            self.assertEqual(copy.list_view(), (0, 0), "the first row selected, nothing scrolled")

    def test_end_and_home_and_the_wheel_with_shift_read_a_long_row_sideways_the_current_row_staying(self):
        with self.chat({10: "hosta", 20: "hostb"}) as chat:
            copy = self.listed(chat, ["hostb : hi", LONG, "hostb : ok"])
            copy.click_row(1)
            self.assertEqual(copy.wait_focus("list"), "list")
            # Where it shows the rows from at the start: a frame's width off on some builds.
            start, shown_to, widest = copy.list_sideways()
            self.assertLess(shown_to, widest, "the long row is wider than the list")

            copy.key("End")
            shown_from, shown_to, widest = copy.wait_sideways(lambda now, end, widest: end >= widest)
            self.assertGreaterEqual(shown_to, widest, "End shows the row to its end")
            copy.key("Left")
            stepped_from, _, _ = copy.wait_sideways(lambda now, end, widest: now < shown_from)
            self.assertGreater(stepped_from, shown_from - 20, "Left goes back a step, a character")
            self.assertLess(stepped_from, shown_from)
            copy.key("Home")
            self.assertEqual(copy.wait_sideways(lambda now, end, widest: now == start)[0], start)
            copy.key("Right")
            stepped_from, _, _ = copy.wait_sideways(lambda now, end, widest: now > start)
            self.assertGreater(stepped_from, start)
            self.assertLess(stepped_from, start + 20)
            self.assertEqual(copy.list_view(), (1, 0), "the current row stays, the list is not scrolled down")

            # Shift and the wheel down read on to the right, a few characters a notch; up, back.
            copy.key("Home")
            copy.wait_sideways(lambda now, end, widest: now == start)
            copy.wheel_list("down", shift=True)
            turned_from, _, _ = copy.wait_sideways(lambda now, end, widest: now > start)
            self.assertGreater(turned_from, start)
            self.assertLess(turned_from, start + 100)
            copy.wheel_list("up", shift=True)
            self.assertEqual(copy.wait_sideways(lambda now, end, widest: now == start)[0], start)
            self.assertEqual(copy.list_view(), (1, 0), "the wheel with Shift scrolls no row")


if __name__ == "__main__":
    unittest.main()
