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


class EndSessionTest(DesktopCase):
    """Log-off, shut-down, or the Restart Manager closing the program for an upgrade, while
    a line still goes out on a sparse LAN: the window answers WM_ENDSESSION only once the
    line is handed over to every host, so that the process may end right after."""
    LAN = WineLan

    def send(self, net, wm, letter):
        """A new copy, which sends a line too big for the socket to hold its sweep."""
        amira = net.start(10)
        wm.activate(amira.window)
        amira.set_input(letter * BIG)
        amira.press_enter()
        self.assertEqual(amira.wait_input(""), "")
        return amira

    def test_the_line_reaches_every_host_and_the_program_ends_with_zero(self):
        with Openbox(self.desktop) as wm, self.chat({10: "amira", **{n: f"peer{n}" for n in PEERS}}) as net:
            recorders = {n: net.lan.recorder(n) for n in PEERS}

            # Ended the moment the window has answered, as Windows may.
            amira = self.send(net, wm, "a")
            ended = amira.probe("end-session", WAIT * 1000, "terminate")
            self.assertEqual((ended["answered"], ended["allowed"], ended["told"], ended["terminated"]),
                             (True, True, True, True), ended)
            amira.wait_exit()

            # Left to end by itself.
            amira = self.send(net, wm, "b")
            ended = amira.probe("end-session", WAIT * 1000)
            self.assertTrue(ended["told"], ended)
            self.assertEqual(amira.wait_exit(), 0, amira.stderr())
            self.assertNotIn("subnetchat:", amira.stderr())

            for n, recorded in Recorder.stop_all(recorders).items():
                got = [d.payload for d in recorded]
                self.assertEqual(got, [b"amira : " + b"a" * BIG, b"amira : " + b"b" * BIG], f"peer .{n}")


if __name__ == "__main__":
    unittest.main()
