"""subnetchat.exe under Wine as a desktop program, what only the Windows build has: the
end of the session while a line still goes out. Driven by real X input, read back by
form_probe.exe. The cases both builds share are in tests/lan (both_builds.py). Run as
root through CTest (SUBNETCHAT_* set there)."""

import unittest

from winelan import WAIT, WineLan

from both_builds import DesktopCase
from traffic import Recorder
from window_manager import Openbox

# Too big for the socket to hold a sweep while the absent hosts go unresolved.
BIG = 60000
PEERS = [1, 100, 254]
# Wine keeps no reason for a held sign-out: its stubs say on its fixme channel what they
# were given, which is all there is to see of it.
REASON_SAID = {"WINEDEBUG": "-all,fixme+graphics"}
REASON_SET = 'ShutdownBlockReasonCreate'
REASON_TEXT = 'L"Sending a line to the network"'
REASON_CLEARED = 'ShutdownBlockReasonDestroy'


class EndSessionTest(DesktopCase):
    """Log-off, shut-down, or the Restart Manager closing the program for an upgrade, while
    a line still goes out on a sparse LAN: the window answers WM_ENDSESSION only once the
    line is handed over to every host, so that the process may end right after."""
    LAN = WineLan

    def send(self, net, wm, letter):
        """A new copy, which sends a line too big for the socket to hold its sweep."""
        amira = net.start(10, env=REASON_SAID)
        wm.activate(amira.window)
        amira.set_input(letter * BIG)
        amira.press_enter()
        self.assertEqual(amira.wait_input(""), "")
        return amira

    def test_the_line_reaches_every_host_windows_is_told_why_and_the_program_ends_with_zero(self):
        with Openbox(self.desktop) as wm, self.chat({10: "amira", **{n: f"peer{n}" for n in PEERS}}) as net:
            recorders = {n: net.lan.recorder(n) for n in PEERS}

            # Ended the moment the window has answered, as Windows may.
            amira = self.send(net, wm, "a")
            ended = amira.probe("end-session", WAIT * 1000, "terminate")
            self.assertEqual((ended["answered"], ended["allowed"], ended["told"], ended["terminated"]),
                             (True, True, True, True), ended)
            amira.wait_exit()
            self.assert_reason_set_then_cleared(amira.stderr())

            # Left to end by itself.
            amira = self.send(net, wm, "b")
            ended = amira.probe("end-session", WAIT * 1000)
            self.assertTrue(ended["told"], ended)
            self.assertEqual(amira.wait_exit(), 0, amira.stderr())
            self.assertNotIn("subnetchat:", amira.stderr())
            self.assert_reason_set_then_cleared(amira.stderr())

            # With nothing waiting the session is not held, and no reason is given.
            idle = net.start(10, env=REASON_SAID)
            self.assertTrue(idle.probe("end-session", WAIT * 1000)["told"])
            self.assertEqual(idle.wait_exit(), 0, idle.stderr())
            self.assertNotIn(REASON_SET, idle.stderr())

            for n, recorded in Recorder.stop_all(recorders).items():
                got = [d.payload for d in recorded]
                self.assertEqual(got, [b"amira : " + b"a" * BIG, b"amira : " + b"b" * BIG], f"peer .{n}")

    def assert_reason_set_then_cleared(self, said):
        reasons = [line for line in said.splitlines() if REASON_SET in line or REASON_CLEARED in line]
        self.assertEqual(len(reasons), 2, said)
        self.assertIn(REASON_SET, reasons[0])
        self.assertIn(REASON_TEXT, reasons[0])
        self.assertIn(REASON_CLEARED, reasons[1])


if __name__ == "__main__":
    unittest.main()
