#!/usr/bin/python3
"""Installs the built wheel as a user would (pip, no index, a new virtual environment made from this Python)
and runs the package's suites there, against the installed package, not the build tree."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import venv

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("--dist", required=True, help="the folder the wheel was built into")
parser.add_argument("--venv", required=True, help="the virtual environment to make (removed first)")
parser.add_argument("pytest_args", nargs="*")
args = parser.parse_args()
args.venv = os.path.abspath(args.venv)

wheels = glob.glob(os.path.join(args.dist, "velunor-*.whl"))
if len(wheels) != 1:
    sys.exit(f"run_installed: expected one wheel in {args.dist}, found {wheels}")
shutil.rmtree(args.venv, ignore_errors=True)
# Debian's pytest, Faker, python-stdnum and mypy come from the system's packages; velunor only from the wheel.
venv.EnvBuilder(system_site_packages=True, with_pip=True).create(args.venv)
python = os.path.join(args.venv, "bin", "python")
subprocess.run([python, "-m", "pip", "install", "--no-index", "--quiet", wheels[0]], check=True)

# From a folder of its own, so that nothing of the source tree is importable; the tests' temporary folders
# beside the environment, in the build tree, so that nothing is left in /tmp.
basetemp = os.path.join(os.path.dirname(args.venv), "pytest-tmp")
with tempfile.TemporaryDirectory(dir=os.path.dirname(args.venv)) as cwd:
    status = subprocess.run([python, "-m", "pytest", "-p", "no:cacheprovider", "-ra", f"--basetemp={basetemp}", here,
                             *args.pytest_args], cwd=cwd).returncode
if status == 5:
    print("run_installed: pytest collected no tests", file=sys.stderr)
    status = 1
sys.exit(status)
