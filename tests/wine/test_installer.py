"""The Windows installer and the portable zip that scripts/package --windows made, under
Wine on the virtual LAN: installed by msiexec, the installed program chats, the Start
menu and Installed apps show it, the same version again changes nothing, a higher one
replaces it, and msiexec /x leaves nothing behind. Run as root through CTest
(SUBNETCHAT_* set there; SUBNETCHAT_PACKAGE_DIR names what scripts/package made)."""

import hashlib
import os
import re
import subprocess
import sys
import unittest
import zipfile

from winelan import WAIT, WineLan

from both_builds import DesktopCase

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "dist", "windows"))

from make_msi import product_code  # noqa: E402

INSTALL_DIR = r"C:\Program Files\subnetchat"
PROGRAM = INSTALL_DIR + r"\subnetchat.exe"
PUBLISHER = "The subnetchat developers"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
# Wine's installer puts a per-machine shortcut into the user's Programs folder.
START_MENUS = ["ProgramData/Microsoft/Windows/Start Menu/Programs",
               "users/root/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"]


def version():
    return os.environ["SUBNETCHAT_PROJECT_VERSION"]


def higher(v):
    major, minor, patch = (int(p) for p in v.split("."))
    return f"{major}.{minor}.{patch + 1}"


def packed(code):
    """A product code as Windows Installer keys its registry entries by it."""
    hexes = str(code).upper().replace("-", "")
    swapped = hexes[:8][::-1] + hexes[8:12][::-1] + hexes[12:16][::-1]
    return swapped + "".join(hexes[i:i + 2][::-1] for i in range(16, 32, 2))


def parse_reg_query(text):
    """{key: {value: data}} from what `reg query /s` prints."""
    keys, key = {}, None
    for line in text.splitlines():
        if line.startswith("HKEY_"):
            key = keys.setdefault(line.strip(), {})
        elif key is not None and line.startswith("    "):
            parts = re.split(r"\s{4}", line.strip(), maxsplit=2)
            if len(parts) >= 2:
                key[parts[0]] = parts[2] if len(parts) == 3 else ""
    return keys


def section_names(exe):
    listed = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], capture_output=True, text=True,
                            check=True, timeout=WAIT).stdout
    return [fields[1] for fields in map(str.split, listed.splitlines())
            if len(fields) > 2 and fields[0].isdigit()]


class Installing:
    """One Wine host of the LAN with the package's files at hand."""

    def __init__(self, net, n):
        self.net, self.n, self.scratch = net, n, net.scratch
        self.prefix = net.env(n)["WINEPREFIX"]
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.logs = 0

    def msiexec(self, *args):
        """Runs msiexec with a log of its own; fails with the log's end when it fails."""
        self.logs += 1
        log = os.path.join(self.scratch, f"msiexec-{self.n}-{self.logs}.log")
        rc, out, err = self.net.run(self.n, ["wine", "msiexec", *args, "/qn", "/l*v", "Z:" + log.replace("/", "\\")])
        if rc != 0:  # Windows' status arrives cut to 8 bits: 1603 as 67
            said = ""
            if os.path.exists(log):
                with open(log, "rb") as file:
                    said = file.read()[-3000:].decode("utf-16-le", "replace")
            raise AssertionError(f"msiexec {args}: status {rc} (low 8 bits); {err[-1000:]!r}; log ends {said!r}")

    def settle(self):
        """Until Wine's own processes have ended and the registry is written out."""
        self.net.settle(self.n)

    def files(self):
        found = set()
        for top, dirs, names in os.walk(self.drive_c):
            for name in dirs + names:
                found.add(os.path.relpath(os.path.join(top, name), self.drive_c))
        return found

    def installed(self, *parts):
        return os.path.join(self.drive_c, "Program Files", "subnetchat", *parts)

    def shortcuts(self):
        return [os.path.join(folder, "subnetchat.lnk") for folder in START_MENUS
                if os.path.isfile(os.path.join(self.drive_c, folder, "subnetchat.lnk"))]

    def reg_query(self, key):
        rc, out, _ = self.net.run(self.n, ["wine", "reg", "query", key, "/s", "/reg:64"])
        return parse_reg_query(out.decode("utf-8", "replace")) if rc == 0 else {}

    def entries(self):
        """The Installed apps entries of subnetchat, by their key."""
        return {key: values for key, values in self.reg_query(UNINSTALL).items()
                if values.get("DisplayName") == "subnetchat"}

    def registry_mentions(self):
        """Lines of the registry files that name the program or one of its product codes."""
        self.settle()
        codes = [product_code(v) for v in (version(), higher(version()))]
        needles = ["subnetchat"] + [str(c).upper() for c in codes] + [packed(c) for c in codes]
        found = []
        for name in ("system.reg", "user.reg", "userdef.reg"):
            with open(os.path.join(self.prefix, name), encoding="utf-8", errors="replace") as file:
                found += [f"{name}: {line.strip()}" for line in file
                          if any(n.lower() in line.lower() for n in needles)]
        return found


