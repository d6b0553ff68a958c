# The package is typed: mypy --strict reads its stubs and passes a user's code, and rejects misuse.
import pathlib
import re
import subprocess
import sys

here = pathlib.Path(__file__).parent


def mypy(*what: str) -> subprocess.CompletedProcess:
    # Debian's mypy, reading the packages of this virtual environment.
    return subprocess.run(["/usr/bin/python3", "-m", "mypy", "--strict", "--no-incremental", "--cache-dir",
                           "/dev/null", "--python-executable", sys.executable, *what],
                          capture_output=True, text=True)


def test_the_installed_package_passes_mypy_strict():
    done = mypy("-p", "velunor")
    assert done.returncode == 0, done.stdout + done.stderr


def test_a_users_code_passes_mypy_strict():
    done = mypy(str(here / "typing_usage.py"))
    assert done.returncode == 0, done.stdout + done.stderr


def test_misuse_is_an_error_on_every_line():
    done = mypy(str(here / "typing_misuse.py"))
    lines = {int(m.group(1)) for m in re.finditer(r"typing_misuse\.py:(\d+): error", done.stdout)}
    assert lines == set(range(4, 22)), done.stdout
