#!/usr/bin/python3
"""One running copy of subnetchat in a host of a Lan, shown on a Desktop."""

import os
import subprocess
import time
import unittest

from desktop import Desktop
from errors import LanError
from processes import end_processes

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("SUBNETCHAT_PROGRAM") or os.path.join(HERE, "..", "..", "build", "subnetchat")

# Where the Send button's middle is, in the window.
SEND_BUTTON = (144 + 113 // 2, 248 + 33 // 2)


def texts_of(tree):
    """Every name and text in an accessible tree, for finding what a message box says."""
    found = [tree.get("name") or "", tree.get("text") or ""]
    for child in tree.get("children", []):
        found += texts_of(child)
    return found


class DesktopTestCase(unittest.TestCase):
    """Tests that show copies of the program on one desktop for the whole class."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()


class ChatCopy:
    """Starts the program in host n; reads its window the way a screen reader does."""

    def __init__(self, lan, desktop, n, uid=None, program=PROGRAM, env=None):
        self.lan, self.desktop, self.n = lan, desktop, n
        argv = [os.path.abspath(program)]
        if uid is not None:
            argv = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--"] + argv
        self._err_path = os.path.join(lan._tmp, f"chat-h{n}-{time.monotonic_ns()}.err")
        with open(self._err_path, "wb") as err:
            self.proc = lan.run(n, argv, env=env or desktop.env(), stdout=subprocess.DEVNULL, stderr=err)
        self.pid = self.proc.pid
        self.window = None

    def wait_shown(self, timeout=60):
        """Waits for the chat window and its accessible list; returns self."""
        self.window = self.desktop.wait_window("^Form1$", pid=self.pid, timeout=timeout)
        self.desktop.wait_accessible(self.pid, "Messages", timeout=timeout)
        return self

    def shown_texts(self):
        """What the copy's windows say, message boxes included."""
        return texts_of(self.desktop.tree(self.pid))

    def wait_text(self, saying, timeout=30):
        """The texts on show that hold `saying`, once there are any or at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            shown = [t for t in self.shown_texts() if saying in t]
            if shown or time.monotonic() >= deadline:
                return shown
            time.sleep(0.2)

    def stderr(self):
        with open(self._err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def items(self):
        return self.desktop.list_items(self.pid, "Messages")

    def count(self):
        """How many items the list holds, without reading them."""
        return self.desktop.probe("count", "--pid", self.pid, "--name", "Messages")["count"]

    def items_from(self, first, count=None, timeout=600):
        """The list's items from `first` on (names only: fast enough for long lists)."""
        args = ["items", "--pid", self.pid, "--name", "Messages", "--first", first]
        if count is not None:
            args += ["--count", count]
        return self.desktop.probe(*args, timeout=timeout)

    def wait_count(self, count, timeout=120):
        """The list's length once it reaches `count`, or as it stands at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            n = self.count()
            if n >= count or time.monotonic() >= deadline:
                return n
            time.sleep(0.1)

    def input_text(self):
        return self.desktop.entry_text(self.pid, "Message")

    def wait_items(self, count, timeout=30):
        """The list once it holds at least `count` items, or as it stands at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            items = self.items()
            if len(items) >= count or time.monotonic() >= deadline:
                return items
            time.sleep(0.1)

    def set_input(self, text):
        """Puts text in the input box at once, as a paste would."""
        self.desktop.set_text(self.pid, "Message", text)

    def type(self, text):
        self.desktop.type(self.window, text)

    def press_enter(self):
        self.desktop.key(self.window, "Return")

    def click_send(self):
        self.desktop.click(self.window, *SEND_BUTTON)

    def say(self, text, click=False):
        self.type(text)
        self.click_send() if click else self.press_enter()

    def wait_input(self, expected, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            text = self.input_text()
            if text == expected or time.monotonic() >= deadline:
                return text
            time.sleep(0.1)

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise LanError(f"subnetchat in host {self.n} did not end within {timeout}s")

    def close(self):
        end_processes([self.proc], grace=10)
