"""subnetchat.exe under Wine as a desktop program: how it asks for attention in the
background, what a paste puts into Text1, and closing it while a line still goes out. Driven by real X input and the X
clipboard, read back by form_probe.exe. Run as root through CTest (SUBNETCHAT_* set there)."""

import time
import unittest

from winelan import WAIT, WineLan

from clipboard import Clipboard
from window_manager import Openbox, RootMessages


def items(state):
    return state["form"]["text2"]["items"]


def text1(state):
    return state["form"]["Text1"]["text"]


def attention_requests(window):
    """Matches the root window requests that add (1) or remove (0) the attention state."""
    def match(message, add):
        target, kind, data = message
        return (target == window and kind == "_NET_WM_STATE" and data[0] == add
                and "_NET_WM_STATE_DEMANDS_ATTENTION" in data[1:3])
    return (lambda m: match(m, 1)), (lambda m: match(m, 0))


class AttentionTest(unittest.TestCase):
    def test_a_peers_line_in_the_background_flashes_the_window_until_it_is_activated(self):
        with WineLan({10: "amira", 20: "bashir"}, 226) as net:
            desktop = net.desktop
            with Openbox(desktop) as wm:
                amira = net.wine(10)
                amira.start()
                amira.wait_form()
                desktop._spawn(["xmessage", "-title", "another program", "elsewhere"], "xmessage",
                               env=desktop._base_env())
                elsewhere = desktop.wait_window("^another program$", timeout=WAIT)
                watch = RootMessages(desktop)
                try:
                    flashed, stopped = attention_requests(amira.window)
                    wm.activate(elsewhere)
                    # A line is judged by what Windows knows: wait until the form is not in front.
                    amira.until(lambda s: not s["form"]["foreground"], "another window in front")
                    stacking = wm.stacking()

                    net.lan.send(20, amira.address, b"bashir : are you there?")
                    self.assertEqual(items(amira.wait_items(1)), ["bashir : are you there?"])
                    self.assertTrue(watch.wait_for(flashed), watch.seen())
                    self.assertEqual(wm.active_window(), elsewhere)
                    self.assertEqual(wm.stacking(), stacking)
                    state = amira.probe("state")["form"]["text2"]
                    self.assertEqual((state["selected"], state["top"]), (-1, 0))

                    wm.activate(amira.window)
                    self.assertTrue(watch.wait_for(stopped), watch.seen())
                    amira.until(lambda s: s["form"]["foreground"], "Form1 in front")
                    # While it is the active window, a line flashes nothing.
                    before = len(watch.wait_for(flashed))
                    net.lan.send(20, amira.address, b"bashir : here")
                    amira.wait_items(2)
                    time.sleep(0.5)
                    self.assertEqual(len(watch.wait_for(flashed, timeout=0)), before)
                finally:
                    watch.close()


