#!/usr/bin/python3
"""What Orca says of the chat window, as speech-dispatcher gets it: others' lines spoken
wherever the focus is, a burst summed up, the own line not spoken, a row named on Tab."""

import re
import sys
import time

from chat_copy import ChatCopy, DesktopTestCase
from lan import Lan
from screen_reader import ScreenReader, orca_version

# How long a case waits for Orca to say something; how long the lines took is printed.
WAIT = 10
GAP = 3.0  # the program's least time between two utterances of its own

NEW_LINES = re.compile(r"(\d+) new lines?")


def lines_told(text):
    """How many lines an utterance of the program's tells of: 1 for a line, N for "N new lines"."""
    counted = NEW_LINES.search(text)
    return int(counted.group(1)) if counted else 1


class HeardByOrca(DesktopTestCase):
    def setUp(self):
        print(f"Orca {orca_version()}", file=sys.stderr)
        self.orca = ScreenReader(self.desktop)
        self.addCleanup(self.orca.close)
        self.lan = Lan({10: "hosta", 20: "hostb", 30: "hostc"})
        self.addCleanup(self.lan.close)

    def start(self, n, read=True):
        """A copy in host n, in front, once Orca has read its input box (read=False: a
        second copy, which Orca 43 takes for the first window, its twin, and does not read)."""
        since = time.time()
        copy = ChatCopy(self.lan, self.desktop, n).wait_shown()
        copy.focus_window()
        if read:
            self.orca.wait_said(lambda text: text.startswith("Message"), WAIT, since=since)
        self.orca.quiet_for(0.5, WAIT)
        return copy

    def spoken(self, line, sent):
        """Waits for Orca to say `line`, sent at `sent`; prints how long it took."""
        at, text = self.orca.wait_said(lambda text: line in text, WAIT, since=sent)
        print(f"{line!r} spoken {1000 * (at - sent):.0f} ms after it was sent: {text!r}", file=sys.stderr)
        return text

    def send(self, line, to=10):
        sent = time.time()
        self.lan.send(20, self.lan.ip(to), line.encode())
        return sent

    def test_others_lines_are_spoken_a_burst_summed_up_and_the_own_line_not(self):
        a = self.start(10)
        self.spoken("hostb : one", self.send("hostb : one"))

        # Ten more at once, and later one alone: every line told of, in few utterances.
        since = time.time()
        self.lan.flood(20, self.lan.ip(10), 10, payload=lambda i: b"hostb : burst %d" % i, pace=0.05)
        self.assertEqual(len(a.wait_items(11)), 11)
        self.orca.wait_said(lambda text: NEW_LINES.search(text) is not None, WAIT, since=since)
        self.orca.quiet_for(GAP, 3 * WAIT)
        told = [text for text in self.orca.said(since) if "hostb :" in text or NEW_LINES.search(text)]
        self.assertLessEqual(len(told), 2, f"a flood of speech: {told}")
        self.assertEqual(sum(lines_told(text) for text in told), 10, told)
        self.spoken("hostb : alone", self.send("hostb : alone"))

        since = time.time()
        a.say("mine")
        self.assertEqual(a.wait_items(13)[-1], "hosta : mine")
        time.sleep(GAP)  # the own line is not told of later either
        self.assertFalse([text for text in self.orca.said(since) if "hosta : mine" in text or "new line" in text],
                         self.orca.said(since))
        self.assertEqual(a.focused(), "input")

    def test_tab_into_the_list_names_a_row_and_lines_are_spoken_there(self):
        a = self.start(10)
        for line in ("hostb : first", "hostb : newest"):
            self.spoken(line, self.send(line))
            time.sleep(GAP)
        self.orca.quiet_for(0.5, WAIT)

        since = time.time()
        a.key("Tab")
        a.key("Tab")
        self.orca.wait_said(lambda text: "Messages" in text, WAIT, since=since)
        self.spoken("hostb : newest", since)
        since = time.time()
        a.key("Up")
        self.spoken("hostb : first", since)
        since = time.time()
        a.key("Down")
        self.spoken("hostb : newest", since)
        self.assertEqual(a.focused(), "list")

        self.spoken("hostb : while in the list", self.send("hostb : while in the list"))
        self.assertEqual(a.focused(), "list")

    def test_a_line_is_spoken_while_the_window_is_in_the_background(self):
        a = self.start(10)
        self.start(30, read=False)  # in front now
        self.assertFalse(a.active())
        self.spoken("hostb : behind", self.send("hostb : behind", to=10))


if __name__ == "__main__":
    import unittest
    unittest.main()
