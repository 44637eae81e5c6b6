#!/usr/bin/python3
"""Text on a Desktop's X clipboard, served by xclip for as long as it is held."""

import subprocess
import tempfile
import threading
import time

from errors import LanError
from processes import Closing, end_processes, register, tool


class Clipboard(Closing):
    """with Clipboard(desktop, "text"): a paste in any window of the desktop gets the text."""

    def __init__(self, desktop, text, timeout=30):
        self.desktop = desktop
        self.proc = None
        self._lock = threading.RLock()
        self._closed = False
        self._tmp = tempfile.mkdtemp(prefix="snc-clip-")
        register(self)
        with tempfile.TemporaryFile(dir=self._tmp) as data:
            data.write(text.encode("utf-8"))
            data.seek(0)
            # -quiet keeps it in the foreground, so that it is ended by its own pid.
            self.proc = subprocess.Popen([tool("xclip"), "-quiet", "-selection", "clipboard", "-in"],
                                         stdin=data, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         env=desktop._base_env(), start_new_session=True)
        deadline = time.monotonic() + timeout
        while not self._offered():
            if self.proc.poll() is not None or time.monotonic() >= deadline:
                self.close()
                raise LanError(f"xclip did not take the clipboard within {timeout}s")
            time.sleep(0.05)

    def _offered(self):
        res = subprocess.run([tool("xclip"), "-selection", "clipboard", "-out", "-target", "TARGETS"],
                             env=self.desktop._base_env(), capture_output=True, text=True, timeout=10)
        return res.returncode == 0 and "UTF8_STRING" in res.stdout

    def _take_down(self):
        if self.proc:
            end_processes([self.proc])
            self.proc = None


def clipboard_text(desktop):
    """What the desktop's X clipboard holds now, as UTF-8 text; None when nothing gives any."""
    res = subprocess.run([tool("xclip"), "-selection", "clipboard", "-out", "-target", "UTF8_STRING"],
                         env=desktop._base_env(), capture_output=True, timeout=30)
    return res.stdout.decode("utf-8") if res.returncode == 0 else None
