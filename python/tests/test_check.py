# check, is_valid and check_many: the standard's example, invalid numbers and their reasons, and the options.
import datetime

import pytest
from conftest import AS_OF

import velunor
from velunor import Reason


def test_the_standards_example_decodes():
    r = velunor.check("11010519491231002X", as_of=AS_OF)
    assert r.valid and bool(r)
    assert (r.number, r.code, r.province, r.prefecture, r.county) == ("11010519491231002X", "110105", "北京市", None,
                                                                     "朝阳区")
    assert (r.birth_date, r.age, r.sex, r.sequence, r.check_character) == (datetime.date(1949, 12, 31), 74, "female",
                                                                           "002", "X")
    assert r.reasons == () and r.notes == () and r.messages == () and r.abolished is None
    assert velunor.is_valid("11010519491231002X", as_of=AS_OF)
    with pytest.raises(AttributeError):
        r.valid = False  # type: ignore[misc]


@pytest.mark.parametrize(
    "number, regions, reasons, messages",
    [
        ("11010519491231002", "strict", ("length",), ("wrong length: 17 characters, not 18 or 15",)),
        ("", "strict", ("length",), ("wrong length: 0 characters, not 18 or 15",)),
        ("1101051990010100a1", "strict", ("character",), ("a character that is not a digit (or X last)",)),
        ("11010519900101001１", "strict", ("character",), ("a character that is not a digit (or X last)",)),
        ("110105199002300011", "strict", ("date", "check_character"),
         ("not a calendar date: 1990-02-30", "wrong check character: 1, the right one is X")),
        ("110105202406020012", "strict", ("future", "check_character"),
         ("born after the as-of date 2024-06-01", "wrong check character: 2, the right one is 9")),
        ("999999199001010014", "strict", ("region", "check_character"),
         ("region 999999 is no code a number carries from 1990 to 2024",
          "wrong check character: 4, the right one is 6")),
        ("999999199001010014", "known", ("region", "check_character"),
         ("region 999999 is no code of the history or of the 2009 list",
          "wrong check character: 4, the right one is 6")),
        ("999999199001010014", "off", ("check_character",), ("wrong check character: 4, the right one is 6",)),
        ("110105194912310021", "strict", ("check_character",), ("wrong check character: 1, the right one is X",)),
    ],
)
def test_invalid_numbers_give_their_reasons(number, regions, reasons, messages):
    r = velunor.check(number, as_of=AS_OF, regions=regions)
    assert not r.valid and (r.reasons, r.messages) == (reasons, messages)
    assert not velunor.is_valid(number, as_of=AS_OF, regions=regions)
    bits = velunor.check_many([number], as_of=AS_OF, regions=regions, reasons=True)[0]
    assert velunor.reason_codes(bits) == reasons


def test_notes_and_the_fifteen_digit_layout():
    fifteen = velunor.check("110105491231002", as_of=AS_OF)
    assert fifteen.valid and fifteen.notes == ("fifteen_digit",) and fifteen.number == "11010519491231002X"
    lower = velunor.check("11010519491231002x", as_of=AS_OF)
    assert lower.valid and lower.notes == ("lowercase_x",) and lower.number == "11010519491231002X"


def test_a_code_out_of_use_names_its_end_and_successors():
    r = velunor.check("110103199001010018", as_of=AS_OF)
    assert r.valid and (r.county, r.abolished, r.successors) == ("崇文区", 2010, ("110101",))
    # Born after the code went out of use: no code that number carries.
    assert velunor.check("110103201501010013", as_of=AS_OF).reasons == ("region", "check_character")


def test_as_of_as_a_date_or_text_and_by_default_today():
    on_date = velunor.check("110105202406020019", as_of=datetime.date(2024, 6, 2))
    on_text = velunor.check("110105202406020019", as_of="2024-06-02")
    assert on_date == on_text and on_date.valid and on_date.age == 0
    assert velunor.check("110105202406020019", as_of="2024-06-01").reasons == ("future",)
    # A birth date far in the past is valid today, one far ahead is not.
    assert velunor.is_valid("11010519491231002X") and velunor.check("110105209912310014").reasons[0] == "future"


def test_check_many_gives_each_numbers_verdict_on_any_threads():
    numbers = velunor.make(30000, seed=5, as_of=AS_OF)
    # Every third one spoiled: its check character replaced by the next one.
    spoiled = [n if i % 3 else n[:17] + "0123456789X"[("0123456789X".index(n[17]) + 1) % 11]
               for i, n in enumerate(numbers)]
    expected = [i % 3 != 0 for i in range(len(spoiled))]
    assert velunor.check_many(spoiled, as_of=AS_OF) == expected
    assert velunor.check_many(iter(spoiled), as_of=AS_OF, threads=1) == expected
    bits = velunor.check_many(spoiled, as_of=AS_OF, reasons=True, threads=3)
    assert bits == [0 if ok else int(Reason.CHECK_CHARACTER) for ok in expected]
    assert velunor.check_many([], as_of=AS_OF) == []


def test_reason_bits_are_the_librarys():
    from velunor import _core

    assert {r.name.lower(): int(r) for r in Reason} == _core.REASON_BITS
