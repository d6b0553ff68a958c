# The pytest plugin, run as users run it (pytest in a subprocess, the plugin found through its entry point):
# each test's numbers are the same on every run and differ between tests, and a failure reports the seed
# and the velunor-cli commands that make the same numbers.
import json
import os
import shlex
import subprocess
import sys

import pytest

from velunor.pytest_plugin import seed_of

SUITE = '''
import json, os

import pytest

def record(name, numbers):
    with open(os.environ["MADE"], "a") as out:
        out.write(json.dumps([name, numbers]) + "\\n")

def test_one(velunor_maker):
    record("one", velunor_maker.make(5) + [velunor_maker.one(region="4403")])

def test_two(velunor_maker):
    record("two", velunor_maker.make(5) + [velunor_maker.one(region="4403")])

@pytest.mark.velunor(as_of="2020-02-29")
def test_marked(velunor_maker):
    assert velunor_maker.as_of == "2020-02-29"
    record("marked", [m.birth_date.isoformat() for m in velunor_maker.make(20, age=0, details=True)])

def test_fails(velunor_maker):
    numbers = velunor_maker.make(3, born=(1990, "1991-06"), sex="female")
    record("fails", numbers)
    near = velunor_maker.make(4, kind="foreign-2023", nationality="Japan", invalid=["check", "china"])
    record("near", near)
    assert numbers == []
'''


def run_suite(tmp_path, made, *options):
    (tmp_path / "test_suite.py").write_text(SUITE)
    env = dict(os.environ, MADE=str(made))
    return subprocess.run([sys.executable, "-m", "pytest", "-p", "no:cacheprovider", *options, "test_suite.py"],
                          cwd=tmp_path, env=env, capture_output=True, text=True)


def read(made):
    return {name: numbers for name, numbers in map(json.loads, made.read_text().splitlines())}


@pytest.fixture(scope="module")
def two_runs(tmp_path_factory):
    runs = []
    for i in range(2):
        folder = tmp_path_factory.mktemp(f"run{i}")
        done = run_suite(folder, folder / "made.jsonl")
        runs.append((done, read(folder / "made.jsonl")))
    return runs


def test_each_run_makes_the_same_numbers_and_tests_differ(two_runs):
    (first_run, first), (second_run, second) = two_runs
    assert first_run.returncode == 1, first_run.stdout  # test_fails fails, the others pass
    assert "1 failed, 3 passed" in first_run.stdout
    assert first == second
    assert set(first["one"]).isdisjoint(first["two"]) and len(set(first["one"])) == 6
    # Aged 0 on the marker's date.
    assert "2019-03-01" <= min(first["marked"]) and max(first["marked"]) <= "2020-02-29"


def test_an_ini_as_of_date_keeps_the_numbers_and_is_reported(two_runs, tmp_path):
    done = run_suite(tmp_path, tmp_path / "made.jsonl", "-o", "velunor_as_of=2021-03-04")
    made = read(tmp_path / "made.jsonl")
    assert "seed " in done.stdout and ", as of 2021-03-04" in done.stdout and "--as-of 2021-03-04" in done.stdout
    assert made["one"] != two_runs[0][1]["one"] and made["marked"] == two_runs[0][1]["marked"]


def test_the_failure_report_gives_the_seed_and_velunor_clis_command(two_runs):
    done, made = two_runs[0]
    report = done.stdout
    seed = seed_of("test_suite.py::test_fails")
    assert "velunor" in report and f"seed {seed} (from the test's id)" in report
    commands = [line for line in report.splitlines() if line.startswith("velunor-cli make ")]
    assert len(commands) == 2 and f"--seed {seed} --count 3" in commands[0]
    assert f"--seed {seed + 1} --count 4" in commands[1]
    assert "--kind foreign-2023" in commands[1] and "--nationality Japan" in commands[1]
    assert "--invalid check,china" in commands[1]
    # Only the failing test's report has the section.
    assert report.count("(from the test's id)") == 1
    cli = os.environ.get("VELUNOR_CLI")
    if not cli:
        pytest.skip("VELUNOR_CLI names no velunor-cli (CTest sets it)")
    for command, numbers in zip(commands, (made["fails"], made["near"])):
        words = shlex.split(command)[1:]
        again = subprocess.run([cli, *words], capture_output=True, text=True, check=True).stdout.split()
        assert again == numbers
