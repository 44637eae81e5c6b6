"""The Windows installer and the portable zip that scripts/package --windows made: the
installer's tables, read with msitools, and then under Wine on the virtual LAN: installed
by msiexec, the installed program chats, the Start menu and Installed apps show it, the
firewall rule is added and removed, the same version again changes nothing, a higher one
replaces it, and msiexec /x leaves nothing behind. Run as root through CTest (SUBNETCHAT_*
set there; SUBNETCHAT_PACKAGE_DIR names what scripts/package made)."""

import hashlib
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest
import zipfile

from winelan import WAIT, WINE_ENV, WineLan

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


def changelog_version():
    """The version as debian/changelog's first line gives it, the one place it is written."""
    with open(os.path.join(SOURCE, "debian", "changelog"), encoding="utf-8") as changelog:
        return re.match(r"subnetchat \(([^)]+)\)", changelog.readline()).group(1)


def msi_table(msi, table):
    """The rows of one of the installer's tables, as msitools reads them: [{column: value}]."""
    text = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, text=True, check=True,
                          timeout=WAIT).stdout
    lines = text.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def netsh_rule(command):
    """(what netsh is asked to do, {option: value}) of a netsh command line after its program,
    such as ("advfirewall firewall add rule", {"name": "subnetchat", ...})."""
    lexer = shlex.shlex(command, posix=True)
    lexer.whitespace_split, lexer.escape = True, ""
    words, options = [], {}
    for word in lexer:
        if "=" in word:
            key, _, value = word.partition("=")
            options[key.lower()] = value
        else:
            words.append(word.lower())
    return " ".join(words), options


def installed_kilobytes(archive, top):
    """What the installer's two files take, in KB: the size Installed apps shows."""
    return math.ceil(sum(archive.getinfo(top + name).file_size for name in ("subnetchat.exe", "LICENSE.txt")) / 1024)


# The rule that lets the lines in, and the one that removes it, as netsh is asked for them.
RULE = {"name": "subnetchat", "dir": "in", "program": PROGRAM}
ADD_RULE = ("advfirewall firewall add rule",
            dict(RULE, action="allow", protocol="UDP", localport="25", remoteip="localsubnet",
                 profile="domain,private"))
DELETE_RULE = ("advfirewall firewall delete rule", RULE)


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


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Installing:
    """One Wine host of the LAN with the package's files at hand. Wine's netsh has no
    firewall: in its place, a netsh.exe that writes down each command line it is given and
    fails, as netsh does where it may not change the firewall."""

    def __init__(self, net, n):
        self.net, self.n, self.scratch = net, n, net.scratch
        self.prefix = net.env(n)["WINEPREFIX"]
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.logs = 0
        self.netsh_log = os.path.join(self.scratch, f"netsh-{n}.txt")
        shutil.copy(os.path.join(os.environ["SUBNETCHAT_WINDOWS_BUILD"], "tests", "wine", "netsh_recorder.exe"),
                    os.path.join(self.drive_c, "windows", "system32", "netsh.exe"))
        self.netsh_seen = 0

    def msiexec(self, *args):
        """Runs msiexec with a log of its own; fails with the log's end when it fails.
        Returns what the log says of the actions that ran."""
        self.logs += 1
        log = os.path.join(self.scratch, f"msiexec-{self.n}-{self.logs}.log")
        netsh = {"WINEDLLOVERRIDES": WINE_ENV["WINEDLLOVERRIDES"] + ";netsh.exe=n",
                 "SUBNETCHAT_NETSH_LOG": windows_path(self.netsh_log)}
        rc, out, err = self.net.run(self.n, ["wine", "msiexec", *args, "/qn", "/l*v", windows_path(log)], env=netsh)
        said = ""
        if os.path.exists(log):
            with open(log, "rb") as file:
                data = file.read()
            said = data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8", "replace")
        if rc != 0:  # Windows' status arrives cut to 8 bits: 1603 as 67
            raise AssertionError(f"msiexec {args}: status {rc} (low 8 bits); {err[-1000:]!r}; log ends {said[-3000:]!r}")
        return said

    def netsh_calls(self):
        """The netsh command lines given since the last look, each as netsh_rule() reads it."""
        lines = []
        if os.path.exists(self.netsh_log):
            with open(self.netsh_log, encoding="utf-8") as file:
                lines = file.read().splitlines()
        new, self.netsh_seen = lines[self.netsh_seen:], len(lines)
        calls = []
        for line in new:
            program, _, command = line.partition(" ")
            if program.strip('"').lower() != r"c:\windows\system32\netsh.exe":
                raise AssertionError(f"netsh started as {program}, not Windows' own")
            calls.append(netsh_rule(command))
        return calls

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

    def assertRuleAdded(self, calls, log):
        """netsh was asked to add the rule once, after any rule of that name and program
        went, by the installer's actions of those names."""
        self.assertEqual([(what, {k: v for k, v in options.items() if k != "description"}) for what, options in calls],
                         [DELETE_RULE, ADD_RULE])
        self.assertTrue(calls[1][1].get("description"), "the rule says what it is for")
        for action in ("FirewallRuleClear", "FirewallRuleAdd"):
            self.assertIn(f"{action}.", log)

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
        # Its size, and no Repair beside Uninstall.
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual(values.get("Size"), str(installed_kilobytes(archive, f"subnetchat-{version()}-x64/")))
        self.assertEqual(values.get("NoRepair"), "0x1")
        self.assertEqual(values.get("NoModify"), "0x1")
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
            # The rule goes in, and netsh's failure fails nothing.
            log = box.msiexec("/i", self.msi)
            self.assertRuleAdded(box.netsh_calls(), log)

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
            log = box.msiexec("/i", self.msi)
            self.assertEqual(snapshot(), first)
            self.assertRuleAdded(box.netsh_calls(), log)  # one rule still, made anew

            log = box.msiexec("/x", self.msi)
            self.assertEqual(box.netsh_calls(), [DELETE_RULE])
            self.assertIn("FirewallRuleRemove.", log)
            self.assertLeavesNothingBehind(box, before)


