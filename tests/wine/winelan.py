"""The Windows build under Wine on the virtual LAN of tests/lan/lan.py: each Wine host
has a prefix of its own, so that its wineserver, and with it every socket of its
programs, lives in that host's network namespace. form_probe.exe reads the window back.
Needs root; without it every test fails."""

import json
import os
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))

from errors import LanError  # noqa: E402
from running_copy import SLOTS, WAIT, ChatLan, RunningCopy  # noqa: E402

WINE_ENV = {
    "WINEDEBUG": "-all",
    # No menu entries and icons of Wine's shortcuts on the Linux desktop.
    "WINEDLLOVERRIDES": "mscoree=;mshtml=;winemenubuilder.exe=d",
    "WINEARCH": "win64",
}

# The probe's names of the controls (running_copy.CONTROLS).
CONTROL_NAMES = {"inputBox": "input", "sendButton": "send", "messageList": "list"}


def windows_build():
    path = os.environ.get("SUBNETCHAT_WINDOWS_BUILD")
    if not path or not os.path.isfile(os.path.join(path, "subnetchat.exe")):
        raise RuntimeError("SUBNETCHAT_WINDOWS_BUILD must name a build-windows directory with subnetchat.exe")
    return path


class WineLan(ChatLan):
    """with WineLan(desktop, {10: "amira", 20: "bashir"}) as net: net.start(10), net.lan"""

    DESKTOP_SIZE = "1024x768x24"

    def __init__(self, desktop, hosts, subnet_third=None):
        template = os.environ.get("SUBNETCHAT_WINE_PREFIX")
        if not template or not os.path.isfile(os.path.join(template, "system.reg")):
            raise RuntimeError("SUBNETCHAT_WINE_PREFIX must name a prepared Wine prefix")
        self.template = template
        self.build = windows_build()
        self.prefixes = {}
        self.probes = {}  # host: its Probe
        super().__init__(desktop, hosts, subnet_third)

    def env(self, n):
        """The environment of Wine programs in host n, with the host's own prefix."""
        if n not in self.prefixes:
            prefix = os.path.join(self._tmp, f"prefix-{n}")
            subprocess.run(["cp", "-a", self.template, prefix], check=True, timeout=WAIT)
            self.prefixes[n] = prefix
        return dict(os.environ, **WINE_ENV, WINEPREFIX=self.prefixes[n], DISPLAY=self.desktop.display)

    def new_copy(self, n, exe=None, env=None, language=None):
        return WineCopy(self, n, exe, env, language)

    def place(self, window):
        # A copy's window is moved by Windows: with no window manager, Wine 10 does not
        # follow a move another X client makes, and would take clicks for where the
        # window was.
        copy = next((c for c in self.copies if isinstance(c, WineCopy) and c.window == window), None)
        if copy is None:
            return super().place(window)
        if copy.probe("move", *SLOTS[self.placed % len(SLOTS)])["probe_rc"] != 0:
            raise AssertionError(f"could not move the chat window on {copy.name}")
        self.placed += 1

    def run(self, n, argv, timeout=WAIT, env=None):
        """Runs a Wine program in host n to its end, with env's variables besides the host's;
        (exit status, stdout, stderr). Output goes through files, not pipes: Wine's helper
        processes inherit them and would hold a pipe open long after."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = self.lan.run(n, argv, env=dict(self.env(n), **(env or {})), stdout=out, stderr=err)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(WAIT)
                raise LanError(f"{argv} in host {n} did not end within {timeout}s")
            out.seek(0)
            err.seek(0)
            return process.returncode, out.read(), err.read()

    def probe(self, n, args, timeout):
        """What host n's probe printed for one command, and its status."""
        if n not in self.probes or not self.probes[n].running():
            self.probes[n] = Probe(self, n)
        return self.probes[n].ask(args, timeout)

    def settle(self, n, timeout=WAIT):
        """Until host n's Wine programs have ended, its probe first, and its wineserver
        after them, which ends by itself then."""
        probe = self.probes.pop(n, None)
        if probe:
            probe.close()
        return self.run(n, ["wineserver", "-w"], timeout=timeout)

    def end_copies(self):
        # Wine's programs end first, and their wineservers after them, before the LAN goes:
        # each host's side by side, for a window takes a moment to go, and a wineserver
        # lingers a moment after its last program.
        for copy in self.copies:
            copy.begin_close()
        super().end_copies()
        for probe in self.probes.values():
            probe.close()
        self.probes.clear()
        waits = {n: self.lan.run(n, ["wineserver", "-w"], env=self.env(n), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL) for n in self.prefixes}
        for n, waiting in waits.items():
            try:
                waiting.wait(WAIT)
            except subprocess.TimeoutExpired:
                waiting.kill()
                waiting.wait(WAIT)
                print(f"cleanup of host {n}: its wineserver had not ended after {WAIT} s")


