# The package under test is the installed wheel in a virtual environment, not the source tree.
import importlib.metadata
import pathlib
import sys

import velunor
from velunor import _core


def test_velunor_comes_from_the_virtual_environments_site_packages():
    assert sys.prefix != sys.base_prefix
    for module in (velunor, _core):
        path = pathlib.Path(module.__file__ or "").resolve()
        assert path.is_relative_to(pathlib.Path(sys.prefix).resolve()) and "site-packages" in path.parts
    installed = pathlib.Path(velunor.__file__ or "").parent
    assert (installed / "py.typed").is_file() and (installed / "_core.pyi").is_file()


def test_the_installed_metadata_names_the_licences():
    meta = importlib.metadata.metadata("velunor")
    assert "License :: OSI Approved :: MIT License" in meta.get_all("Classifier")
    assert meta["License"] == "MIT AND CC0-1.0 AND LGPL-2.1-or-later"
    files = {pathlib.PurePath(f).name for f in importlib.metadata.files("velunor") or ()}
    assert {"LICENSE", "DATA-LICENSE"} <= files
