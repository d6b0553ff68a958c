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
        ("119999199001010014", "strict", ("region", "check_character"),
         ("region 119999 is no code a number carries from 1990 to 2024",
          "wrong check character: 4, the right one is 2")),
        ("119999199001010014", "known", ("region", "check_character"),
         ("region 119999 is no code of the history or of the 2009 list",
          "wrong check character: 4, the right one is 2")),
        ("119999199001010014", "off", ("check_character",), ("wrong check character: 4, the right one is 2",)),
        ("21142200000802573X", "strict", ("early",), ("born before 1900-01-01, the earliest birth date",)),
        ("710000199001010023", "strict", ("unissued_region",), ("region 710000 is a province that no number carries",)),
        ("710000199001010023", "known", ("unissued_region",), ("region 710000 is a province that no number carries",)),
        ("944999197001010021", "strict", ("nationality",), ("nationality 999 is no ISO 3166-1 code",)),
        ("944156197001010028", "strict", ("china_nationality",), ("nationality 156 is China, no foreigner's",)),
        ("999999199001010014", "strict", ("region", "check_character", "nationality"),
         ("province 99 of the accepting office is no province", "wrong check character: 4, the right one is 6",
          "nationality 999 is no ISO 3166-1 code")),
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


# Each kind's real-shaped example and near misses of it, with the kind and the reasons check gives.
KINDS = [
    ("11010519491231002X", "resident", ()),
    ("110105491231002", "resident-15", ()),
    ("810000196001010023", "permit-hk", ()),  # born in 1960: no period of use for a permit's address code
    ("820000199411090770", "permit-mo", ()),
    ("830000199412310036", "permit-tw", ()),
    ("944392197001010024", "foreign-2023", ()),
    ("CAN440012345678", "foreign-2017", ("unverifiable",)),  # its digits follow no published layout
    ("810000198402309092", "permit-hk", ("date",)),
    ("820000202504305413", "permit-mo", ("future",)),
    ("830000183609120774", "permit-tw", ("early",)),
    ("830000202008040058", "permit-tw", ("check_character",)),
    ("944392197001010025", "foreign-2023", ("check_character",)),
    ("986796200901200051", "foreign-2023", ("region",)),
    ("961610197511174494", "foreign-2023", ("nationality",)),
    ("954156192107162977", "foreign-2023", ("china_nationality",)),
    ("963440197304310173", "foreign-2023", ("date",)),
    ("710000199001010023", "resident", ("unissued_region",)),
    ("81000019911224006", "permit-hk", ("length",)),  # a character short of a permit
]


@pytest.mark.parametrize("number, kind, reasons", KINDS)
def test_each_kinds_example_and_its_near_misses(number, kind, reasons):
    r = velunor.check(number, as_of=AS_OF)
    assert (r.kind, r.reasons, r.valid) == (kind, reasons, not reasons)
    assert velunor.check_many([number], as_of=AS_OF, reasons=True) == [sum(Reason[c.upper()] for c in reasons)]


def test_what_the_kinds_carry():
    hk = velunor.check("810000196001010023", as_of=AS_OF)
    assert (hk.code, hk.province, hk.county, hk.birth_date, hk.age, hk.sex) == (
        "810000", "香港特别行政区", None, datetime.date(1960, 1, 1), 64, "female")
    foreign = velunor.check("944392197001010024", as_of=AS_OF)
    assert (foreign.code, foreign.province, foreign.nationality, foreign.nationality_alpha_3, foreign.nationality_zh,
            foreign.nationality_en, foreign.sex) == ("440000", "广东省", "392", "JPN", "日本", "Japan", "female")
    old = velunor.check("CAN440012345678", as_of=AS_OF)
    assert (old.code, old.birth_date, old.sex, old.nationality, old.nationality_en) == (
        None, None, None, "124", "Canada")
    assert velunor.check("11010519491231002X").nationality is None
    # Each kind's address and Chinese name, last of the table's fields and in as_dict, as velunor-cli gives them.
    named = [velunor.check(n, as_of=AS_OF) for n in ("11010519491231002X", "440306491231002", "820000196001010025",
                                                      "944392197001010024", "CAN440012345678", "1101")]
    assert [(r.address, r.kind_zh) for r in named] == [
        ("北京市朝阳区", "居民身份证"), ("广东省深圳市宝安区", "居民身份证（15位）"),
        ("澳门特别行政区", "港澳居民居住证（澳门）"), ("广东省", "外国人永久居留身份证"),
        (None, "外国人永久居留身份证（2017年版）"), (None, None)]
    assert list(named[0].as_dict())[-3:] == ["nationality_en", "address", "kind_zh"]