class ClosingTest(unittest.TestCase):
    # Too big for the socket to hold a sweep while the absent hosts go unresolved.
    BIG = 60000
    PEERS = [1, 100, 254]

    def send_then_close(self, net, wm, amira):
        amira.start()
        amira.wait_form()
        wm.activate(amira.window)
        amira.probe("fill", self.BIG, "b")
        net.desktop.key(amira.window, "Return")
        amira.until(lambda s: text1(s) == "", "Text1 emptied")
        net.desktop.key(amira.window, "alt+F4")
        deadline = time.monotonic() + 5
        while net.desktop.windows("^Form1$", pid=amira.program.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(net.desktop.windows("^Form1$", pid=amira.program.pid), [], "the window went at once")
        self.assertIsNone(amira.program.poll(), "still handing the line over")

    def test_alt_f4_during_a_sweep_the_window_goes_and_every_host_still_gets_the_line(self):
        with WineLan({10: "amira", **{n: f"peer{n}" for n in self.PEERS}}, 232) as net, \
                Openbox(net.desktop) as wm:
            recorders = {n: net.lan.recorder(n) for n in self.PEERS}
            amira = net.wine(10)
            self.send_then_close(net, wm, amira)

            second = amira.start()
            box = net.desktop.wait_window("^subnetchat$", pid=second.pid, timeout=WAIT)
            self.assertIn("UDP port 25 is already in use", amira.said(second))
            net.desktop.key(box, "Return")
            self.assertNotEqual(second.wait(WAIT), 0)

            self.assertEqual(amira.program.wait(WAIT), 0, amira.said(amira.program))
            self.assertNotIn("subnetchat:", amira.said(amira.program))
            for n, recorder in recorders.items():
                got = [d.payload for d in recorder.stop()]
                self.assertEqual(got, [b"amira : " + b"b" * self.BIG], f"peer .{n}")

    def test_a_sweep_that_cannot_end_in_time_is_given_up_and_reported(self):
        with WineLan({10: "amira", 1: "peer1"}, 233) as net, Openbox(net.desktop) as wm:
            # Each absent host's address resolution now takes 3 x 20 s to fail.
            net.lan.exec(10, ["sysctl", "-qw", "net.ipv4.neigh.eth0.retrans_time_ms=20000"], check=True)
            amira = net.wine(10)
            self.send_then_close(net, wm, amira)
            self.assertEqual(amira.program.wait(WAIT), 1)
            self.assertIn("subnetchat: The window was closed while 1 line was still being sent; after 15 seconds "
                          "it ends anyway, and some hosts may not have got it.", amira.said(amira.program))


class EndSessionTest(unittest.TestCase):
    """Log-off, shut-down, or the Restart Manager closing the program for an upgrade, while
    a line still goes out on a sparse LAN: the window answers WM_ENDSESSION only once the
    line is handed over to every host, so that the process may end right after."""
    BIG = ClosingTest.BIG
    PEERS = ClosingTest.PEERS

    def send(self, net, wm, amira, letter):
        """A new copy, which sends a line too big for the socket to hold its sweep."""
        amira.program, amira.window = amira.start(), None
        amira.wait_form()
        wm.activate(amira.window)
        amira.probe("fill", self.BIG, letter)
        net.desktop.key(amira.window, "Return")
        amira.until(lambda s: text1(s) == "", "Text1 emptied")

    def test_the_line_reaches_every_host_and_the_program_ends_with_zero(self):
        with WineLan({10: "amira", **{n: f"peer{n}" for n in self.PEERS}}, 234) as net, \
                Openbox(net.desktop) as wm:
            recorders = {n: net.lan.recorder(n) for n in self.PEERS}
            amira = net.wine(10)

            # Ended the moment the window has answered, as Windows may.
            self.send(net, wm, amira, "a")
            ended = amira.probe("end-session", WAIT * 1000, "terminate")
            self.assertEqual((ended["answered"], ended["allowed"], ended["told"], ended["terminated"]),
                             (True, True, True, True), ended)
            amira.program.wait(WAIT)

            # Left to end by itself.
            self.send(net, wm, amira, "b")
            ended = amira.probe("end-session", WAIT * 1000)
            self.assertTrue(ended["told"], ended)
            self.assertEqual(amira.program.wait(WAIT), 0, amira.said(amira.program))
            self.assertNotIn("subnetchat:", amira.said(amira.program))

            for n, recorder in recorders.items():
                got = [d.payload for d in recorder.stop()]
                self.assertEqual(got, [b"amira : " + b"a" * self.BIG, b"amira : " + b"b" * self.BIG], f"peer .{n}")


class PasteTest(unittest.TestCase):
    def paste(self, amira, text, expected, what):
        """Pastes, then types "|"; the reading once Text1 holds `expected`. The clipboard is
        held until then: Wine asks for the text as it handles the key."""
        with Clipboard(amira.desktop, text):
            amira.desktop.key(amira.window, "ctrl+v")
            amira.desktop.key(amira.window, "bar")
            return amira.until(lambda s: text1(s) == expected, what)

    def dismiss_box(self, amira):
        box = [w for w in amira.desktop.windows("^Form1$", pid=amira.program.pid) if w != amira.window]
        self.assertEqual(len(box), 1, "one message box")
        amira.desktop.key(box[0], "Return")
        amira.until(lambda s: not s["boxes"], "message box gone")

    def test_text1_takes_a_paste_as_one_line_or_refuses_it_whole_with_a_word(self):
        with WineLan({10: "amira"}, 227) as net:
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            amira.type_into_text1("", enter=False)

            # Wine brings each LF of the X clipboard as CR LF: one break, one space.
            self.paste(amira, "one\ntwo\tthree\nfour\n", "one two three four |", "the paste as one line")
            net.desktop.key(amira.window, "Return")
            self.assertEqual(items(amira.wait_items(1)), ["amira : one two three four |"])

            amira.type_into_text1("ab", enter=False)
            with Clipboard(net.desktop, "m" * 1000000):
                net.desktop.key(amira.window, "ctrl+v")
                boxes = amira.probe("wait-box", WAIT * 1000)["boxes"]
            self.assertEqual(len(boxes), 1, boxes)
            self.assertIn("not put in the box", boxes[0]["text"])
            self.assertIn("1,000,010 bytes", boxes[0]["text"])
            self.assertEqual(text1(amira.probe("state")), "ab", "nothing of it went in")
            self.dismiss_box(amira)
            net.desktop.key(amira.window, "c")
            amira.until(lambda s: text1(s) == "abc", "a key after the refused paste")

            # 8 bytes of "amira : ", 3 typed, 65,494 pasted and 1 typed: a byte short of a
            # full datagram, so that a paste of two more does not fit.
            fits = "m" * 65494
            self.paste(amira, fits, "abc" + fits + "|", "the paste that fits, whole")
            with Clipboard(net.desktop, "zz"):
                net.desktop.key(amira.window, "ctrl+v")
                self.assertEqual(len(amira.probe("wait-box", WAIT * 1000)["boxes"]), 1)
            self.dismiss_box(amira)
            net.desktop.key(amira.window, "Return")
            state = amira.until(lambda s: len(items(s)) == 2, "the long line listed")
            self.assertEqual(items(state)[1], "amira : abc" + fits + "|")
            self.assertEqual(text1(state), "")


if __name__ == "__main__":
    unittest.main()
