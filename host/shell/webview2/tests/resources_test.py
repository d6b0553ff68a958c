#!/usr/bin/python3
# velunor.exe read back as Windows reads it: image type, icon group, version block, manifest and imported DLLs.
#   VELUNOR_EXE=build/windows/dist/velunor.exe VELUNOR_SOURCE_DIR=. VELUNOR_DESCRIPTION=... VELUNOR_VERSION=0.1.0 \
#   VELUNOR_WEBVIEW2_SDK_DIR=<restored package folder> /usr/bin/python3 resources_test.py
import io
import os
import struct
import sys
import unittest

import pefile
from PIL import Image

# The PE reading helpers the tests of both executables share.
sys.path.insert(0, os.path.join(os.environ["VELUNOR_SOURCE_DIR"], "tests", "support"))
from pe_resources import (assert_fixed_version, assert_imports_only_system_dlls, assert_x64_program,  # noqa: E402
                          ico_images, read, resources, version_strings)

EXE = os.environ["VELUNOR_EXE"]
SOURCE_DIR = os.environ["VELUNOR_SOURCE_DIR"]
ICONS = os.path.join(SOURCE_DIR, "host", "icons")
SDK_DIR = os.environ["VELUNOR_WEBVIEW2_SDK_DIR"]
# The project's version, as the build hands it to the core and the version block.
VERSION = os.environ["VELUNOR_VERSION"]

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# The manifest as written beside the backend, which velunor.rc embeds.
MANIFEST = read(os.path.join(SOURCE_DIR, "host", "shell", "webview2", "velunor.manifest"))

def core_description():
    """The package description the build handed the core's configuration (and the version block)."""
    return os.environ["VELUNOR_DESCRIPTION"].encode("utf-8")


def png_header(data):
    """(width, height, bit depth, colour type) from a PNG's IHDR chunk."""
    length, chunk = struct.unpack_from(">I4s", data, 8)
    assert chunk == b"IHDR" and length == 13
    return struct.unpack_from(">IIBB", data, 16)


class exe_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)

    def resources(self, type_id):
        return resources(self.pe, type_id)

    def single(self, type_id):
        found = self.resources(type_id)
        self.assertEqual(len(found), 1, f"resources of type {type_id}: {sorted(found)}")
        (name, entries), = found.items()
        self.assertEqual(len(entries), 1, f"languages of resource {type_id}/{name}")
        return name, entries[0][1]


class image_test(exe_test):
    def test_a_64_bit_gui_executable(self):
        assert_x64_program(self, self.pe, "IMAGE_SUBSYSTEM_WINDOWS_GUI")

    def test_imports_only_system_dlls(self):
        # WebView2Loader.dll is loaded at run time from the exe's folder, not imported.
        self.assertNotIn("webview2loader.dll", assert_imports_only_system_dlls(self, self.pe))


class icon_test(exe_test):
    def test_icon_group_holds_the_six_png_images_of_icon_ico_in_order(self):
        name, group = self.single(RT_GROUP_ICON)
        self.assertEqual(name, 1, "the backend loads the icon group by id 1")
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        self.assertEqual(len(group), 6 + 14 * count)

        icons = self.resources(RT_ICON)
        expected = ico_images(read(os.path.join(ICONS, "icon.ico")))
        self.assertEqual([w or 256 for w, *_ in expected], [32, 16, 24, 48, 64, 256], "icon.ico itself")
        for i, (w, h, colours, planes, bits, image) in enumerate(expected):
            size = w or 256
            with self.subTest(size=size):
                entry = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
                gw, gh, gcolours, _, gplanes, gbits, gbytes, icon_id = entry
                self.assertEqual((gw or 256, gh or 256), (size, size))
                self.assertEqual((gcolours, gplanes, gbits), (0, 1, 32))
                self.assertEqual((gw, gh, gcolours, gplanes, gbits), (w, h, colours, planes, bits))
                self.assertEqual(len(icons.get(icon_id, [])), 1, f"RT_ICON {icon_id}")
                data = icons[icon_id][0][1]
                self.assertEqual(gbytes, len(data))
                self.assertTrue(data.startswith(PNG_SIGNATURE), "stored PNG-compressed")
                # 8 bits a channel, colour type 6: red, green, blue and alpha.
                self.assertEqual(png_header(data), (size, size, 8, 6))
                self.assertEqual(data, image, "the same bytes as icon.ico's image")
        self.assertEqual(len(icons), 6, "no icon outside the group")

    def test_the_32_pixel_image_holds_the_window_icons_pixels(self):
        _, group = self.single(RT_GROUP_ICON)
        w, *_, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual(w, 32)
        image = Image.open(io.BytesIO(self.resources(RT_ICON)[icon_id][0][1]))
        self.assertEqual((image.mode, image.size), ("RGBA", (32, 32)))
        self.assertEqual(image.tobytes(), read(os.path.join(ICONS, "32x32.rgba")))


class version_test(exe_test):
    def test_fixed_part(self):
        self.single(RT_VERSION)
        fixed = assert_fixed_version(self, self.pe, VERSION)
        self.assertEqual(fixed.Signature, 0xFEEF04BD)
        self.assertEqual(fixed.FileOS, 0x00040004, "VOS_NT_WINDOWS32")
        self.assertEqual(fixed.FileType, 0x1, "VFT_APP")
        self.assertEqual(fixed.FileFlags & fixed.FileFlagsMask, 0, "no debug, pre-release or patched flag")

    def test_language_neutral_unicode_strings(self):
        self.assertEqual(version_strings(self.pe), {b"000004b0": {
            b"ProductName": b"Velunor",
            b"FileVersion": VERSION.encode(),
            b"ProductVersion": VERSION.encode(),
            b"FileDescription": core_description(),
        }})
        infos = {info.Key: info for info in self.pe.FileInfo[0]}
        self.assertEqual([var.entry for var in infos[b"VarFileInfo"].Var], [{b"Translation": "0x0000 0x04b0"}])

    def test_file_description_is_the_cores_own(self):
        # The core's configuration carries the same description as a NUL-terminated string in its data.
        core_data = b"".join(section.get_data() for section in self.pe.sections
                             if section.Name.rstrip(b"\0") != b".rsrc")
        self.assertIn(core_description() + b"\0", core_data)


class manifest_test(exe_test):
    def test_the_manifest_as_written(self):
        name, manifest = self.single(RT_MANIFEST)
        self.assertEqual(name, 1, "CREATEPROCESS_MANIFEST_RESOURCE_ID")
        self.assertEqual(manifest, MANIFEST)
        # What the start-up failure's task dialog needs of it.
        self.assertIn(b'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)


class shipped_folder_test(unittest.TestCase):
    def test_the_exe_with_velunor_cli_and_the_sdks_x64_loader_and_licence_as_shipped(self):
        folder = os.path.dirname(EXE)
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(["WebView2Loader.LICENSE.txt", "WebView2Loader.dll", os.path.basename(EXE),
                                 "velunor-cli.exe"]))
        loader = read(os.path.join(folder, "WebView2Loader.dll"))
        self.assertEqual(loader, read(os.path.join(SDK_DIR, "build", "native", "x64", "WebView2Loader.dll")))
        self.assertEqual(pefile.PE(data=loader).FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(read(os.path.join(folder, "WebView2Loader.LICENSE.txt")),
                         read(os.path.join(SDK_DIR, "LICENSE.txt")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
