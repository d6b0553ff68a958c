# The package under test is the installed wheel in a virtual environment, not the source tree.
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
