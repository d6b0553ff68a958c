"""What build/windows/release holds, read back: the portable zip's files and their modes (and the shipped
folder's modes), the installer's image, icon, version block and manifest; and velunor-cli.exe, which both ship."""
import os
import stat
import struct
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ElementTree

import pefile

# The PE reading helpers the tests of both executables share.
sys.path.insert(0, os.path.join(os.environ["VELUNOR_SOURCE_DIR"], "tests", "support"))
from pe_resources import ico_images, imported_dlls, is_system_dll, read, resources  # noqa: E402

SETUP = os.environ["VELUNOR_SETUP"]
ZIP = os.environ["VELUNOR_ZIP"]
DIST_DIR = os.environ["VELUNOR_DIST_DIR"]
SOURCE_DIR = os.environ["VELUNOR_SOURCE_DIR"]
VERSION = os.environ["VELUNOR_VERSION"]
CLI_DESCRIPTION = os.environ["VELUNOR_CLI_DESCRIPTION"]

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]

# Every file a Windows user gets, and where it comes from.
SHIPPED = {
    "velunor.exe": os.path.join(DIST_DIR, "velunor.exe"),
    "velunor-cli.exe": os.path.join(DIST_DIR, "velunor-cli.exe"),
    "WebView2Loader.dll": os.path.join(DIST_DIR, "WebView2Loader.dll"),
    "WebView2Loader.LICENSE.txt": os.path.join(DIST_DIR, "WebView2Loader.LICENSE.txt"),
    "LICENSE": os.path.join(SOURCE_DIR, "LICENSE"),
    "DATA-LICENSE": os.path.join(SOURCE_DIR, "DATA-LICENSE"),
}

# The modes a user expects of them where modes are kept (the shipped folder, and the zip unpacked on a system
# that keeps them): a program rwxr-xr-x, every other file rw-r--r--.
MODES = {"velunor.exe": 0o755, "velunor-cli.exe": 0o755, "WebView2Loader.dll": 0o644,
         "WebView2Loader.LICENSE.txt": 0o644, "LICENSE": 0o644, "DATA-LICENSE": 0o644}


class zip_test(unittest.TestCase):
    def test_the_six_files_in_one_folder_as_shipped(self):
        self.assertEqual(os.path.basename(ZIP), f"velunor-{VERSION}-windows-x64.zip")
        with zipfile.ZipFile(ZIP) as archive:
            self.assertIsNone(archive.testzip())
            files = {info.filename: info for info in archive.infolist() if not info.is_dir()}
            folders = [info.filename for info in archive.infolist() if info.is_dir()]
            self.assertEqual(folders, ["Velunor/"])
            self.assertEqual(sorted(files), sorted("Velunor/" + name for name in SHIPPED))
            for name, source in SHIPPED.items():
                with self.subTest(file=name):
                    self.assertEqual(archive.read("Velunor/" + name), read(source))

    def test_each_file_has_the_mode_a_user_expects(self):
        with zipfile.ZipFile(ZIP) as archive:
            for name, mode in MODES.items():
                with self.subTest(file=name):
                    info = archive.getinfo("Velunor/" + name)
                    self.assertEqual(info.create_system, 3, "modes kept the Unix way")
                    self.assertEqual(oct(info.external_attr >> 16), oct(stat.S_IFREG | mode))
            self.assertEqual(oct(archive.getinfo("Velunor/").external_attr >> 16), oct(stat.S_IFDIR | 0o755))


class dist_test(unittest.TestCase):
    def test_each_shipped_file_has_the_mode_a_user_expects(self):
        self.assertEqual(sorted(os.listdir(DIST_DIR)), sorted(name for name in SHIPPED if name not in ("LICENSE", "DATA-LICENSE")))
        for name in os.listdir(DIST_DIR):
            with self.subTest(file=name):
                self.assertEqual(oct(stat.S_IMODE(os.stat(os.path.join(DIST_DIR, name)).st_mode)), oct(MODES[name]))