class Probe:
    """form_probe.exe serving one host: a Wine process start costs a third of a second,
    seconds on a loaded machine, and a case looks at a window a hundred times."""

    def __init__(self, net, n):
        self.n = n
        exe = os.path.join(net.build, "tests", "wine", "form_probe.exe")
        self.log = tempfile.TemporaryFile(dir=net._tmp)
        self.proc = net.lan.run(n, ["wine", exe, "serve"], env=net.env(n), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=self.log)
        self.pending = b""

    def running(self):
        return self.proc.poll() is None

    def ask(self, args, timeout):
        """(status, what it printed) for one command; ends the probe when it does not answer."""
        try:
            self.proc.stdin.write(("\t".join(map(str, args)) + "\n").encode())
            self.proc.stdin.flush()
            out = self._until_end(time.monotonic() + timeout)
        except (OSError, LanError) as problem:
            self.close()
            self.log.seek(0)
            raise LanError(f"probe {args} in host {self.n}: {problem}; "
                           f"it said {self.log.read()[-2000:]!r}") from None
        status = int(out[-1].split()[1])
        return status, b"\n".join(out[:-1])

    def _until_end(self, deadline):
        fd = self.proc.stdout.fileno()
        while True:
            if b"#end " in self.pending:
                at = self.pending.index(b"#end ")
                end = self.pending.find(b"\n", at)
                if end >= 0:
                    out, self.pending = self.pending[:end], self.pending[end + 1:]
                    return out.split(b"\n")
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise LanError("no answer in time")
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise LanError(f"it ended with status {self.proc.wait(WAIT)}")
            self.pending += chunk

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait(WAIT)
        self.proc.stdout.close()
        self.log.close()


