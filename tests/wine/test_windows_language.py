"""subnetchat.exe speaks the user's language under Wine: Arabic, right to left, when the
user interface is in Arabic (Wine takes it from the locale it starts in; English is what
every other Wine test sees). The second copy in Arabic, a case of both builds, is in
tests/lan/test_language.py. Run as root through CTest (SUBNETCHAT_* set there)."""

import unittest

from winelan import WAIT, WineLan

from both_builds import DesktopCase

ARABIC_UI = {"LC_ALL": "ar_EG.UTF-8"}  # Wine's user interface language: Arabic (Egypt), 0x0C01


class LanguageTest(DesktopCase):
    LAN = WineLan

    def test_a_line_that_cannot_go_is_told_in_arabic_right_to_left_and_stays(self):
        with self.chat({10: "amira"}) as net:
            amira = net.start(10, env=ARABIC_UI)
            net.lan.link(10, False)
            amira.say("stay")
            boxes = amira.probe("wait-box", WAIT * 1000)["boxes"]
            self.assertEqual(len(boxes), 1, boxes)
            self.assertEqual(boxes[0]["title"], "subnetchat")
            self.assertIn("لم تُرسل الرسالة", boxes[0]["text"])
            self.assertTrue(boxes[0]["right_to_left"])
            self.assertTrue(boxes[0]["owned"])
            self.assertEqual(amira.input_text(), "stay")


if __name__ == "__main__":
    unittest.main()
