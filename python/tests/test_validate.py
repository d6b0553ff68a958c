# validate: a valid number's Check row, or the exception of its first reason, one class per reason of the library.
import ast
import pathlib
import pickle
import subprocess
import sys

import pytest
from conftest import AS_OF

import velunor
from velunor import _core

# One number for each reason, first in its row where it has several; the message is that reason's alone.
FIRST_REASONS = [
    ("11010519491231002", "strict", velunor.InvalidLength, "wrong length: 17 characters, not 18 or 15"),
    ("1101051990010100a1", "strict", velunor.InvalidCharacter, "a character that is not a digit (or X last)"),
    ("110105199002300011", "strict", velunor.InvalidDate, "not a calendar date: 1990-02-30"),
    ("110105202406020012", "strict", velunor.FutureBirth, "born after the as-of date 2024-06-01"),
    ("119999199001010014", "known", velunor.InvalidRegion,
     "region 119999 is no code of the history or of the 2009 list"),
    ("999999199001010014", "strict", velunor.InvalidRegion, "province 99 of the accepting office is no province"),
    ("110105194912310021", "strict", velunor.InvalidChecksum, "wrong check character: 1, the right one is X"),
    ("21142200000802573X", "strict", velunor.EarlyBirth, "born before 1900-01-01, the earliest birth date"),
    ("710000199001010023", "strict", velunor.UnissuedRegion, "region 710000 is a province that no number carries"),
    ("944999197001010021", "strict", velunor.InvalidNationality, "nationality 999 is no ISO 3166-1 code"),
    ("944156197001010028", "strict", velunor.ChinaNationality, "nationality 156 is China, no foreigner's"),
    ("CAN440012345678", "strict", velunor.Unverifiable,
     "a foreigner's number of 2017: its twelve digits follow no published layout, so they cannot be checked"),
]


@pytest.mark.parametrize("number, regions, error, message", FIRST_REASONS)
def test_an_invalid_number_raises_its_first_reasons_exception(number, regions, error, message):
    with pytest.raises(velunor.InvalidNumber) as raised:
        velunor.validate(number, as_of=AS_OF, regions=regions)
    row = velunor.check(number, as_of=AS_OF, regions=regions)
    e = raised.value
    assert type(e) is error and isinstance(e, ValueError) and e.reason == row.reasons[0]
    assert (str(e), e.check, e.reasons) == (message, row, row.reasons)
    # It travels to another process (a pytest-xdist worker) whole.
    again = pickle.loads(pickle.dumps(e))
    assert (type(again), str(again), again.check) == (error, message, row)


def test_a_valid_number_gives_its_row():
    for number in ("11010519491231002X", "110105491231002", "11010519491231002x", "944392197001010024"):
        assert velunor.validate(number, as_of=AS_OF) == velunor.check(number, as_of=AS_OF)
    # The region rule is check's.
    assert velunor.validate("119999199001010012", as_of=AS_OF, regions="off").code == "119999"


def test_bad_arguments_are_no_invalid_number():
    with pytest.raises(ValueError, match=r"^as_of: not a calendar date") as raised:
        velunor.validate("11010519491231002X", as_of="2024-02-30")
    assert not isinstance(raised.value, velunor.InvalidNumber)
    with pytest.raises(ValueError, match="^regions: 'loose' not in") as raised:
        velunor.validate("11010519491231002X", regions="loose")  # type: ignore[arg-type]
    assert not isinstance(raised.value, velunor.InvalidNumber)
    with pytest.raises(TypeError, match="^number must be"):
        velunor.validate(110105)  # type: ignore[arg-type]


def test_there_is_one_class_per_reason_of_the_library_each_declared_and_exported():
    classes = [velunor._invalid._CLASSES[code] for code in _core.REASON_BITS]
    assert [c.reason for c in classes] == [r.name.lower() for r in velunor.Reason]
    # Each one distinct, and raised in the table above.
    assert len(set(classes)) == len(classes) and {error for _, _, error, _ in FIRST_REASONS} == set(classes)
    for c in classes:
        assert issubclass(c, velunor.InvalidNumber) and getattr(velunor, c.__name__) is c
        assert c.__name__ in velunor.__all__ and c.__module__ == "velunor"
    # Declared in the source, which type checkers read (a class made at import for a new reason is not).
    source = pathlib.Path(velunor._invalid.__file__).read_text()
    declared = {}
    for node in ast.parse(source).body:
        if isinstance(node, ast.ClassDef) and node.name != "InvalidNumber":
            declared[node.name] = next(n.value.value for n in node.body if isinstance(n, ast.Assign))
    assert declared == {c.__name__: c.reason for c in classes}


def test_a_reason_without_a_declared_class_gets_one_made():
    # As a new reason of the library would: a class of its own under InvalidNumber, which pickles.
    done = subprocess.run([sys.executable, "-c", """
import pickle, velunor
made = velunor._invalid._class_of("foreign_reason")
assert made.__name__ == "InvalidForeignReason" and made.reason == "foreign_reason"
error = pickle.loads(pickle.dumps(made("a message", velunor.check("1"))))
assert type(error) is made and isinstance(error, velunor.InvalidNumber) and str(error) == "a message"
"""], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
