#!/usr/bin/python3
"""The program speaks the user's language: Arabic on a desktop in Arabic, English
otherwise, in its windows and on stderr: how the Linux build picks it, then a case of
either build (both_builds.py)."""

import unittest

from both_builds import BothBuilds
from chat_copy import PROGRAM, DesktopTestCase
from lan import Lan
from translations import translated

ENGLISH_NO_DISPLAY = "subnetchat cannot start: it needs a graphical desktop"


class InTheUsersLanguage(DesktopTestCase):

    def test_the_language_is_the_first_of_the_users_that_it_speaks(self):
        cases = [
            ("an Arabic locale", {"LANG": "ar_EG.UTF-8"}, "ar"),
            ("Arabic for messages only", {"LANG": "C.UTF-8", "LC_MESSAGES": "ar_SA.UTF-8"}, "ar"),
            ("Arabic after a language it lacks", {"LANG": "C.UTF-8", "LANGUAGE": "de:ar"}, "ar"),
            ("English before Arabic", {"LANG": "ar_EG.UTF-8", "LANGUAGE": "en_GB:ar"}, "en"),
            ("a language it lacks", {"LANG": "de_DE.UTF-8"}, "en"),
            ("the POSIX locale", {"LANG": "C"}, "en"),
        ]
        with Lan({10: "hosta"}) as lan:
            for name, extra, language in cases:
                with self.subTest(name):
                    env = self.desktop.env()
                    for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL",
                                "LC_MESSAGES"):
                        env.pop(key, None)
                    env.update(extra)
                    done = lan.exec(10, [PROGRAM], env=env, timeout=30)
                    said = done.stderr.decode(errors="replace").splitlines()
                    self.assertEqual(done.returncode, 1, said)
                    if language == "ar":
                        self.assertEqual(said, [translated("ar", "NoDisplay")])
                    else:
                        self.assertEqual(len(said), 1, said)
                        self.assertTrue(said[0].startswith(ENGLISH_NO_DISPLAY), said)


class SecondCopyInArabic(BothBuilds):
    def test_an_arabic_user_is_told_in_arabic_why_a_second_copy_cannot_start(self):
        with self.chat({10: "hosta"}) as chat:
            first = chat.start(10)
            second = chat.launch(10, language="ar_EG.UTF-8")
            said = translated("ar", "PortInUse")
            self.assertEqual(second.wait_message(said), ("subnetchat", said))
            # What each window system shows of it besides.
            if self.build == "linux":
                # Qt's own button, from Qt's translations.
                self.assertIn(self.desktop.find(second.pid, "حسنًا")["role"], ("push button", "button"))
            else:
                self.assertTrue(second.state()["boxes"][0]["right_to_left"], "Windows reads it right to left")
            second.dismiss_message()
            self.assertEqual(second.wait_exit(), 1)
            # Before it, Qt may warn that this machine lacks the Arabic locale's files.
            self.assertEqual(second.stderr().splitlines()[-1], said)
            self.assertIsNone(first.poll())


if __name__ == "__main__":
    unittest.main()
