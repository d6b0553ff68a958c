"""Reading Windows images and icon files back, for the tests of velunor.exe, velunor-cli.exe and what ships
beside them: the readers, and the checks every shipped program must pass."""
import struct
import unittest
from typing import Any, Dict, List, Tuple

import pefile  # type: ignore[import]

# DLLs that every Windows has; nothing of the compiler's runtime (libstdc++, libgcc, winpthread) may appear.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "advapi32.dll", "dwmapi.dll", "msvcrt.dll", "comctl32.dll", "uxtheme.dll", "version.dll", "shcore.dll",
    "combase.dll", "ntdll.dll", "ucrtbase.dll", "bcrypt.dll", "ws2_32.dll", "comdlg32.dll",
}

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]


def imported_dlls(pe: Any) -> List[str]:
    """The DLLs a pefile.PE imports, at load time and delayed, in lower case."""
    return [entry.dll.decode("ascii").lower()
            for table in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT")
            for entry in getattr(pe, table, [])]


def is_system_dll(dll: str) -> bool:
    return dll in SYSTEM_DLLS or dll.startswith("api-ms-win-")


def read(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def resources(pe: Any, type_id: int) -> Dict[Any, List[Tuple[int, bytes]]]:
    """{name id: [(language, bytes)]} for one resource type of a pefile.PE."""
    found: Dict[Any, List[Tuple[int, bytes]]] = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found.setdefault(name.id if name.id is not None else str(name.name), []).append((language.id, data))
    return found


def ico_images(data: bytes) -> List[Tuple[int, int, int, int, int, bytes]]:
    """(width, height, colour count, planes, bit count, image bytes) of each image of an .ico file, in order."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon file"
    images = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w, h, colours, planes, bits, data[offset:offset + size]))
    return images


def icon_groups(pe: Any) -> List[Tuple[Any, int, List[bytes]]]:
    """(name id, language, the bytes of each member icon in the group's order) of every icon group of a
    pefile.PE; a member that no RT_ICON holds fails with its id."""
    icons = resources(pe, RT_ICON)
    groups = []
    for name, entries in resources(pe, RT_GROUP_ICON).items():
        for language, group in entries:
            _, _, count = struct.unpack_from("<HHH", group, 0)
            ids = [struct.unpack_from("<H", group, 6 + 14 * i + 12)[0] for i in range(count)]
            missing = [icon_id for icon_id in ids if icon_id not in icons]
            assert not missing, f"icon group {name} names icons {missing} that the image lacks"
            groups.append((name, language, [icons[icon_id][0][1] for icon_id in ids]))
    return groups


def version_strings(pe: Any) -> Dict[bytes, Dict[bytes, bytes]]:
    """{language and code page ("000004b0"): {key: value}} of a pefile.PE's version block."""
    infos = {info.Key: info for info in pe.FileInfo[0]}
    return {table.LangID: table.entries for table in infos[b"StringFileInfo"].StringTable}


def assert_x64_program(test: unittest.TestCase, pe: Any, subsystem: str) -> None:
    """A 64-bit program (no DLL) of the subsystem named as pefile names it: IMAGE_SUBSYSTEM_WINDOWS_GUI, ..._CUI."""
    test.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    test.assertEqual(pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)
    test.assertEqual(pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE[subsystem])
    test.assertFalse(pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])


def assert_imports_only_system_dlls(test: unittest.TestCase, pe: Any) -> List[str]:
    """Every DLL imported is one that every Windows has; the imports, for checks of the caller's own."""
    imported = imported_dlls(pe)
    test.assertIn("kernel32.dll", imported)
    for dll in imported:
        with test.subTest(dll=dll):
            test.assertTrue(is_system_dll(dll), f"{dll} is not a system DLL")
    return imported


def assert_fixed_version(test: unittest.TestCase, pe: Any, version: str) -> Any:
    """The version block's fixed part holds MAJOR.MINOR.PATCH.0 as file and product version; returns that part."""
    test.assertEqual(len(resources(pe, pefile.RESOURCE_TYPE["RT_VERSION"])), 1, "one version block")
    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(part) for part in version.split("."))
    # Major and minor in the high word pair, patch and build in the low one.
    expected = ((major << 16) | minor, patch << 16)
    test.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), expected, "file version")
    test.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), expected, "product version")
    return fixed
