"""Reading Windows images and icon files back, for the tests of velunor.exe and of what ships beside it."""
import struct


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
