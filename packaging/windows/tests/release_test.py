"""What build/windows/release holds, read back: the portable zip's files and their modes (and the shipped
folder's modes), the installer's image, icon, version block and manifest; velunor-cli.exe, which both ship; and
velunor.dll, the C interface the zip ships with its sdk/ folder."""
import os
import re
import stat
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ElementTree

import pefile

# The PE reading helpers the tests of both executables share.
sys.path.insert(0, os.path.join(os.environ["VELUNOR_SOURCE_DIR"], "tests", "support"))
from pe_resources import (assert_fixed_version, assert_imports_only_system_dlls, assert_x64_program,  # noqa: E402
                          icon_groups, ico_images, read, resources, version_strings)

SETUP = os.environ["VELUNOR_SETUP"]
ZIP = os.environ["VELUNOR_ZIP"]
DIST_DIR = os.environ["VELUNOR_DIST_DIR"]
SOURCE_DIR = os.environ["VELUNOR_SOURCE_DIR"]
VERSION = os.environ["VELUNOR_VERSION"]
CLI_DESCRIPTION = os.environ["VELUNOR_CLI_DESCRIPTION"]
CAPI_DLL = os.environ["VELUNOR_CAPI_DLL"]
CAPI_IMPORT_LIBRARY = os.environ["VELUNOR_CAPI_IMPORT_LIBRARY"]
CAPI_HEADER = os.path.join(SOURCE_DIR, "capi", "velunor.h")

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]

# Every file a Windows user gets, and where it comes from.
SHIPPED = {
    "velunor.exe": os.path.join(DIST_DIR, "velunor.exe"),
    "velunor-cli.exe": os.path.join(DIST_DIR, "velunor-cli.exe"),
    "WebView2Loader.dll": os.path.join(DIST_DIR, "WebView2Loader.dll"),
    "WebView2Loader.LICENSE.txt": os.path.join(DIST_DIR, "WebView2Loader.LICENSE.txt"),
    "LICENSE": os.path.join(SOURCE_DIR, "LICENSE"),
    "DATA-LICENSE": os.path.join(SOURCE_DIR, "DATA-LICENSE"),
}

# The zip's files beside those: the C interface for a user's own programs (the installer has none of it).
ZIPPED = dict(SHIPPED, **{
    "velunor.dll": CAPI_DLL,
    "sdk/velunor.h": CAPI_HEADER,
    "sdk/libvelunor.dll.a": CAPI_IMPORT_LIBRARY,
})

# The images of the app's icon, which both the installer and velunor-cli.exe carry.
ICON_IMAGES = [image[-1] for image in ico_images(read(os.path.join(SOURCE_DIR, "host", "icons", "icon.ico")))]

# The modes a user expects of them where modes are kept (the shipped folder, and the zip unpacked on a system
# that keeps them): a program rwxr-xr-x, every other file rw-r--r--.
MODES = {"velunor.exe": 0o755, "velunor-cli.exe": 0o755, "WebView2Loader.dll": 0o644,
         "WebView2Loader.LICENSE.txt": 0o644, "LICENSE": 0o644, "DATA-LICENSE": 0o644, "velunor.dll": 0o644,
         "sdk/velunor.h": 0o644, "sdk/libvelunor.dll.a": 0o644}


