"""subnetchat.exe speaks the user's language under Wine: Arabic, right to left, when the
user interface is in Arabic (Wine takes it from the locale it starts in; English is what
every other Wine test sees). Run as root through CTest (SUBNETCHAT_* set there)."""

import unittest

from winelan import WAIT, WineLan

from translations import translated

ARABIC_UI = {"LC_ALL": "ar_EG.UTF-8"}  # Wine's user interface language: Arabic (Egypt), 0x0C01


class LanguageTest(unittest.TestCase):
    def test_a_second_copy_tells_an_arabic_user_in_arabic_right_to_left(self):
        with WineLan({10: "amira"}, 240) as net:
            amira = net.wine(10)
            amira.start()
            amira.wait_form()
            english = amira.env
            amira.env = dict(english, **ARABIC_UI)
            second = amira.start()
            amira.env = english
            saying = translated("ar", "PortInUse")
            boxes = amira.probe("wait-box", WAIT * 1000)["boxes"]
            self.assertEqual(len(boxes), 1, boxes)
            self.assertEqual(boxes[0]["title"], "subnetchat")
            self.assertEqual(boxes[0]["text"], saying)
            self.assertTrue(boxes[0]["right_to_left"])
            box = net.desktop.wait_window("^subnetchat$", pid=second.pid, timeout=WAIT)
            net.desktop.key(box, "Return")
            self.assertNotEqual(second.wait(WAIT), 0)
            self.assertEqual(amira.said(second).strip(), saying)
            self.assertIsNone(amira.program.poll())


if __name__ == "__main__":
    unittest.main()
