# What the suites share: a fixed as-of date, velunor-cli (the build's, named by VELUNOR_CLI) to compare with, and
# pytest's pytester, which runs the plugin's fixtures in pytest runs of their own.
import json
import os
import subprocess
from typing import Any, List

import pytest

pytest_plugins = ["pytester"]

AS_OF = "2024-06-01"


def cli_path() -> str:
    cli = os.environ.get("VELUNOR_CLI")
    if not cli:
        pytest.skip("VELUNOR_CLI names no velunor-cli (CTest sets it)")
    return cli


def run_cli(*args: str) -> List[Any]:
    """velunor-cli's rows for the arguments, read from its --format json output."""
    done = subprocess.run([cli_path(), *args, "--format", "json"], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return json.loads(done.stdout)
