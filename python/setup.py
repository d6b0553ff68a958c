# The extension module velunor._core, compiled from the binding and the identity-number library's sources.
# The library is read from idnumber/ beside this file (a staged tree or an sdist), else from the folder
# named by VELUNOR_IDNUMBER, else from ../idnumber (the repository's python/ folder).
import os
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

here = Path(__file__).resolve().parent


def library_folder() -> Path:
    for folder in (here / "idnumber", Path(os.environ.get("VELUNOR_IDNUMBER", "")), here.parent / "idnumber"):
        if str(folder) and (folder / "check.hpp").is_file():
            return folder
    raise SystemExit("velunor: the identity-number library's sources (idnumber/) are not found; "
                     "set VELUNOR_IDNUMBER to the folder that holds them")


def catalog_folder(library: Path) -> Path:
    """The folder of the messages' compiled catalogs (LANG_mo.hpp): beside the library's sources in a staged tree
    or an sdist, else made here from the repository's idnumber/po/*.po by GNU gettext's msgfmt."""
    catalogs = sorted((library / "po").glob("*.po"))
    if all((library / f"{po.stem}_mo.hpp").is_file() for po in catalogs):
        return library
    made = here / "build" / "catalogs"
    made.mkdir(parents=True, exist_ok=True)
    for po in catalogs:
        mo = made / f"{po.stem}.mo"
        subprocess.run(["msgfmt", "--check", f"--output-file={mo}", str(po)], check=True)
        data = mo.read_bytes()
        lines = ",\n    ".join(",".join(f"0x{b:02x}" for b in data[i:i + 16]) for i in range(0, len(data), 16))
        (made / f"{po.stem}_mo.hpp").write_text(
            f"// The bytes of {mo.name}, embedded at build time.\n#pragma once\n\n"
            f"static const unsigned char {po.stem}_mo[{len(data)}] = {{\n    {lines}}};\n", encoding="utf-8")
    return made


library = library_folder()
catalogs = catalog_folder(library)
# setuptools takes only paths relative to setup.py's folder.
sources = sorted(os.path.relpath(p, here) for p in library.glob("*.cpp") if not p.name.endswith("_test.cpp"))

# At most 8 compiler processes, fewer with VELUNOR_BUILD_JOBS.
ParallelCompile("VELUNOR_BUILD_JOBS", default=min(8, os.cpu_count() or 1)).install()

setup(
    package_dir={"": "src"},
    packages=["velunor"],
    package_data={"velunor": ["py.typed", "*.pyi"]},
    ext_modules=[
        Pybind11Extension(
            "velunor._core",
            ["src/core.cpp", *sources],
            include_dirs=[str(library), str(catalogs)],
            # AES for masking from Debian's mbedTLS (libmbedtls-dev), as the library's other builds link it.
            libraries=["mbedcrypto"],
            cxx_std=20,
            extra_compile_args=["-O2", "-Wall", "-Wextra", "-Wpedantic"],
        )
    ],
    cmdclass={"build_ext": build_ext},
)