class WineCopy(RunningCopy):
    """subnetchat.exe in one host of the LAN, with that host's own prefix."""

    def __init__(self, net, n, exe=None, env=None, language=None):
        """exe: the program, else the build's; env: variables added to its environment;
        language: a locale name (ar_EG.UTF-8), which Wine takes for the user's language."""
        env = dict(env or {}, **({"LC_ALL": language} if language else {}))
        self.net, self.lan, self.desktop, self.n = net, net.lan, net.desktop, n
        self.name, self.address = net.lan.name(n), net.lan.ip(n)
        self.window = None
        self.closing = False
        exe = exe or os.path.join(net.build, "subnetchat.exe")
        self.log = tempfile.TemporaryFile(dir=net._tmp)
        self.proc = self.lan.run(n, ["wine", exe], env=dict(net.env(n), **env), stdout=subprocess.DEVNULL,
                                 stderr=self.log)
        self.pid = self.proc.pid

    def probe(self, *args, timeout=WAIT):
        """What our probe next to the program read, as a dict."""
        rc, out = self.net.probe(self.n, args, timeout=timeout + WAIT)
        if args[0] in ("close", "press-send"):
            if rc != 0:
                raise AssertionError(f"probe {args} found no chat window on {self.name}")
            return {"probe_rc": rc}
        lines = [line for line in out.decode("utf-8").splitlines() if line.startswith("{")]
        if not lines:
            raise AssertionError(f"probe {args} printed nothing: rc={rc} {out[-2000:]!r}")
        state = json.loads(lines[-1])
        state["probe_rc"] = rc
        return state

    def state(self, items=False):
        """What the probe reads of the window now: {"form": ..., "boxes": [...]}; the list's
        items only when asked for, as each is a message to the program."""
        return self.probe("state" if items else "glance")

    def form(self, items=False):
        form = self.state(items)["form"]
        if form is None:
            raise AssertionError(f"no chat window on {self.name}; the program said {self.stderr()!r}")
        return form

    def wait_shown(self, timeout=WAIT):
        state = self.probe("wait-form", timeout * 1000)
        if state["form"] is None:
            raise AssertionError(f"no chat window on {self.name}: {state}; "
                                 f"program rc={self.poll()} said {self.stderr()!r}")
        self.window = self.desktop.wait_window("^Form1$", pid=self.pid, timeout=timeout)
        return self

    def until_form(self, ready, what):
        """The probe's reading once ready(reading) holds; fails after a bounded wait."""
        state = self.until(self.state, lambda s: s["form"] is not None and ready(s))
        if state["form"] is None or not ready(state):
            raise AssertionError(f"{what}: never so on {self.name}; last reading {state}")
        return state

    def items(self):
        return self.form(items=True)["messageList"]["items"]

    def send_description(self):
        """Send's tooltip, which screen readers read as its help text."""
        return self.form()["sendButton"]["tip"] or ""

    def wait_items(self, count, timeout=WAIT):
        # One look that waits, rather than a look a tenth of a second, each reading every item.
        return self.probe("wait-items", count, timeout * 1000)["form"]["messageList"]["items"]

    def list_view(self):
        messageList = self.form()["messageList"]
        return messageList["selected"], messageList["top"]

    def list_sideways(self):
        width, shown_to, extent = self.form()["messageList"]["sideways"]
        return shown_to - width, shown_to, extent

    def click_row(self, row, button=1):
        form = self.form()
        self._check_client(form)
        left, top, _, _ = form["messageList"]["rect"]
        height = form["messageList"]["item_height"]
        edge = 2  # the client edge's
        self.desktop.click(self.window, left + edge + 8,
                           top + edge + (row - form["messageList"]["top"]) * height + height // 2, button)

    def wheel_list(self, direction, shift=False):
        form = self.form()
        self._check_client(form)
        left, top, width, height = form["messageList"]["rect"]
        self.desktop.move_pointer(self.window, left + width // 2, top + height // 2)
        self.desktop.wheel(direction, shift=shift)

    def input_text(self):
        return self.form()["inputBox"]["text"]

    def set_input(self, text):
        path = os.path.join(self.net._tmp, f"input-{time.monotonic_ns()}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        if self.probe("set-text", "Z:" + path.replace("/", "\\"))["probe_rc"] != 0:
            raise AssertionError(f"could not set the input box on {self.name}")

    def click_on(self, control):
        """A real click in the middle of a control (inputBox, sendButton, messageList): with no window
        manager it moves the focus."""
        form = self.form()
        self._check_client(form)
        left, top, width, height = form[control]["rect"]
        self.desktop.click(self.window, left + width // 2, top + height // 2)

    def _check_client(self, form):
        # In the X window, which is the chat window's client area, where the probe places each
        # control: the same whatever either side believes of the window's place on the
        # screen.
        geometry = self.desktop.geometry(self.window)
        if [geometry["WIDTH"], geometry["HEIGHT"]] != form["client"]:
            raise AssertionError(f"the X window of {self.name} is {geometry}, not the chat window's client area {form['client']}")

    def type(self, text):
        self.click_on("inputBox")
        self.until_keys_reach("inputBox")
        if text:
            self.desktop.type(self.window, text)

    def focus_window(self):
        if not self.form()["foreground"]:
            self.desktop.focus(self.window)
            self.until_form(lambda s: s["form"]["foreground"], "the chat window in front")

    def client_size(self):
        return tuple(self.form()["client"])

    def key(self, *keysyms):
        # A thread keeps its focus while its window is behind another, but keys go only
        # to the window in front.
        self.focus_window()
        self.desktop.key(self.window, *keysyms)

    def until_keys_reach(self, control):
        """Until keys pressed now go to `control` (inputBox, sendButton, messageList)."""
        return self.until_form(lambda s: s["form"]["focus"] == control and s["form"]["foreground"],
                               f"focus on {control} with the chat window in front")

    def click_send(self):
        self.click_on("sendButton")

    def press_send(self):
        self.probe("press-send")

    def focused(self):
        form = self.state()["form"]
        return CONTROL_NAMES.get(form["focus"]) if form and form["foreground"] else None

    def active(self):
        return self.form()["foreground"]

    def messages(self):
        return [(box["title"], box["text"]) for box in self.state()["boxes"]]

    def ask_to_close(self):
        self.probe("close")

    def socket_holder(self):
        # Wine keeps the sockets of every program of a prefix in its wineserver, the one
        # of this host.
        return '(("wineserver'

    def stderr(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def begin_close(self):
        """Asks a window still shown to close; close() then waits for the end."""
        if self.proc.poll() is None and self.window is not None and not self.closing:
            try:
                self.probe("close")
                self.closing = True
            except (AssertionError, LanError):
                pass

    def close(self):
        self.begin_close()
        if self.closing:
            try:
                self.proc.wait(WAIT)
            except subprocess.TimeoutExpired:
                pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(WAIT)
        self.log.close()
