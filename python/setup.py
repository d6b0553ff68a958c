# The extension module velunor._core, compiled from the binding and the identity-number library's sources.
# The library is read from idnumber/ beside this file (a staged tree or an sdist), else from the folder
# named by VELUNOR_IDNUMBER, else from ../idnumber (the repository's python/ folder).
import os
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


library = library_folder()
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
            include_dirs=[str(library)],
            # AES for masking from Debian's mbedTLS (libmbedtls-dev), as the library's other builds link it.
            libraries=["mbedcrypto"],
            cxx_std=20,
            extra_compile_args=["-O2", "-Wall", "-Wextra", "-Wpedantic"],
        )
    ],
    cmdclass={"build_ext": build_ext},
)