class UpgradeTest(InstallerTestBase):
    def test_a_higher_version_replaces_the_first_and_goes_whole(self):
        with self.chat({10: "amira"}) as net:
            newer, newer_msi = self.higher_msi(net)
            box = Installing(net, 10)
            before = box.files()
            box.msiexec("/i", self.msi)
            self.assertOneEntry(box, version())
            box.netsh_calls()
            log = box.msiexec("/i", newer_msi)
            self.assertOneEntry(box, newer)
            # The older version's removal leaves the rule where Windows tells it that an
            # upgrade is under way; the newer one's installation puts it in again, last.
            calls = box.netsh_calls()
            self.assertIn(calls[:-2], ([], [DELETE_RULE]))
            self.assertRuleAdded(calls[-2:], log)
            self.assertEqual(len(box.shortcuts()), 1)
            self.assertTrue(os.path.isfile(box.installed("subnetchat.exe")))
            self.assertTrue(os.path.isfile(box.installed("LICENSE.txt")))

            box.msiexec("/x", newer_msi)
            self.assertEqual(box.netsh_calls(), [DELETE_RULE])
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


class PackageTablesTest(unittest.TestCase):
    """What the installer and the zip hold, read without installing them."""

    @classmethod
    def setUpClass(cls):
        cls.out = os.environ["SUBNETCHAT_PACKAGE_DIR"]
        cls.version = changelog_version()
        cls.msi = os.path.join(cls.out, f"subnetchat-{cls.version}-x64.msi")
        cls.zip = os.path.join(cls.out, f"subnetchat-{cls.version}-x64.zip")

    def test_each_carries_the_changelogs_version(self):
        self.assertEqual(version(), self.version, "CMake's version is debian/changelog's")
        self.assertEqual(sorted(name for name in os.listdir(self.out) if not name.startswith(".")),
                         [f"subnetchat-{self.version}-x64.msi", f"subnetchat-{self.version}-x64.zip"])
        properties = {row["Property"]: row["Value"] for row in msi_table(self.msi, "Property")}
        self.assertEqual(properties["ProductVersion"], self.version)
        self.assertEqual(properties["ProductCode"], "{" + str(product_code(self.version)).upper() + "}")
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual({name.split("/")[0] for name in archive.namelist()}, {f"subnetchat-{self.version}-x64"})

    def test_installed_apps_shows_its_size_and_no_repair(self):
        properties = {row["Property"]: row["Value"] for row in msi_table(self.msi, "Property")}
        with zipfile.ZipFile(self.zip) as archive:
            kilobytes = installed_kilobytes(archive, f"subnetchat-{self.version}-x64/")
        self.assertGreater(kilobytes, 100)
        self.assertEqual(properties.get("ARPSIZE"), str(kilobytes))
        self.assertEqual(properties.get("ARPNOREPAIR"), "1")

    def test_netsh_adds_and_removes_the_rule_deferred_as_the_system_and_its_failure_fails_nothing(self):
        actions = {row["Action"]: row for row in msi_table(self.msi, "CustomAction")}
        sequence = {row["Action"]: row for row in msi_table(self.msi, "InstallExecuteSequence")}
        at = {name: int(row["Sequence"]) for name, row in sequence.items()}
        exe_from_property, continue_on_failure, in_script, rollback, commit, no_impersonate = 50, 64, 1024, 256, 512, 2048
        netsh_property = None
        for name, condition in (("FirewallRuleClear", 'NOT (REMOVE~="ALL")'), ("FirewallRuleAdd", 'NOT (REMOVE~="ALL")'),
                                ("FirewallRuleRemove", 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE')):
            with self.subTest(action=name):
                kind = int(actions[name]["Type"])
                self.assertEqual(kind & 0x3F, exe_from_property)
                self.assertEqual(kind & (continue_on_failure | in_script | no_impersonate | rollback | commit),
                                 continue_on_failure | in_script | no_impersonate, "deferred, as the system, ignored")
                self.assertEqual(sequence[name]["Condition"], condition)
                # The last change of an installation: a failure before it leaves the firewall as it was.
                self.assertLess(at["PublishProduct"], at[name])
                self.assertLess(at[name], at["InstallFinalize"])
                netsh_property = netsh_property or actions[name]["Source"]
                self.assertEqual(actions[name]["Source"], netsh_property)
        self.assertLess(at["FirewallRuleClear"], at["FirewallRuleAdd"])
        self.assertFalse(netsh_property.isupper(), "a private property, which no command line sets")
        setters = [row for row in actions.values() if row["Source"] == netsh_property and int(row["Type"]) & 0x3F == 51]
        self.assertEqual([row["Target"] for row in setters], ["[System64Folder]netsh.exe"])
        self.assertLess(at[setters[0]["Action"]], at["InstallInitialize"])

        installed = r"[INSTALLDIR]subnetchat.exe"
        what, options = netsh_rule(actions["FirewallRuleAdd"]["Target"])
        self.assertEqual(what, "advfirewall firewall add rule")
        self.assertEqual({k: v for k, v in options.items() if k != "description"},
                         dict(ADD_RULE[1], program=installed))
        self.assertNotIn("public", options["profile"])
        for name in ("FirewallRuleClear", "FirewallRuleRemove"):
            self.assertEqual(netsh_rule(actions[name]["Target"]), (DELETE_RULE[0], dict(RULE, program=installed)))


if __name__ == "__main__":
    unittest.main()