class zip_test(unittest.TestCase):
    def test_the_six_files_and_the_c_interface_in_one_folder_as_shipped(self):
        self.assertEqual(os.path.basename(ZIP), f"velunor-{VERSION}-windows-x64.zip")
        with zipfile.ZipFile(ZIP) as archive:
            self.assertIsNone(archive.testzip())
            files = {info.filename: info for info in archive.infolist() if not info.is_dir()}
            folders = [info.filename for info in archive.infolist() if info.is_dir()]
            self.assertEqual(sorted(folders), ["Velunor/", "Velunor/sdk/"])
            self.assertEqual(sorted(files), sorted("Velunor/" + name for name in ZIPPED))
            for name, source in ZIPPED.items():
                with self.subTest(file=name):
                    self.assertEqual(archive.read("Velunor/" + name), read(source))

    def test_each_file_has_the_mode_a_user_expects(self):
        with zipfile.ZipFile(ZIP) as archive:
            for name, mode in MODES.items():
                with self.subTest(file=name):
                    info = archive.getinfo("Velunor/" + name)
                    self.assertEqual(info.create_system, 3, "modes kept the Unix way")
                    self.assertEqual(oct(info.external_attr >> 16), oct(stat.S_IFREG | mode))
            for folder in ("Velunor/", "Velunor/sdk/"):
                self.assertEqual(oct(archive.getinfo(folder).external_attr >> 16), oct(stat.S_IFDIR | 0o755))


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

    def test_a_64_bit_gui_program_named_after_the_version(self):
        self.assertEqual(os.path.basename(SETUP), f"velunor-{VERSION}-setup.exe")
        assert_x64_program(self, self.pe, "IMAGE_SUBSYSTEM_WINDOWS_GUI")

    def test_the_icon_is_the_apps_icon(self):
        groups = icon_groups(self.pe)
        self.assertEqual(len(groups), 1, "one icon group")
        self.assertEqual(len(ICON_IMAGES), 6, "icon.ico itself")
        self.assertEqual(sorted(groups[0][2]), sorted(ICON_IMAGES))

    def test_the_version_block(self):
        assert_fixed_version(self, self.pe, VERSION)
        version = VERSION.encode()
        self.assertEqual(version_strings(self.pe), {b"040904b0": {
            b"ProductName": b"Velunor",
            b"ProductVersion": version,
            b"FileVersion": version,
            b"FileDescription": b"Velunor " + version + b" Setup",
            b"CompanyName": b"The Velunor authors",
            b"LegalCopyright": next(line for line in read(SHIPPED["LICENSE"]).splitlines()
                                    if line.startswith(b"Copyright (c) ")),
        }})

    def test_runs_without_administrator_rights(self):
        (manifest,) = [data for entries in resources(self.pe, RT_MANIFEST).values() for _, data in entries]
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
        assert_x64_program(self, self.pe, "IMAGE_SUBSYSTEM_WINDOWS_CUI")

    def test_imports_only_system_dlls(self):
        assert_imports_only_system_dlls(self, self.pe)

    def test_the_icon_group_is_icon_ico(self):
        groups = icon_groups(self.pe)
        self.assertEqual([name for name, _, _ in groups], [1])
        members = groups[0][2]
        self.assertEqual(len(ICON_IMAGES), 6, "icon.ico itself")
        self.assertEqual(members, ICON_IMAGES)
        self.assertEqual(len(resources(self.pe, RT_ICON)), len(members), "no icon outside the group")

    def test_the_version_block_with_its_own_description(self):
        fixed = assert_fixed_version(self, self.pe, VERSION)
        self.assertEqual(fixed.FileType, 0x1, "VFT_APP")
        version = VERSION.encode()
        self.assertEqual(version_strings(self.pe), {b"000004b0": {
            b"ProductName": b"Velunor",
            b"FileVersion": version,
            b"ProductVersion": version,
            b"FileDescription": CLI_DESCRIPTION.encode(),
        }})
        (described,) = version_strings(pefile.PE(SHIPPED["velunor.exe"])).values()
        self.assertNotEqual(described[b"FileDescription"], CLI_DESCRIPTION.encode(), "a description of its own")


class capi_dll_test(unittest.TestCase):
    """velunor.dll: a 64-bit DLL that needs nothing but Windows and exports the functions velunor.h declares,
    no more; its import library names it."""

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(CAPI_DLL)

    def test_a_64_bit_dll(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)
        self.assertTrue(self.pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])

    def test_imports_only_system_dlls(self):
        assert_imports_only_system_dlls(self, self.pe)

    def test_exports_exactly_the_headers_functions(self):
        declared = re.findall(r"^VELUNOR_API\b[^;(]*?\b(velunor_\w+)\s*\(", read(CAPI_HEADER).decode(), re.M)
        self.assertGreater(len(declared), 10, "the header's functions")
        exports = self.pe.DIRECTORY_ENTRY_EXPORT
        self.assertEqual(exports.name, b"velunor.dll")
        self.assertEqual(sorted(symbol.name.decode() for symbol in exports.symbols), sorted(declared))

    def test_the_import_library_names_velunor_dll(self):
        self.assertEqual(os.path.basename(CAPI_IMPORT_LIBRARY), "libvelunor.dll.a")
        self.assertIn(b"velunor.dll", read(CAPI_IMPORT_LIBRARY))


if __name__ == "__main__":
    unittest.main(verbosity=2)
