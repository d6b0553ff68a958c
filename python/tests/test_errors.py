# Bad arguments: ValueError with velunor-cli's messages (the option named as the keyword), TypeError for types.
import pytest
from conftest import AS_OF

import velunor


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: velunor.check("1", as_of="2024-02-30"), "as_of: not a calendar date (YYYY-MM-DD): '2024-02-30'"),
        (lambda: velunor.is_valid("1", as_of="yesterday"), "as_of: not a calendar date (YYYY-MM-DD): 'yesterday'"),
        (lambda: velunor.check("1", regions="loose"), "regions: 'loose' not in {known,off,strict}"),
        (lambda: velunor.check_many(["1"], regions="loose"), "regions: 'loose' not in {known,off,strict}"),
        (lambda: velunor.check_many(["1"], threads=0), "threads: 0 is not a whole number from 1 to 18446744073709551615"),
        (lambda: velunor.make(region="nowhere"), "region: no division is named 'nowhere'"),
        (lambda: velunor.make(born="1990..1980"), "born: the range ends before it starts: '1990..1980'"),
        (lambda: velunor.make(age="x", as_of=AS_OF), "age: not an age or a range of ages (30, 18..65): 'x'"),
        (lambda: velunor.make(sex="x"), "sex: 'x' not in {female,male,F,M,女,男}"),  # type: ignore[call-overload]
        (lambda: velunor.make(codes="1999"), "codes: '1999' not in {2009,current,period}"),  # type: ignore
        (lambda: velunor.make(seed=-1), "seed: '-1' is not a whole number from 0 to 18446744073709551615"),
        (lambda: velunor.make(seed=1 << 64), "seed: 18446744073709551616 is more than 18446744073709551615"),
        (lambda: velunor.make(0), "count: 0 is not a whole number from 1 to 18446744073709551615"),
        (lambda: velunor.make(600, region="110105", born="2020-01-01", sex="male", as_of=AS_OF),
         "count: 600 is more than the 500 numbers that fit"),
        (lambda: velunor.make(as_of="2020-02-30"), "as_of: not a calendar date (YYYY-MM-DD): '2020-02-30'"),
        (lambda: velunor.make(kind="foreign-2017"),  # type: ignore
         "kind: make composes resident, permit-hk, permit-mo, permit-tw or foreign-2023 numbers, not 'foreign-2017'"),
        (lambda: velunor.make(kind="permit-mo", region="广东省"),
         "region: a permit-mo number's address code is always 820000"),
        (lambda: velunor.make(kind="foreign-2023", region="广州市"),
         "region: a foreign-2023 number's region is a province (the office that took the application)"),
        (lambda: velunor.make(kind="foreign-2023", nationality="中国"), "nationality: China is no foreigner's nationality"),
        (lambda: velunor.make(kind="foreign-2023", nationality="Atlantis"),
         "nationality: no nationality is coded or named 'Atlantis'"),
        (lambda: velunor.make(nationality="USA"), "nationality: only a foreign-2023 number carries a nationality"),
        (lambda: velunor.make(invalid="date,bogus"), "invalid: no fault is named 'bogus'"),
        (lambda: velunor.make(invalid=["check_character"]), "invalid: no fault is named 'check_character'"),  # type: ignore
        (lambda: velunor.make(invalid="china"), "invalid: no resident number carries the fault china"),
        (lambda: velunor.make(kind="permit-hk", invalid=("check", "period")),
         "invalid: no permit-hk number carries the fault period"),
        (lambda: velunor.make(born="0000"), "born: '0000' is before the earliest birth date 1900-01-01"),
        (lambda: velunor.regions(codes="2010"), "codes: '2010' not in {2009}"),  # type: ignore
        (lambda: velunor.check_many(["1"], threads=-3), "threads: '-3' is not a whole number from 1 to 18446744073709551615"),
        # A count past what 64 bits hold is a count that does not fit, named as given (cut when long).
        (lambda: velunor.make(2**64, region="110105", born="2020-01-01", sex="male", as_of=AS_OF),
         "count: 18446744073709551616 is more than 18446744073709551615"),
        (lambda: velunor.make_iter(10**60, region="110105", born="2020-01-01", sex="male", as_of=AS_OF),
         "count: '1" + "0" * 39 + "…' is more than 18446744073709551615"),
        (lambda: velunor.make(seed=10**60), "seed: '1" + "0" * 39 + "…' is more than 18446744073709551615"),
        (lambda: velunor.make(seed=10**5000), "seed: '" + "9" * 40 + "…' is more than 18446744073709551615"),
        (lambda: velunor.make(born=(1990,)), "born: a range is a pair (first, last), not 1 value"),
        (lambda: velunor.make(age=(18, 30, 65)), "age: a range is a pair (first, last), not 3 values"),  # type: ignore
        # The whole message, a NUL too; a long word cut to its first 40 characters.
        (lambda: velunor.check("1", regions="off\x00x"), "regions: 'off\x00x' not in {known,off,strict}"),  # type: ignore
        (lambda: velunor.make(region="广东\x00省"), "region: no division is named '广东\x00省'"),
        (lambda: velunor.check_many(["1"], regions="y" * 10**6),  # type: ignore[call-overload]
         "regions: '" + "y" * 40 + "…' not in {known,off,strict}"),
        (lambda: velunor.is_valid("1", as_of="9" * 10**6), "as_of: not a calendar date (YYYY-MM-DD): '" + "9" * 40 + "…'"),
        (lambda: velunor.make(sex="女" * 100), "sex: '" + "女" * 40 + "…' not in {female,male,F,M,女,男}"),  # type: ignore
        (lambda: velunor.make(codes="c" * 41), "codes: '" + "c" * 40 + "…' not in {2009,current,period}"),  # type: ignore
        (lambda: velunor.regions(codes="2" * 41), "codes: '" + "2" * 40 + "…' not in {2009}"),  # type: ignore
        (lambda: velunor.make(region="r" * 10**6), "region: no division is named '" + "r" * 40 + "…'"),
        # A lone surrogate in a word is U+FFFD, as in a number.
        (lambda: velunor.make(region="\ud800"), "region: no division is named '\ufffd'"),
    ],
)
def test_bad_arguments_raise_value_error_with_velunor_clis_message(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: velunor.check(110105), "number"),  # type: ignore[arg-type]
        (lambda: velunor.is_valid(b"11010519491231002X"), "number"),  # type: ignore[arg-type]
        (lambda: velunor.check_many(["11010519491231002X", None]), "each number"),  # type: ignore[list-item]
        (lambda: velunor.check_many("11010519491231002X"), "numbers"),
        (lambda: velunor.check("1", as_of=1.5), "as_of"),  # type: ignore[arg-type]
        (lambda: velunor.regions(as_of=20240101), "as_of"),  # type: ignore[arg-type]
        (lambda: velunor.make(born=1.5), "born"),  # type: ignore[call-overload]
        (lambda: velunor.make("3"), "count"),  # type: ignore[call-overload]
        (lambda: velunor.make(invalid=["check", 3]), "invalid"),  # type: ignore[list-item]
        (lambda: velunor.make(kind="foreign-2023", nationality=392), "nationality"),  # type: ignore[call-overload]
        (lambda: velunor.make(1, seed="42"), "seed"),  # type: ignore[call-overload]
        (lambda: velunor.make(1, seed=True), "seed"),
        (lambda: velunor.make(1, seed=7.0), "seed"),  # type: ignore[call-overload]
        (lambda: velunor.make_iter(1, seed="7"), "seed"),  # type: ignore[call-overload]
        (lambda: velunor.make(details="yes"), "details"),  # type: ignore[call-overload]
        (lambda: velunor.make_iter(details=1), "details"),  # type: ignore[call-overload]
        (lambda: velunor.check_many(["1"], reasons="no"), "reasons"),  # type: ignore[call-overload]
        (lambda: velunor.check_many(["1"], threads="2"), "threads"),  # type: ignore[call-overload]
        (lambda: velunor.check_many(["1"], threads=2.0), "threads"),  # type: ignore[call-overload]
        (lambda: velunor.check_many(["1"], threads=True), "threads"),
        (lambda: velunor.check_many(42), "numbers"),  # type: ignore[call-overload]
        (lambda: velunor.make(invalid=42), "invalid"),  # type: ignore[call-overload]
        (lambda: velunor.make(born=((1990, 1991), 2000)), "born"),  # type: ignore[arg-type]
        (lambda: velunor.make(age=((18, 20), 30)), "age"),  # type: ignore[arg-type]
        (lambda: velunor.make(region=4403), "region"),  # type: ignore[call-overload]
        (lambda: velunor.check("1", regions=None), "regions"),  # type: ignore[arg-type]
    ],
)
def test_wrong_types_raise_type_error_naming_the_argument(call, name):
    with pytest.raises(TypeError) as raised:
        call()
    # The package's words, never pybind11's dump of the extension's signatures nor a bare "not iterable".
    assert str(raised.value).startswith(f"{name} must be "), str(raised.value)
