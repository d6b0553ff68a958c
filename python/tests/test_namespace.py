# What the package shows a user: only its public names, each listed in __all__, and imports that need neither
# pytest nor Faker.
import subprocess
import sys
import types

import pytest

import velunor
import velunor.faker
import velunor.pytest_plugin


def public(module):
    # pytest's assertion rewriting (of a plugin's package too) adds "@py_builtins" and "@pytest_ar", which no
    # code can name.
    return {name for name in vars(module) if not name.startswith("_") and name.isidentifier()}


def test_the_package_holds_only_what_all_names_and_its_submodules():
    submodules = {name for name in public(velunor) if isinstance(getattr(velunor, name), types.ModuleType)}
    # The modules of its own that a caller imported (velunor.faker, velunor.pytest_plugin), no other module.
    assert {getattr(velunor, name).__name__ for name in submodules} == {f"velunor.{name}" for name in submodules}
    assert public(velunor) - submodules == set(velunor.__all__)
    assert len(velunor.__all__) == len(set(velunor.__all__))
    assert {name for name in dir(velunor) if name[0].isalpha()} - submodules == set(velunor.__all__)


@pytest.mark.parametrize("module", [velunor, velunor.faker, velunor.pytest_plugin], ids=lambda m: m.__name__)
def test_each_public_modules_all_names_what_it_defines(module):
    names = {}
    exec(f"from {module.__name__} import *", names)
    assert set(names) - {"__builtins__"} == set(module.__all__)
    # Each class and function exported is velunor's, none a helper it imported (typing's Any, dataclass, cast).
    for name in module.__all__:
        value = getattr(module, name)
        if isinstance(value, (type, types.FunctionType)):
            assert value.__module__.startswith("velunor"), (name, value.__module__)


def test_importing_velunor_imports_neither_pytest_nor_faker():
    done = subprocess.run([sys.executable, "-c", "import sys, velunor; velunor.Maker(1).make(2, age=30); "
                           "print(sorted(m for m in ('pytest', '_pytest', 'faker') if m in sys.modules))"],
                          capture_output=True, text=True, check=True)
    assert done.stdout.strip() == "[]"


def test_the_fixtures_maker_is_velunors():
    assert velunor.pytest_plugin.Maker is velunor.Maker and velunor.Maker.__module__.startswith("velunor")
