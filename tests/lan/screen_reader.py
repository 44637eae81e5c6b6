#!/usr/bin/python3
"""Orca on a Desktop, speaking through speech-dispatcher into a file instead of a sound card.

    with ScreenReader(desktop) as orca:       # Orca is up and has said so
        ...
        said = orca.wait_said(lambda text: "hostb : hi" in text, timeout=2)

speech-dispatcher runs as root on a private socket (Debian 13's generic module crashes as
another user) with one output module, a command that appends each text to a file with
the time it was given. Orca runs with a settings folder of its own (-u) in a PID
namespace of its own: Orca 43 will not start while another process named orca runs under
the same user id, as one would in a test run beside this one. Neither has a network:
each runs in a network namespace of its own, and talks through socket files only.
"""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

from errors import LanError
from processes import Closing, end_processes, register, tail, tool

# An utterance in the log: "<seconds since the epoch> <text>", one a line.
MODULE = r"""# Each text, with the time it was given, one a line (the shell's words in a script:
# the module's settings eat backslashes).
GenericExecuteSynth "{say} \'$DATA\'"
GenericStripPunctChars ""
GenericLanguage "en" "en" "utf-8"
GenericLanguage "ar" "ar" "utf-8"
AddVoice "en" "MALE1" "en"
AddVoice "ar" "MALE1" "ar"
DefaultVoice "en"
"""

SAY = """#!/bin/sh
{ date +%s.%N | tr '\\n' ' '; printf '%s' "$1" | tr '\\r\\n' '  '; echo; } >> '{log}'
"""

SPEECHD = """AddModule "file" "sd_generic" "file.conf"
DefaultModule file
LanguageDefaultModule "en" "file"
LanguageDefaultModule "ar" "file"
AudioOutputMethod "libao"
LogLevel 3
"""

# Orca as it comes, without the echo of each key and word typed: a case types lines.
ORCA_SETTINGS = """{
    "general": {"enableKeyEcho": false, "enableEchoByWord": false, "enableEchoByCharacter": false,
                "enableEchoBySentence": false, "enableTutorialMessages": false,
                "speechServerFactory": "orca.speechdispatcherfactory",
                "enableSpeech": true, "onlySpeakDisplayedText": false},
    "pronunciations": {}, "keybindings": {},
    "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}}
}
"""


def orca_version():
    """Orca's version as (major, minor), or None when it is not installed."""
    orca = shutil.which("orca")
    if not orca:
        return None
    res = subprocess.run([orca, "--version"], capture_output=True, text=True, timeout=30)
    # "43.1"; Orca 48 says more after its version
    found = re.search(r"\b(\d+)\.(\d+)", res.stdout)
    return (int(found.group(1)), int(found.group(2))) if found else None