class InstallerTestBase(DesktopCase):
    LAN = WineLan

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.out = os.environ["SUBNETCHAT_PACKAGE_DIR"]
        name = f"subnetchat-{version()}-x64"
        cls.msi = os.path.join(cls.out, name + ".msi")
        cls.zip = os.path.join(cls.out, name + ".zip")
        for made in (cls.msi, cls.zip):
            if not os.path.isfile(made):
                raise AssertionError(f"scripts/package --windows did not make {made}")

    def higher_msi(self, net):
        """The next version's number, and an installer of the same files under it."""
        newer = higher(version())
        unpacked = os.path.join(net.scratch, "unpacked")
        with zipfile.ZipFile(self.zip) as archive:
            archive.extractall(unpacked)
        files = os.path.join(unpacked, f"subnetchat-{version()}-x64")
        newer_msi = os.path.join(net.scratch, f"subnetchat-{newer}-x64.msi")
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "dist", "windows", "make_msi.py"),
                        os.path.join(os.environ["SUBNETCHAT_WINDOWS_BUILD"], "dist", "windows", "subnetchat.wxs"),
                        newer, os.path.join(files, "subnetchat.exe"), os.path.join(files, "LICENSE.txt"),
                        os.path.join(os.environ["SUBNETCHAT_WINDOWS_BUILD"], "dist", "windows", "subnetchat.ico"),
                        newer_msi], check=True, timeout=WAIT)
        return newer, newer_msi

    def assertLeavesNothingBehind(self, box, before):
        # Windows Installer's own cache folder may stay, empty.
        left = sorted(p for p in box.files() - before if p != os.path.join("windows", "Installer"))
        self.assertEqual(left, [], "files left after msiexec /x")
        self.assertEqual(os.listdir(os.path.join(box.drive_c, "windows", "Installer")), [])
        self.assertEqual(box.entries(), {})
        self.assertEqual(box.registry_mentions(), [])

    def assertOneEntry(self, box, wanted_version):
        entries = box.entries()
        self.assertEqual(len(entries), 1, entries)
        (key, values), = entries.items()
        code = product_code(wanted_version)
        self.assertTrue(key.upper().endswith("{" + str(code).upper() + "}"), key)
        self.assertEqual(values.get("DisplayVersion"), wanted_version)
        self.assertEqual(values.get("Publisher"), PUBLISHER)
        self.assertEqual(values.get("InstallLocation"), INSTALL_DIR + "\\")
        # No help or "about" link until the project has a public home.
        self.assertEqual([v for v in ("HelpLink", "URLInfoAbout", "URLUpdateInfo") if values.get(v)], [])
        # The icon Installed apps shows, as Windows Installer registered it.
        product = box.reg_query(r"HKLM\Software\Classes\Installer\Products" + "\\" + packed(code))
        icons = [v.get("ProductIcon") for v in product.values() if v.get("ProductIcon")]
        self.assertEqual(len(icons), 1, product)
        icon = icons[0]
        self.assertTrue(icon.upper().startswith("C:\\"), icon)
        with open(os.path.join(box.drive_c, *icon[3:].split("\\")), "rb") as file:
            self.assertEqual(file.read(4), b"\0\0\1\0", "an .ico")


