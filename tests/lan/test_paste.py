#!/usr/bin/python3
"""Pastes into the input box through the X clipboard, with real key presses: line breaks
become spaces, a line too long ever to be sent is refused whole and the user told why,
and the box takes keys at once afterwards."""

import unittest

from chat_copy import ChatCopy, DesktopTestCase
from clipboard import Clipboard
from lan import Lan


class Pastes(DesktopTestCase):
    def paste(self, copy, text, expected):
        """Pastes, then types "|"; returns the box once it holds `expected`, or at the deadline.
        The clipboard is held until then: the program asks for the text as it takes the key."""
        with Clipboard(self.desktop, text):
            self.desktop.key(copy.window, "ctrl+v")
            self.desktop.key(copy.window, "bar")
            return copy.wait_input(expected)

    def dismiss_box(self, copy):
        boxes = [w for w in self.desktop.windows("^Form1$", pid=copy.pid) if w != copy.window]
        self.assertEqual(len(boxes), 1, "one message box")
        self.desktop.key(boxes[0], "Return")

    def test_line_breaks_and_tabs_become_spaces_and_the_line_goes_out_so(self):
        with Lan({10: "hosta"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.desktop.focus(copy.window)
            self.assertEqual(self.paste(copy, "one\ntwo\tthree\r\nfour\n", "one two three four |"),
                             "one two three four |")
            copy.press_enter()
            self.assertEqual(copy.wait_items(1), ["hosta : one two three four |"])

    def test_a_paste_too_long_ever_to_send_is_refused_whole_with_a_word_and_one_that_fits_is_taken(self):
        with Lan({10: "hosta"}) as lan:
            copy = ChatCopy(lan, self.desktop, 10).wait_shown()
            self.desktop.focus(copy.window)
            copy.type("ab")
            with Clipboard(self.desktop, "m" * 1000000):
                self.desktop.key(copy.window, "ctrl+v")
                said = copy.wait_text("not put in the box")
            self.assertTrue(said, "a message says why")
            self.assertIn("1,000,010 bytes", said[0])
            self.assertIn("65,507", said[0])
            self.assertEqual(copy.input_text(), "ab", "nothing of it went in")
            self.dismiss_box(copy)
            copy.type("c")
            self.assertEqual(copy.wait_input("abc"), "abc")

            # 8 bytes of "hosta : ", 3 typed, 65,494 pasted and 1 typed: one byte short of a
            # full datagram, so a paste of two more does not fit.
            fits = "\u0645" * 32747
            self.assertEqual(self.paste(copy, fits, "abc" + fits + "|"), "abc" + fits + "|")
            with Clipboard(self.desktop, "zz"):
                self.desktop.key(copy.window, "ctrl+v")
                self.assertTrue(copy.wait_text("not put in the box"))
            self.dismiss_box(copy)
            copy.press_enter()
            self.assertEqual(copy.wait_items(1), ["hosta : abc" + fits + "|"])
            self.assertEqual(copy.wait_input(""), "")


if __name__ == "__main__":
    unittest.main()
