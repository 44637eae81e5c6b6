#!/usr/bin/python3
"""One running copy of subnetchat in a host of a Lan, shown on a Desktop."""

import os
import subprocess
import time
import unittest

from desktop import Desktop
from errors import LanError
from layout_pixels import layout_pixels
from processes import end_processes
from running_copy import ChatLan, RunningCopy
from window_manager import ask_to_close

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("SUBNETCHAT_PROGRAM") or os.path.join(HERE, "..", "..", "build", "subnetchat")

# Where the Send button's middle is, in the window.
SEND_BUTTON = (144 + 113 // 2, 248 + 33 // 2)

# The accessible names of the controls (running_copy.CONTROLS).
CONTROL_NAMES = {"input": "Message", "send": "Send", "list": "Messages"}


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


class ChatCopy(RunningCopy):
    """Starts the program in host n; reads its window the way a screen reader does."""

    def __init__(self, lan, desktop, n, uid=None, program=PROGRAM, env=None, language=None):
        """language: a locale name (ar_EG.UTF-8), the desktop's language for this copy."""
        self.lan, self.desktop, self.n = lan, desktop, n
        if language:
            env = dict(env or desktop.env(), LANG=language, LANGUAGE=language.split("_")[0])
        self.name, self.address = lan.name(n), lan.ip(n)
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

    def send_description(self):
        """Send's accessible description, as a screen reader reads it (its tooltip says the same)."""
        return self.desktop.find(self.pid, "Send").get("description", "")

    def shown_texts(self):
        """What the copy's windows say, message boxes included."""
        return texts_of(self.desktop.tree(self.pid))

    def wait_text(self, saying, timeout=30):
        """The texts on show that hold `saying`, once there are any or at the deadline."""
        texts = self.until(self.shown_texts, lambda texts: any(saying in t for t in texts), timeout)
        return [t for t in texts if saying in t]

    def stderr(self):
        with open(self._err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def items(self):
        # Names alone, one call a row: a long list's rows described whole would take long.
        return self.items_from(0)

    def list_view(self):
        view = self.desktop.probe("view", "--pid", self.pid, "--name", "Messages")
        return view["selected"], view["top"]

    def _list_boxes(self):
        found = self.desktop.find(self.pid, "Messages")
        return found["window_box"], [child["window_box"] for child in found["children"]]

    def list_sideways(self):
        view, rows = self._list_boxes()
        return view[0] - rows[0][0], view[0] + view[2] - rows[0][0], max(row[2] for row in rows)

    def click_row(self, row, button=1):
        view, rows = self._list_boxes()
        self.desktop.click(self.window, view[0] + 8, rows[row][1] + rows[row][3] // 2, button)

    def wheel_list(self, direction, shift=False):
        view, _ = self._list_boxes()
        self.desktop.move_pointer(self.window, view[0] + view[2] // 2, view[1] + view[3] // 2)
        self.desktop.wheel(direction, shift=shift)

    def scroll_list_right(self):
        """Scrolls the message list sideways with the wheel, as far as it goes (bounded)."""
        view, rows = self._list_boxes()
        self.desktop.move_pointer(self.window, view[0] + view[2] // 2, view[1] + view[3] // 2)
        for _ in range(100):
            self.desktop.wheel("right", 10)
            time.sleep(0.1)
            now = self._list_boxes()[1]
            if now[0] == rows[0]:
                return
            rows = now

    def count(self):
        """How many items the list holds, without reading them."""
        return self.desktop.probe("count", "--pid", self.pid, "--name", "Messages")["count"]

    def items_from(self, first, count=None, timeout=600):
        """The list's items from `first` on (names only: fast enough for long lists)."""
        args = ["items", "--pid", self.pid, "--name", "Messages", "--first", first]
        if count is not None:
            args += ["--count", count]
        return self.desktop.probe(*args, timeout=timeout)

    def described_items(self, chars=200, timeout=600):
        """[name cut to `chars` characters, description] of each of the list's items."""
        return self.desktop.probe("items", "--pid", self.pid, "--name", "Messages", "--described",
                                  "--chars", chars, timeout=timeout)

    def wait_count(self, count, timeout=120):
        """The list's length once it reaches `count`, or as it stands at the deadline."""
        return self.until(self.count, lambda n: n >= count, timeout)

    def input_text(self):
        return self.desktop.entry_text(self.pid, "Message")

    def set_input(self, text):
        self.desktop.set_text(self.pid, "Message", text)

    def type(self, text):
        self.desktop.focus(self.window)
        if self.focused() != "input":
            left, top, width, height = layout_pixels()["inputBox"]
            self.desktop.click(self.window, left + width // 2, top + height // 2)
            self.wait_focus("input")
        self.desktop.type(self.window, text)

    def key(self, *keysyms):
        self.desktop.key(self.window, *keysyms)

    def focus_window(self):
        self.desktop.focus(self.window)
        if not self.wait_active(True):
            raise LanError(f"the copy in host {self.n} never knew it was in front")

    def client_size(self):
        geometry = self.desktop.geometry(self.window)
        return geometry["WIDTH"], geometry["HEIGHT"]

    def click_send(self):
        self.desktop.click(self.window, *SEND_BUTTON)

    def press_send(self):
        if not self.desktop.press(self.pid, "Send")["ok"]:
            raise LanError(f"the Send button of the copy in host {self.n} did not take the press")

    def focused(self):
        # Windows and their controls: a long list's rows would take long to read.
        window = next((w for w in self.desktop.tree(self.pid, depth=2)["children"] if w["name"] == "Form1"
                       and w["role"] != "alert"), None)
        named = {node["name"]: node["states"] for node in (window or {}).get("children", [])}
        return next((control for control, name in CONTROL_NAMES.items()
                     if "focused" in named.get(name, [])), None)

    def active(self):
        return "active" in self.desktop.find(self.pid, "Form1")["states"]

    def messages(self):
        try:
            windows = self.desktop.tree(self.pid, depth=2)["children"]
        except LanError as problem:
            if "no application" not in str(problem):
                raise
            return []  # not yet on the accessibility bus, or ended
        return [(window["name"], node["text"]) for window in windows if window["role"] == "alert"
                for node in window["children"] if node["role"] == "label"]

    def ask_to_close(self):
        ask_to_close(self.desktop, self.window)

    def socket_holder(self):
        return f"pid={self.pid},"

    def close(self):
        end_processes([self.proc], grace=10)


class LinuxLan(ChatLan):
    """with LinuxLan(desktop, {10: "hosta"}) as chat: chat.start(10) is the Linux build in host 10."""

    def new_copy(self, n, **options):
        return ChatCopy(self.lan, self.desktop, n, **options)
