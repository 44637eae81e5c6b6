#!/usr/bin/python3
"""scripts/demo's LAN (demo.py) on a desktop of its own: three copies shown, each in a
host of its own named as the demo says, and nothing of it left once it ends, whether
its windows are closed or it is interrupted. Run as root."""

import glob
import os
import signal
import subprocess
import time
import unittest

from chat_copy import PROGRAM, DesktopTestCase
from processes import PYTHON, descendants, end_processes, pid_alive, read_line, tool
from window_manager import Openbox

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["amira", "bashir", "carmen"]
WAIT = 60


class DemoTest(DesktopTestCase):
    def start(self):
        demo = subprocess.Popen([PYTHON, os.path.join(HERE, "demo.py"), PROGRAM], env=self.desktop.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
        self.addCleanup(demo.stdout.close)
        self.addCleanup(end_processes, [demo])
        said = read_line(demo.stdout.fileno(), time.monotonic() + WAIT)
        self.assertEqual(said, "demo: amira bashir carmen on 10.77.99.0/24; close the three windows to end")
        deadline = time.monotonic() + WAIT
        while len(self.desktop.windows("^Form1$")) < 3 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(len(self.desktop.windows("^Form1$")), 3, "three copies shown")
        return demo

    def namespaces(self, demo):
        return sorted(os.path.basename(p) for p in glob.glob(f"/run/netns/snc{demo.pid}-*"))

    def copies(self, demo):
        # By the file itself: seen from here, the path of a program started in another
        # mount namespace (ip netns exec makes one) need not be the one it was started by,
        # as in a chroot.
        program = os.stat(PROGRAM)
        found = []
        for pid in descendants([demo.pid]):
            try:
                exe = os.stat(f"/proc/{pid}/exe")
            except OSError:
                continue
            if (exe.st_dev, exe.st_ino) == (program.st_dev, program.st_ino):
                found.append(pid)
        return found

    def host_name(self, pid):
        return subprocess.run([tool("nsenter"), "-t", str(pid), "-u", "hostname"], capture_output=True,
                              text=True, timeout=10, check=True).stdout.strip()

    def assert_running_apart(self, demo):
        copies = self.copies(demo)
        self.assertEqual(sorted(self.host_name(pid) for pid in copies), NAMES)
        own = os.stat("/proc/self/ns/net").st_ino
        networks = {os.stat(f"/proc/{pid}/ns/net").st_ino for pid in copies}
        self.assertEqual(len(networks), 3, "a network namespace each")
        self.assertNotIn(own, networks, "none in this machine's network")
        self.assertEqual(len(self.namespaces(demo)), 4, "three hosts and their bridge")
        return copies

    def assert_all_gone(self, demo, copies):
        self.assertEqual(self.namespaces(demo), [])
        self.assertEqual([pid for pid in copies if pid_alive(pid)], [])
        self.assertEqual(self.desktop.windows("^Form1$"), [])

    def close_window(self, wm, window):
        """Alt+F4 on the window until it is gone: a key pressed while the window manager is
        still busy with the window closed before may go to no window."""
        for _ in range(5):
            if window not in self.desktop.windows("^Form1$"):
                return
            wm.activate(window)
            self.desktop.key(window, "alt+F4")
            deadline = time.monotonic() + 5
            while window in self.desktop.windows("^Form1$") and time.monotonic() < deadline:
                time.sleep(0.1)
        self.assertNotIn(window, self.desktop.windows("^Form1$"), "closed by Alt+F4")

    def test_closing_the_three_windows_ends_it_and_removes_everything(self):
        with Openbox(self.desktop) as wm:
            demo = self.start()
            copies = self.assert_running_apart(demo)
            for window in self.desktop.windows("^Form1$"):
                self.close_window(wm, window)
            try:
                self.assertEqual(demo.wait(timeout=WAIT), 0)
            except subprocess.TimeoutExpired:
                self.fail(f"the demo still runs; copies left: {[pid for pid in copies if pid_alive(pid)]}")
            self.assert_all_gone(demo, copies)

    def test_an_interrupt_ends_it_and_removes_everything(self):
        demo = self.start()
        copies = self.assert_running_apart(demo)
        demo.send_signal(signal.SIGINT)  # Ctrl-C
        self.assertEqual(demo.wait(timeout=WAIT), 130)
        self.assert_all_gone(demo, copies)


if __name__ == "__main__":
    unittest.main()
