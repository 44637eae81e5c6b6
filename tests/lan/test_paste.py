#!/usr/bin/python3
"""Pastes into the input box through the X clipboard, with real key presses: line breaks
become spaces, a line too long ever to be sent is refused whole and the user told why,
and the box takes keys at once afterwards; either build (both_builds.py)."""

import unittest

from both_builds import BothBuilds
from clipboard import Clipboard


class Pastes(BothBuilds):
    # Under Wine, each LF of the X clipboard comes as CR LF: one break still, one space.
    BREAKS = [("LF", "one\ntwo\tthree\nfour\n"), ("CR LF", "one\ntwo\tthree\r\nfour\n")]
    # 8 bytes of "hosta : ", 3 typed, 65,494 pasted and 1 typed: one byte short of a full
    # datagram, so a paste of two more does not fit. In UTF-8 and in UTF-16 the counts differ.
    FITS = [("ASCII", "m" * 65494), ("Arabic", "\u0645" * 32747)]

    def paste(self, copy, text, expected):
        """Pastes, then types "|"; returns the box once it holds `expected`, or at the deadline.
        The clipboard is held until then: the program asks for the text as it takes the key."""
        with Clipboard(self.desktop, text):
            copy.key("ctrl+v")
            copy.key("bar")
            return copy.wait_input(expected)

    def refused(self, copy, text):
        """Pastes text that does not fit; returns what the message says once it shows."""
        with Clipboard(self.desktop, text):
            copy.key("ctrl+v")
            return copy.wait_message("not put in the box")[1]

    def test_line_breaks_and_tabs_become_spaces_and_the_line_goes_out_so(self):
        with self.chat({10: "hosta"}) as chat:
            copy = chat.start(10)
            copy.focus_window()
            self.assertEqual(copy.wait_focus("input"), "input")
            listed = []
            for name, text in self.BREAKS:
                with self.subTest(name):
                    self.assertEqual(self.paste(copy, text, "one two three four |"), "one two three four |")
                    copy.press_enter()
                    listed.append("hosta : one two three four |")
                    self.assertEqual(copy.wait_items(len(listed)), listed)
                    self.assertEqual(copy.wait_input(""), "")

    def test_a_paste_too_long_ever_to_send_is_refused_whole_with_a_word_and_one_that_fits_is_taken(self):
        with self.chat({10: "hosta"}) as chat:
            copy = chat.start(10)
            copy.type("ab")
            said = self.refused(copy, "m" * 1000000)
            self.assertIn("1,000,010 bytes", said)
            self.assertIn("65,507", said)
            self.assertEqual(copy.input_text(), "ab", "nothing of it went in")
            copy.dismiss_message()
            copy.key("c")
            self.assertEqual(copy.wait_input("abc"), "abc")

            listed = []
            for name, fits in self.FITS:
                with self.subTest(name):
                    if listed:
                        copy.type("abc")
                    self.assertEqual(self.paste(copy, fits, "abc" + fits + "|"), "abc" + fits + "|")
                    self.refused(copy, "zz")
                    copy.dismiss_message()
                    copy.press_enter()
                    listed.append("hosta : abc" + fits + "|")
                    self.assertEqual(copy.wait_items(len(listed)), listed)
                    self.assertEqual(copy.wait_input(""), "")


if __name__ == "__main__":
    unittest.main()