class setup_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(SETUP)

    def resources(self, type_id):
        """[(name id, language, bytes)] of one resource type."""
        return [(name, language, data) for name, entries in resources(self.pe, type_id).items()
                for language, data in entries]

    def test_a_64_bit_gui_program_named_after_the_version(self):
        self.assertEqual(os.path.basename(SETUP), f"velunor-{VERSION}-setup.exe")
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_the_icon_is_the_apps_icon(self):
        groups = self.resources(RT_GROUP_ICON)
        self.assertEqual(len(groups), 1, "one icon group")
        group = groups[0][2]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        icons = {name: data for name, _, data in self.resources(RT_ICON)}
        members = [icons[struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]] for i in range(count)]
        icon_file = read(os.path.join(SOURCE_DIR, "host", "icons", "icon.ico"))
        expected = [image[-1] for image in ico_images(icon_file)]
        self.assertEqual(len(expected), 6, "icon.ico itself")
        self.assertEqual(sorted(members), sorted(expected))

    def test_the_version_block(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(part) for part in VERSION.split("."))
        for ms, ls in ((fixed.FileVersionMS, fixed.FileVersionLS), (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((ms, ls), (major << 16 | minor, patch << 16))
        infos = {info.Key: info for info in self.pe.FileInfo[0]}
        tables = infos[b"StringFileInfo"].StringTable
        self.assertEqual([table.LangID for table in tables], [b"040904b0"])
        version = VERSION.encode()
        self.assertEqual(tables[0].entries, {
            b"ProductName": b"Velunor",
            b"ProductVersion": version,
            b"FileVersion": version,
            b"FileDescription": b"Velunor " + version + b" Setup",
            b"CompanyName": b"The Velunor authors",
            b"LegalCopyright": next(line for line in read(SHIPPED["LICENSE"]).splitlines()
                                    if line.startswith(b"Copyright (c) ")),
        })

    def test_runs_without_administrator_rights(self):
        (manifest,) = [data for _, _, data in self.resources(RT_MANIFEST)]
        levels = [element.get("level") for element in ElementTree.fromstring(manifest).iter()
                  if element.tag.endswith("}requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])


class cli_exe_test(unittest.TestCase):
    """velunor-cli.exe: a 64-bit console program that needs nothing but Windows, with the app's icon and a
    version block of its own."""

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(SHIPPED["velunor-cli.exe"])

    def test_a_64_bit_console_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
        self.assertFalse(self.pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])

    def test_imports_only_system_dlls(self):
        imported = imported_dlls(self.pe)
        self.assertIn("kernel32.dll", imported)
        for dll in imported:
            with self.subTest(dll=dll):
                self.assertTrue(is_system_dll(dll), f"{dll} is not a system DLL")

    def test_the_icon_group_is_icon_ico(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [1])
        ((_, group),) = groups[1]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        icons = resources(self.pe, RT_ICON)
        members = [icons[struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]][0][1] for i in range(count)]
        expected = [image[-1] for image in ico_images(read(os.path.join(SOURCE_DIR, "host", "icons", "icon.ico")))]
        self.assertEqual(len(expected), 6, "icon.ico itself")
        self.assertEqual(members, expected)
        self.assertEqual(len(icons), count, "no icon outside the group")

    def test_the_version_block_with_its_own_description(self):
        self.assertEqual(len(resources(self.pe, RT_VERSION)), 1)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(part) for part in VERSION.split("."))
        for ms, ls in ((fixed.FileVersionMS, fixed.FileVersionLS), (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((ms, ls), (major << 16 | minor, patch << 16))
        self.assertEqual(fixed.FileType, 0x1, "VFT_APP")
        infos = {info.Key: info for info in self.pe.FileInfo[0]}
        tables = infos[b"StringFileInfo"].StringTable
        self.assertEqual([table.LangID for table in tables], [b"000004b0"])
        version = VERSION.encode()
        self.assertEqual(tables[0].entries, {
            b"ProductName": b"Velunor",
            b"FileVersion": version,
            b"ProductVersion": version,
            b"FileDescription": CLI_DESCRIPTION.encode(),
        })
        velunor = pefile.PE(SHIPPED["velunor.exe"])
        described = {info.Key: info for info in velunor.FileInfo[0]}[b"StringFileInfo"].StringTable[0].entries
        self.assertNotEqual(described[b"FileDescription"], CLI_DESCRIPTION.encode(), "a description of its own")


if __name__ == "__main__":
    unittest.main(verbosity=2)
