#!/usr/bin/python3
"""What an end-to-end case does with a running copy of subnetchat, the same for the Linux
build (chat_copy.py) and the Windows build under Wine (tests/wine/winelan.py), and the
LAN the copies run on. A case written against these runs against either build
(both_builds.py)."""

import subprocess
import tempfile
import threading
import time

from errors import LanError
from lan import Lan
from processes import Closing, register

WAIT = 60  # seconds: an upper bound for any single wait, never a measure

# The controls of the window, by what they are for.
CONTROLS = ("input", "send", "list")


class RunningCopy:
    """One copy of the program in host n of a Lan, on a Desktop.

    Each build sets n, name, address, desktop, proc and pid (its process), and window
    (the X window, once shown), and gives the methods that raise NotImplementedError
    here; what is written once for both follows them."""

    # -- what each build gives

    def wait_shown(self, timeout=WAIT):
        """Waits until the chat window is on show and can be read; returns self."""
        raise NotImplementedError

    def send_description(self):
        """What Send's tooltip and accessible description say of where lines go."""
        raise NotImplementedError

    def items(self):
        """The message list's items, top to bottom."""
        raise NotImplementedError

    def list_view(self):
        """(selected item or -1, the item shown at the top) of the message list."""
        raise NotImplementedError

    def list_sideways(self):
        """(shown_from, shown_to, widest) of the message list, in pixels from its rows'
        left end: where it shows them from and to now, and how wide its widest row is."""
        raise NotImplementedError

    def click_row(self, row, button=1):
        """A real click on a row of the message list, where its text starts (button 3:
        the right one)."""
        raise NotImplementedError

    def wheel_list(self, direction, shift=False):
        """Turns the wheel ("up", "down", "left", "right") with the pointer over the
        message list, Shift held if asked."""
        raise NotImplementedError

    def input_text(self):
        raise NotImplementedError

    def set_input(self, text):
        """Puts text in the input box at once, bypassing the keyboard, as an assistive tool would."""
        raise NotImplementedError

    def type(self, text):
        """Real key presses into the input box (the window brought in front first)."""
        raise NotImplementedError

    def key(self, *keysyms):
        """Real key presses (xdotool names) to the window, for whatever control has its focus."""
        raise NotImplementedError

    def focus_window(self):
        """Gives the window the keyboard focus, as a click on it would; returns once the
        program knows it is in front."""
        raise NotImplementedError

    def client_size(self):
        """(width, height) of the window's inside, in pixels."""
        raise NotImplementedError

    def click_send(self):
        """A real click on the Send button."""
        raise NotImplementedError

    def press_send(self):
        """Presses the Send button without keyboard or pointer, as an assistive tool would:
        the window is not brought in front."""
        raise NotImplementedError

    def focused(self):
        """The control keys go to now, one of CONTROLS, or None (also when the window is
        not the one in front)."""
        raise NotImplementedError

    def active(self):
        """Whether the program knows its window as the active one."""
        raise NotImplementedError

    def messages(self):
        """(title, text) of each of the copy's message boxes on show."""
        raise NotImplementedError

    def ask_to_close(self):
        """Asks the window to close, as its close button does."""
        raise NotImplementedError

    def socket_holder(self):
        """How `ss -p` names the process that holds the copy's sockets."""
        raise NotImplementedError

    def stderr(self):
        """What it wrote to stderr so far."""
        raise NotImplementedError

    def close(self):
        """Ends it, whatever its state (at the end of a case)."""
        raise NotImplementedError

    # -- the same for every build

    def press_enter(self):
        self.key("Return")

    def say(self, text, click=False):
        """Types a line and sends it with Enter, or with a click on Send."""
        self.type(text)
        self.click_send() if click else self.press_enter()

    def until(self, read, ready, timeout=WAIT):
        """read() once ready(read()) holds, or as it stands at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            value = read()
            if ready(value) or time.monotonic() >= deadline:
                return value
            time.sleep(0.1)

    def wait_sideways(self, ready, timeout=WAIT):
        """list_sideways() once ready(it) holds, or as it stands at the deadline."""
        return self.until(self.list_sideways, lambda seen: ready(*seen), timeout)

    def wait_items(self, count, timeout=WAIT):
        """The list once it holds at least `count` items, or as it stands at the deadline."""
        return self.until(self.items, lambda items: len(items) >= count, timeout)

    def wait_input(self, expected, timeout=WAIT):
        """The input box's text once it is `expected`, or as it stands at the deadline."""
        return self.until(self.input_text, lambda text: text == expected, timeout)

    def wait_focus(self, control, timeout=WAIT):
        """Where the keys go, once to `control` (one of CONTROLS), or at the deadline."""
        return self.until(self.focused, lambda now: now == control, timeout)

    def wait_active(self, wanted=True, timeout=WAIT):
        return self.until(self.active, lambda now: now == wanted, timeout)

    def poll(self):
        """The exit status, or None while it runs."""
        return self.proc.poll()

    def wait_exit(self, timeout=WAIT):
        """The exit status, once it ends; fails after the bounded wait."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise LanError(f"the copy on {self.name} did not end within {timeout}s")

    def windows(self):
        """The copy's windows titled Form1 on show now (X window ids): its chat window,
        and a message box about a line."""
        return self.desktop.windows("^Form1$", pid=self.pid)

    def dismiss_message(self):
        """Closes the one message box with Enter (its OK button), until it is gone."""
        boxes = [w for title in ("^Form1$", "^subnetchat$")
                 for w in self.desktop.windows(title, pid=self.pid) if w != self.window]
        if len(boxes) != 1:
            raise LanError(f"{len(boxes)} message boxes on show, not one, on {self.name}")
        self.desktop.key(boxes[0], "Return")
        if self.until(self.messages, lambda boxes: not boxes, timeout=30):
            raise LanError(f"the message box on {self.name} stayed")

    def wait_message(self, saying, timeout=WAIT):
        """(title, text) of the message box whose text holds `saying`, once one does; fails
        at the deadline."""
        shown = self.until(self.messages, lambda boxes: any(saying in text for _, text in boxes), timeout)
        found = [box for box in shown if saying in box[1]]
        if not found:
            raise AssertionError(f"no message saying {saying!r} on {self.name}; on show: {shown}")
        return found[0]


# Top-left corners that keep every window of a case clear of the others: with no window
# manager a window stays where it is put, and a click lands on the window it is aimed at.
SLOTS = [(0, 0), (512, 0), (0, 384), (512, 384)]


class ChatLan(Closing):
    """with <build>Lan(desktop, {10: "hosta"}) as chat: chat.start(10), chat.lan

    A Lan for one case and the copies of one build started in its hosts; the copies end
    before the LAN goes."""

    DESKTOP_SIZE = "1280x1024x24"  # of the Desktop the copies show on

    def __init__(self, desktop, hosts, subnet_third=None):
        self._lock = threading.RLock()
        self._closed = False
        self._tmp = self.scratch = tempfile.mkdtemp(prefix="snc-chat-")  # the case's own files
        self.desktop = desktop
        self.copies = []
        self.placed = 0
        register(self)
        try:
            self.lan = Lan(hosts, subnet_third=subnet_third)
        except BaseException:
            self.close()
            raise

    def new_copy(self, n, **options):
        """The build's copy of the program, started in host n."""
        raise NotImplementedError

    def launch(self, n, **options):
        """Starts a copy in host n without waiting for its window (it may refuse to start)."""
        copy = self.new_copy(n, **options)
        self.copies.append(copy)
        return copy

    def start(self, n, **options):
        """Starts a copy in host n and waits until its window is shown, in a place of its own."""
        copy = self.launch(n, **options).wait_shown()
        self.place(copy.window)
        return copy

    def place(self, window):
        self.desktop.move(window, *SLOTS[self.placed % len(SLOTS)])
        self.placed += 1

    def end_copies(self):
        for copy in reversed(self.copies):
            try:
                copy.close()
            except Exception as problem:  # the rest must still be ended
                print(f"cleanup of the copy in host {copy.n}: {problem}")
        self.copies = []

    def _take_down(self):
        try:
            self.end_copies()
        finally:
            if getattr(self, "lan", None):
                self.lan.close()