class InstallTest(InstallerTestBase):
    def test_the_zip_holds_the_program_its_licence_and_a_readme(self):
        top = f"subnetchat-{version()}-x64/"
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             [top, top + "LICENSE.txt", top + "README.txt", top + "subnetchat.exe"])
            with open(os.path.join(SOURCE, "LICENSE"), "rb") as licence:
                self.assertEqual(archive.read(top + "LICENSE.txt"), licence.read())
            readme = archive.read(top + "README.txt").decode("utf-8")
            self.assertIn("netsh advfirewall firewall add rule", readme)
            # The program a user copies out of build-windows/ is the one that ships: no
            # debugging information, which Windows would read into memory with the rest.
            shipped = archive.read(top + "subnetchat.exe")
            with open(os.path.join(os.environ["SUBNETCHAT_WINDOWS_BUILD"], "subnetchat.exe"), "rb") as built:
                self.assertTrue(shipped == built.read(), "the zip's subnetchat.exe is build-windows/subnetchat.exe")
            sections = section_names(os.path.join(os.environ["SUBNETCHAT_WINDOWS_BUILD"], "subnetchat.exe"))
            self.assertIn(".rsrc", sections)
            self.assertEqual([name for name in sections if name.startswith(".debug")], [])

    def test_installed_it_chats_is_listed_and_goes_again_whole(self):
        with self.chat({10: "amira", 20: "bashir"}) as net:
            box = Installing(net, 10)
            before = box.files()
            box.msiexec("/i", self.msi)

            with zipfile.ZipFile(self.zip) as archive:
                top = f"subnetchat-{version()}-x64/"
                for name in ("subnetchat.exe", "LICENSE.txt"):
                    with self.subTest(file=name), open(box.installed(name), "rb") as file:
                        self.assertEqual(file.read(), archive.read(top + name))
            shortcuts = box.shortcuts()
            self.assertEqual(len(shortcuts), 1, "one Start menu shortcut named subnetchat")
            with open(os.path.join(box.drive_c, shortcuts[0]), "rb") as file:
                link = file.read()
            self.assertTrue(PROGRAM.encode() in link or PROGRAM.encode("utf-16-le") in link,
                            "the shortcut starts the installed program")
            self.assertIn(b"subnetchat.ico", link.replace(b"\0", b""), "with the program's icon")
            self.assertOneEntry(box, version())

            # Started from where it was installed, it chats on the LAN.
            heard = net.lan.recorder(20)
            amira = net.start(10, exe=PROGRAM)
            self.assertEqual(amira.form()["program"].lower(), PROGRAM.lower())
            amira.say("installed and talking")
            got = heard.wait_for(1, timeout=WAIT)
            self.assertEqual([(d.src, d.payload) for d in got], [(amira.address, b"amira : installed and talking")])
            net.lan.send(20, amira.address, b"bashir : heard you")
            self.assertEqual(amira.wait_items(2), ["amira : installed and talking", "bashir : heard you"])
            amira.ask_to_close()
            self.assertEqual(amira.wait_exit(), 0)

            # The same version again is the same product: nothing changes.
            def snapshot():
                stat = os.stat(box.installed("subnetchat.exe"))
                return box.entries(), box.shortcuts(), stat.st_mtime_ns, stat.st_ino
            first = snapshot()
            box.msiexec("/i", self.msi)
            self.assertEqual(snapshot(), first)

            box.msiexec("/x", self.msi)
            self.assertLeavesNothingBehind(box, before)


class UpgradeTest(InstallerTestBase):
    def test_a_higher_version_replaces_the_first_and_goes_whole(self):
        with self.chat({10: "amira"}) as net:
            newer, newer_msi = self.higher_msi(net)
            box = Installing(net, 10)
            before = box.files()
            box.msiexec("/i", self.msi)
            self.assertOneEntry(box, version())
            box.msiexec("/i", newer_msi)
            self.assertOneEntry(box, newer)
            self.assertEqual(len(box.shortcuts()), 1)
            self.assertTrue(os.path.isfile(box.installed("subnetchat.exe")))
            self.assertTrue(os.path.isfile(box.installed("LICENSE.txt")))

            box.msiexec("/x", newer_msi)
            self.assertLeavesNothingBehind(box, before)


class UpgradeWhileRunningTest(InstallerTestBase):
    def test_a_running_copy_closed_as_the_restart_manager_does_leaves_no_reboot_pending(self):
        with self.chat({10: "amira"}) as net:
            newer, newer_msi = self.higher_msi(net)
            box = Installing(net, 10)
            box.msiexec("/i", self.msi)
            amira = net.start(10, exe=PROGRAM)

            # Wine's installer closes no running program; Windows' asks it through the
            # Restart Manager first, as here.
            self.assertTrue(amira.probe("end-session", WAIT * 1000)["told"])
            self.assertEqual(amira.wait_exit(), 0, amira.stderr())
            box.msiexec("/i", newer_msi, "/norestart")  # 3010, a reboot pending, fails it too
            self.assertEqual(sorted(os.listdir(box.installed())), ["LICENSE.txt", "subnetchat.exe"])
            self.assertOneEntry(box, newer)

            # Started again, as after an upgrade: port 25 is its own again.
            again = net.start(10, exe=PROGRAM)
            self.assertEqual(again.messages(), [])


if __name__ == "__main__":
    unittest.main()