def test_a_near_miss_of_the_wrong_length_decodes_as_far_as_it_reads() -> None:
    numbers = ["11010519491231002", "1101051949123100311", "81000019911224006", "94439219700101002",
               "1101054912310021", "A1010519491231002"]
    rows = [velunor.check(n, as_of=AS_OF) for n in numbers]
    born = datetime.date(1949, 12, 31)
    assert [(r.kind, r.reasons, r.number, r.code, r.address, r.birth_date, r.age, r.sex, r.sequence,
             r.check_character, r.nationality_alpha_3) for r in rows] == [
        ("resident", ("length",), None, "110105", "北京市朝阳区", born, 74, "female", "002", None, None),
        ("resident", ("length",), None, "110105", "北京市朝阳区", born, 74, "male", "003", None, None),
        ("permit-hk", ("length",), None, "810000", "香港特别行政区", datetime.date(1991, 12, 24), 32, "female", "006",
         None, None),
        ("foreign-2023", ("length",), None, "440000", "广东省", datetime.date(1970, 1, 1), 54, "female", "002", None,
         "JPN"),
        ("resident-15", ("length",), None, "110105", "北京市朝阳区", born, 74, "female", "002", None, None),
        (None, ("length",), None, None, None, None, None, None, None, None, None),
    ]
    assert velunor.check_many(numbers, as_of=AS_OF, reasons=True) == [Reason.LENGTH] * len(numbers)
    with pytest.raises(velunor.InvalidLength) as raised:
        velunor.validate(numbers[2], as_of=AS_OF)
    assert raised.value.check.province == "香港特别行政区"


def test_check_many_holds_every_reasons_bit():
    # The reasons past the eighth bit (a foreigner's nationality) too.
    numbers = ["944999197001010021", "944156197001010028", "710000199001010023", "21142200000802573X"]
    bits = velunor.check_many(numbers, as_of=AS_OF, reasons=True)
    assert bits == [Reason.NATIONALITY, Reason.CHINA_NATIONALITY, Reason.UNISSUED_REGION, Reason.EARLY]
    assert [velunor.reason_codes(b) for b in bits] == [velunor.check(n, as_of=AS_OF).reasons for n in numbers]
    assert velunor.check_many(numbers, as_of=AS_OF) == [False] * 4


def test_reason_bits_are_the_librarys_and_the_stubs():
    import ast
    import pathlib

    from velunor import _core

    assert {r.name.lower(): int(r) for r in Reason} == _core.REASON_BITS
    assert [r.name.lower() for r in Reason] == list(_core.REASON_BITS)
    assert velunor.Reason is _core.Reason and Reason.__module__ == "velunor"
    # The stub's members, which type checkers read, are the same names and bits.
    stub = ast.parse(pathlib.Path(_core.__file__).with_name("_core.pyi").read_text())
    reason = next(n for n in stub.body if isinstance(n, ast.ClassDef) and n.name == "Reason")
    declared = {t.targets[0].id.lower(): t.value.value for t in reason.body if isinstance(t, ast.Assign)}
    assert declared == _core.REASON_BITS


def test_a_birth_in_year_0_is_early_and_its_date_stays_text():
    r = velunor.check("21142200000802573X", as_of=AS_OF)
    assert (r.reasons, r.birth_date, r.birth_date_text, r.age) == (("early",), None, "0000-08-02", 2023)
    assert r.as_dict()["birth_date"] == "0000-08-02" and "birth_date_text" not in r.as_dict()
    assert velunor.check("11010519491231002X").birth_date_text == "1949-12-31"


# A str may hold surrogates, which UTF-8 cannot: each is read as U+FFFD, as JavaScript's TextEncoder writes a
# lone one, so that such a number gets a verdict (a character, or a length for a str of another length) and
# spoils nothing else in check_many's list.
SURROGATES = [
    ("1101051949123100\ud800X", ("character",)),
    ("\udcff" * 18, ("character",)),
    ("11010519491231\udc80\udc8002X", ("length",)),
    ("\ud83d\ude00", ("length",)),
]


def test_surrogates_are_read_as_replacement_characters():
    numbers = ["11010519491231002X", *(n for n, _ in SURROGATES), "11010519491231002X"]
    bits = velunor.check_many(numbers, as_of=AS_OF, reasons=True)
    assert [velunor.reason_codes(b) for b in bits] == [(), *(r for _, r in SURROGATES), ()]
    assert velunor.check_many(numbers, as_of=AS_OF) == [True, False, False, False, False, True]
    for number, reasons in SURROGATES:
        r = velunor.check(number, as_of=AS_OF)
        assert (r.input, r.reasons, r.valid) == (number, reasons, False)
        assert r.as_dict()["input"] == number and not velunor.is_valid(number, as_of=AS_OF)
        assert r.reasons != ("length",) or r.messages[0].startswith(f"wrong length: {len(number)} characters")


def test_compact_and_format_and_checking_a_number_as_typed() -> None:
    for typed, plain in [("110105 19491231 002X", "11010519491231002X"), ("１１０１０５-1949-1231-002Ｘ", "11010519491231002X"),
                         ("\u3000110105\u201019491231\u2212002x ", "11010519491231002x"), ("abc", "abc")]:
        assert velunor.compact(typed) == plain, typed
    assert velunor.format("11010519491231002X") == "110105 19491231 002X"
    assert velunor.format("110105491231002") == "110105 491231 002"
    typed = " 110105 1949-1231 002X"
    assert velunor.check(typed, as_of="2024-01-01").reasons == ("length",)
    row = velunor.check(typed, as_of="2024-01-01", compact=True)
    assert row.valid and row.input == typed
    assert velunor.is_valid(typed, as_of="2024-01-01", compact=True)
    assert velunor.check_many([typed, "１１０１０５１９４９１２３１００２X"], as_of="2024-01-01", compact=True) == [True, True]
    assert velunor.validate(typed, as_of="2024-01-01", compact=True).valid
    with pytest.raises(TypeError, match="^compact must be a bool, not str$"):
        velunor.is_valid(typed, compact="yes")  # type: ignore[arg-type]
