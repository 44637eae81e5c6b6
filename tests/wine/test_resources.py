"""What Windows reads out of subnetchat.exe itself, read here with pefile: the version
information, the same version as CMake's and debian/changelog's; the icon, made from the
program's SVG at every size Windows asks for; and the application manifest.
Run through CTest (SUBNETCHAT_* set there)."""

import os
import re
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "dist", "windows"))

from make_icon import rgba_rows  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

# Points of the 128-unit SVG and what each shows: the peer's light blue bubble, one's
# own white one below it, and the transparent margin. A flipped image swaps the first two.
SAMPLES = [
    ("peer's bubble", (50, 35), (0x99, 0xC1, 0xF1)),
    ("own bubble", (75, 84), (0xFF, 0xFF, 0xFF)),
    ("margin", (1, 1), None),
]

ASM = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def project_version():
    return os.environ["SUBNETCHAT_PROJECT_VERSION"]


def resources(pe, kind):
    """{id: bytes} of one resource type, whatever its language."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for item in entry.directory.entries:
            language = item.directory.entries[0]
            found[item.id] = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return found


def bitmap_pixels(dib):
    """RGBA rows, top first, of a 32-bit icon bitmap."""
    size, width, height2, _, bits = struct.unpack_from("<IiiHH", dib)
    assert bits == 32, bits
    height = height2 // 2
    stride = width * 4
    rows = []
    for y in range(height):
        row = dib[size + y * stride:size + (y + 1) * stride]
        rows.append(b"".join(bytes((row[x + 2], row[x + 1], row[x], row[x + 3])) for x in range(0, stride, 4)))
    return width, height, list(reversed(rows))


class ResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = os.path.join(os.environ["SUBNETCHAT_WINDOWS_BUILD"], "subnetchat.exe")
        cls.pe = pefile.PE(cls.exe)

    def test_the_one_version_everywhere(self):
        version = project_version()
        self.assertRegex(version, r"^\d+\.\d+\.\d+$")
        with open(os.path.join(SOURCE, "debian", "changelog"), encoding="utf-8") as changelog:
            debian = re.match(r"subnetchat \(([^)]+)\)", changelog.readline()).group(1)
        self.assertEqual(debian, version, "debian/changelog and CMake's project(VERSION)")
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        four = tuple(int(p) for p in version.split(".")) + (0,)
        for name, ms, ls in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                             ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), four, name)
        strings = self.strings()
        self.assertEqual(strings["FileVersion"], version + ".0")
        self.assertEqual(strings["ProductVersion"], version)
        identity = self.manifest().find(f"{ASM}assemblyIdentity")
        self.assertEqual(identity.get("version"), version + ".0")

    def test_the_version_information_names_the_product_and_its_licence(self):
        strings = self.strings()
        self.assertEqual(strings["ProductName"], "subnetchat")
        self.assertEqual(strings["OriginalFilename"], "subnetchat.exe")
        self.assertTrue(strings["FileDescription"])
        self.assertTrue(strings["CompanyName"])
        self.assertIn("MIT License", strings["LegalCopyright"])
        self.assertIn("Copyright", strings["LegalCopyright"])

    def test_the_icon_holds_each_size_drawn_from_the_svg_the_right_way_up(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [1], "one icon, the one Explorer shows")
        group = groups[1]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind), (0, 1))
        icons = resources(self.pe, RT_ICON)
        sizes = []
        for i in range(count):
            width, height, _, _, planes, bits, length, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            size = width or 256
            sizes.append(size)
            with self.subTest(size=size):
                self.assertEqual((width, bits, planes), (height, 32, 1))
                data = icons[icon_id]
                self.assertEqual(len(data), length)
                if size == 256:
                    self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n", "the 256-pixel image is PNG")
                    got_width, got_height, rows = rgba_rows(data)
                else:
                    got_width, got_height, rows = bitmap_pixels(data)
                self.assertEqual((got_width, got_height), (size, size))
                for what, (x, y), colour in SAMPLES:
                    pixel = rows[y * size // 128][(x * size // 128) * 4:][:4]
                    if colour is None:
                        self.assertEqual(pixel[3], 0, what)
                    else:
                        self.assertGreaterEqual(pixel[3], 250, what)
                        for got, wanted in zip(pixel[:3], colour):
                            self.assertLessEqual(abs(got - wanted), 8, f"{what}: {tuple(pixel)}")
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 256])

    def test_the_manifest_asks_for_no_elevation_themed_controls_and_per_monitor_dpi(self):
        manifest = self.manifest()
        levels = manifest.findall(f".//{ASM3}requestedExecutionLevel")
        self.assertEqual([level.get("level") for level in levels], ["asInvoker"])
        self.assertEqual([os.get("Id") for os in manifest.findall(f".//{COMPATIBILITY}supportedOS")],
                         [WINDOWS_10_AND_11])
        settings = manifest.find(f"{ASM3}application/{ASM3}windowsSettings")
        self.assertEqual(settings.find("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness").text,
                         "PerMonitorV2")
        self.assertEqual(settings.find("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware").text,
                         "true/pm")
        dependencies = [d.attrib for d in manifest.findall(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")]
        self.assertEqual(len(dependencies), 1, dependencies)
        self.assertEqual(dependencies[0]["name"], "Microsoft.Windows.Common-Controls")
        self.assertEqual(dependencies[0]["version"], "6.0.0.0")
        self.assertEqual(dependencies[0]["publicKeyToken"], "6595b64144ccf1df")

    def strings(self):
        found = {}
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    found.update({k.decode(): v.decode() for k, v in table.entries.items()})
        return found

    def manifest(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual(list(manifests), [1], "one manifest, the one Windows reads at start")
        return ElementTree.fromstring(manifests[1])


if __name__ == "__main__":
    unittest.main()