class ScreenReader(Closing):
    """Orca reading the Desktop's accessibility bus; what it says is in `said()`."""

    def __init__(self, desktop, timeout=60):
        self.desktop = desktop
        self.timeout = timeout
        self._lock = threading.RLock()
        self._closed = False
        self._procs = []
        self._tmp = tempfile.mkdtemp(prefix="snc-orca-")
        self.log = os.path.join(self._tmp, "spoken.txt")
        open(self.log, "w").close()
        register(self)
        try:
            self._start_speech()
            self._start_orca()
        except BaseException:
            self.close()
            raise

    def _path(self, *parts):
        return os.path.join(self._tmp, *parts)

    def _spawn(self, argv, name, env):
        # A network namespace and a PID namespace of its own, /proc as it sees it.
        argv = [tool("unshare"), "--net", "--pid", "--fork", "--kill-child", "--mount-proc", "--"] + argv
        setpriv = shutil.which("setpriv")
        if setpriv and threading.current_thread() is threading.main_thread():
            argv = [setpriv, "--pdeathsig", "TERM", "--"] + argv
        with open(self._path(name + ".log"), "ab") as out:
            p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=out, env=env,
                                 start_new_session=True)
        self._procs.append(p)
        return p

    def _start_speech(self):
        config = self._path("speechd")
        os.makedirs(os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(SPEECHD)
        say = self._path("say")
        with open(say, "w") as f:
            f.write(SAY.replace("{log}", self.log))
        os.chmod(say, 0o755)
        with open(os.path.join(config, "modules", "file.conf"), "w") as f:
            f.write(MODULE.replace("{say}", say))
        self.socket = self._path("speechd.sock")
        env = dict(self.desktop.env(), HOME=self._tmp, XDG_CONFIG_HOME=self._path("config"),
                   XDG_RUNTIME_DIR=self.desktop.runtime_dir, TMPDIR=self._tmp)
        self._speechd = self._spawn([tool("speech-dispatcher"), "--run-single", "--timeout", "0",
                                     "--config-dir", config, "--communication-method", "unix_socket",
                                     "--socket-path", self.socket, "--log-dir", self._tmp,
                                     "--pid-file", self._path("speechd.pid")], "speechd", env)
        deadline = time.monotonic() + self.timeout
        while not os.path.exists(self.socket):
            if self._speechd.poll() is not None or time.monotonic() > deadline:
                raise LanError("speech-dispatcher did not start: " + tail(self._path("speechd.log"))
                               + tail(self._path("speech-dispatcher.log")))
            time.sleep(0.05)

    def _start_orca(self):
        prefs = self._path("orca")
        os.mkdir(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            f.write(ORCA_SETTINGS)
        env = dict(self.desktop.env(), HOME=self._tmp, XDG_CONFIG_HOME=self._path("config"),
                   XDG_DATA_HOME=self._path("data"), XDG_CACHE_HOME=self._path("cache"),
                   AT_SPI_BUS_ADDRESS=self.desktop.a11y_address, GSETTINGS_BACKEND="memory",
                   SPEECHD_ADDRESS=f"unix_socket:{self.socket}", NO_AT_BRIDGE="1",
                   LANG="en_US.UTF-8", LANGUAGE="en")
        for key in ("QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "GTK_MODULES"):
            env.pop(key, None)
        self._orca = self._spawn([tool("orca"), "-u", prefs, "--debug-file", self._path("orca-debug.txt"),
                                  "--debug"], "orca", env)
        # Orca says that it is on once it listens.
        if not self.wait_said(lambda text: text.strip() != "", timeout=self.timeout, quiet=True):
            raise LanError("Orca said nothing after starting: " + tail(self._path("orca.log"))
                           + tail(self._path("speechd.log")))

    def utterances(self):
        """Everything said so far, as (time.time() it was said, text)."""
        out = []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            for line in f:
                stamp, _, text = line.rstrip("\n").partition(" ")
                try:
                    out.append((float(stamp), text))
                except ValueError:
                    if out:  # a text of several lines
                        out[-1] = (out[-1][0], out[-1][1] + "\n" + line.rstrip("\n"))
        return out

    def said(self, since=0.0):
        """The texts said at or after `since` (a time.time())."""
        return [text for stamp, text in self.utterances() if stamp >= since]

    def wait_said(self, matches, timeout, since=0.0, quiet=False):
        """Waits (bounded) for an utterance that `matches`; returns (time, text), or None
        with quiet=True when none came."""
        deadline = time.monotonic() + timeout
        while True:
            if self._orca.poll() is not None:
                raise LanError(f"Orca ended (exit status {self._orca.returncode}): "
                               + tail(self._path("orca.log")))
            for stamp, text in self.utterances():
                if stamp >= since and matches(text):
                    return stamp, text
            if time.monotonic() >= deadline:
                if quiet:
                    return None
                raise LanError(f"Orca did not say it within {timeout} s; it said {self.said(since)}")
            time.sleep(0.02)

    def quiet_for(self, seconds, timeout):
        """Waits (bounded) until nothing has been said for `seconds`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            said = self.utterances()
            if not said or time.time() - said[-1][0] >= seconds:
                return
            time.sleep(0.05)
        raise LanError(f"Orca never fell quiet for {seconds} s: {self.said(time.time() - timeout)}")

    def debug_log(self, limit=20000):
        return tail(self._path("orca-debug.txt"), limit)

    def _take_down(self):
        end_processes(list(reversed(self._procs)))
