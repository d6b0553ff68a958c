"""Reading Windows images and icon files back, for the tests of velunor.exe, velunor-cli.exe and what ships
beside them."""
import struct

# DLLs that every Windows has; nothing of the compiler's runtime (libstdc++, libgcc, winpthread) may appear.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "advapi32.dll", "dwmapi.dll", "msvcrt.dll", "comctl32.dll", "uxtheme.dll", "version.dll", "shcore.dll",
    "combase.dll", "ntdll.dll", "ucrtbase.dll", "bcrypt.dll", "ws2_32.dll", "comdlg32.dll",
}


def imported_dlls(pe):
    """The DLLs a pefile.PE imports, at load time and delayed, in lower case."""
    return [entry.dll.decode("ascii").lower()
            for table in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT")
            for entry in getattr(pe, table, [])]


def is_system_dll(dll):
    return dll in SYSTEM_DLLS or dll.startswith("api-ms-win-")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def resources(pe, type_id):
    """{name id: [(language, bytes)]} for one resource type of a pefile.PE."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found.setdefault(name.id if name.id is not None else str(name.name), []).append((language.id, data))
    return found


def ico_images(data):
    """(width, height, colour count, planes, bit count, image bytes) of each image of an .ico file, in order."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon file"
    images = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w, h, colours, planes, bits, data[offset:offset + size]))
    return images
