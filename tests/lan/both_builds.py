#!/usr/bin/python3
"""Cases written once for both builds: a BothBuilds case runs against the build that
SUBNETCHAT_BUILD names, "linux" (the default: SUBNETCHAT_PROGRAM) or "windows" (under
Wine: SUBNETCHAT_WINDOWS_BUILD, SUBNETCHAT_WINE_PREFIX). CTest runs each such case once
per build, as lan_<Case> and wine_<Case>."""

import os
import sys
import unittest

from desktop import Desktop

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("SUBNETCHAT_BUILD", "linux")
if BUILD not in ("linux", "windows"):
    raise RuntimeError(f"SUBNETCHAT_BUILD is {BUILD!r}, not linux or windows")


def build_lan():
    """The class whose instances are a LAN of copies of the build under test."""
    if BUILD == "windows":
        sys.path.insert(0, os.path.join(HERE, "..", "wine"))
        from winelan import WineLan
        return WineLan
    from chat_copy import LinuxLan
    return LinuxLan


def fails_on(build, reason):
    """Marks a case expected to fail on one build only; the reason says what differs."""
    def mark(test):
        return unittest.expectedFailure(test) if BUILD == build else test
    return mark


class DesktopCase(unittest.TestCase):
    """Cases that show copies of one build on one Desktop for the whole class:
    with self.chat({10: "hosta", 20: "hostb"}) as chat: chat.start(10) is a running copy
    (running_copy.RunningCopy) in host 10, chat.lan the Lan. LAN names the build's ChatLan."""

    LAN = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(size=cls.LAN.DESKTOP_SIZE)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def chat(self, hosts, subnet_third=None):
        return self.LAN(self.desktop, hosts, subnet_third=subnet_third)


class BothBuilds(DesktopCase):
    """A case written once, run against the build under test (SUBNETCHAT_BUILD)."""

    build = BUILD
    LAN = build_lan()
