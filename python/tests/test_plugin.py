# The pytest plugin, run as users run it (pytest in a subprocess, the plugin found through its entry point):
# each test's numbers are the same on every run and differ between tests, and a failure reports the seed
# and the velunor-cli commands that make the same numbers.
import json
import os
import shlex
import subprocess
import sys

import faker
import pytest

import velunor
import velunor.faker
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


# velunor_faker, run through pytester: a zh_CN Faker with velunor's provider, seeded from the test's id and
# drawing on the test's as-of date, its recipe in a failing test's report, and skipped where Faker is missing.
FAKER_SUITE = '''
import json

import pytest

def record(name, values):
    with open("made.jsonl", "a") as out:
        out.write(json.dumps([name, values]) + "\\n")

def draw(fake):
    return [fake.ssn() for _ in range(4)] + [fake.resident_id(min_age=0, max_age=0), fake.name()]

def test_one(velunor_faker):
    record("one", draw(velunor_faker))

def test_two(velunor_faker):
    record("two", draw(velunor_faker))

@pytest.mark.velunor(as_of="2020-02-29")
def test_marked(velunor_faker):
    record("marked", [velunor_faker.resident(min_age=0, max_age=0).birth_date.isoformat() for _ in range(20)])

def test_faker_fails(velunor_faker):
    record("faker_fails", draw(velunor_faker))
    assert False

def test_both_fail(velunor_maker, velunor_faker):
    record("both_fail", velunor_maker.make(2, age=30) + [velunor_faker.ssn()])
    assert False
'''


def run_faker_suite(pytester, *options):
    made = pytester.path / "made.jsonl"
    made.unlink(missing_ok=True)
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider", *options)
    return result, read(made)


def section(stdout, test):
    """The lines of the velunor section of one failing test's report."""
    lines = stdout.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("_") and line.strip("_ ") == test)
    head = next(i for i in range(start, len(lines)) if lines[i].startswith("-") and lines[i].strip("- ") == "velunor")
    body = []
    for line in lines[head + 1:]:
        if not line or line[0] in "_=-":  # the next test's report, the summary, another section
            break
        body.append(line)
    return body


def test_velunor_faker_repeats_its_numbers_and_its_report_makes_them_again(pytester):
    pytester.makepyfile(test_suite=FAKER_SUITE)
    first_run, first = run_faker_suite(pytester)
    second_run, second = run_faker_suite(pytester)
    first_run.assert_outcomes(passed=3, failed=2)
    assert first == second and first["one"] != first["two"]
    for name in ("one", "two", "faker_fails"):
        *numbers, newborn, person = first[name]
        assert all(velunor.check(n).valid and 18 <= velunor.check(n).age <= 90 for n in numbers)
        assert velunor.check(newborn).age == 0 and all("\u4e00" <= c <= "\u9fff" for c in person)  # zh_CN's names
    assert "2019-03-01" <= min(first["marked"]) and max(first["marked"]) <= "2020-02-29"

    # The report's recipe makes the failing test's draws again.
    lines = section(first_run.stdout.str(), "test_faker_fails")
    seed = seed_of("test_suite.py::test_faker_fails")
    assert len(lines) == 2 and lines[0].startswith(f"seed {seed} (from the test's id), as of ")
    as_of = lines[0].rsplit(" ", 1)[1]
    assert lines[1] == (f"velunor_faker: velunor.faker.install(faker.Faker('zh_CN'), as_of='{as_of}'), "
                        f"seed_instance({seed})")
    fake = velunor.faker.install(faker.Faker("zh_CN"), as_of=as_of)
    fake.seed_instance(seed)
    assert [fake.ssn() for _ in range(4)] + [fake.resident_id(min_age=0, max_age=0), fake.name()] == \
        first["faker_fails"]
    # Both fixtures: the maker's command and the Faker's recipe, under one seed.
    lines = section(first_run.stdout.str(), "test_both_fail")
    seed = seed_of("test_suite.py::test_both_fail")
    assert len(lines) == 3 and lines[0].startswith(f"seed {seed} (from the test's id)")
    assert lines[1].startswith(f"velunor-cli make --seed {seed} --count 2") and f"seed_instance({seed})" in lines[2]


def test_velunor_faker_takes_the_ini_as_of_date(pytester):
    pytester.makepyfile(test_suite=FAKER_SUITE)
    _, today = run_faker_suite(pytester)
    result, pinned = run_faker_suite(pytester, "-o", "velunor_as_of=2021-03-04")
    assert pinned["one"] != today["one"] and pinned["marked"] == today["marked"]
    *numbers, newborn, _ = pinned["one"]
    assert "2020-03-05" <= velunor.check(newborn, as_of="2021-03-04").birth_date.isoformat() <= "2021-03-04"
    assert "as_of='2021-03-04'" in result.stdout.str()


def test_velunor_faker_is_skipped_where_faker_cannot_be_imported(pytester):
    # As if Faker were not installed: importing it fails.
    pytester.makeconftest("import sys\nsys.modules['faker'] = None\n")
    pytester.makepyfile(test_suite='''
def test_faker(velunor_faker):
    pass

def test_maker(velunor_maker):
    assert len(velunor_maker.make(2, age=30)) == 2
''')
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider", "-rs")
    result.assert_outcomes(passed=1, skipped=1)
    result.stdout.fnmatch_lines(
        ["SKIPPED * velunor_faker needs Faker, which cannot be imported here (*): pip install Faker"])
