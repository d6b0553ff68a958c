# make: every number fits its words and passes check, the numbers of one call are distinct, a seed repeats them.
import datetime

import pytest
from conftest import AS_OF

import velunor


@pytest.mark.parametrize(
    "words, fits",
    [
        ({}, lambda r: True),
        ({"region": "4403"}, lambda r: r.code.startswith("4403")),
        ({"region": "广东省/广州市"}, lambda r: r.province == "广东省" and r.prefecture == "广州市"),
        ({"born": "1990"}, lambda r: r.birth_date.year == 1990),
        ({"born": (datetime.date(1980, 2, 28), "1980-03-01")},
         lambda r: datetime.date(1980, 2, 28) <= r.birth_date <= datetime.date(1980, 3, 1)),
        ({"age": (18, 20)}, lambda r: 18 <= r.age <= 20),
        ({"age": 0}, lambda r: r.age == 0),
        ({"sex": "female"}, lambda r: r.sex == "female" and int(r.sequence) % 2 == 0),
        ({"sex": "male", "region": "110105", "born": 2000}, lambda r: r.sex == "male" and r.code == "110105"),
        # A 2009 code may have gone out of use before a later birth: such numbers pass the "known" rule.
        ({"codes": "2009", "region": "110103"}, lambda r: r.code == "110103"),
        ({"codes": "period", "born": "1985"}, lambda r: r.birth_date.year == 1985),
    ],
)
def test_numbers_fit_their_words_and_pass_check(words, fits):
    made = velunor.make(300, seed=11, as_of=AS_OF, **words)
    assert len(made) == 300 and len(set(made)) == 300
    for number in made:
        r = velunor.check(number, as_of=AS_OF, regions="known" if words.get("codes") == "2009" else "strict")
        assert r.valid and fits(r), (number, r)


def test_details_carry_what_the_number_decodes_to():
    for m in velunor.make(50, seed=3, as_of=AS_OF, details=True):
        r = velunor.check(m.number, as_of=AS_OF)
        assert str(m) == m.number
        assert (m.code, m.province, m.prefecture, m.county, m.birth_date, m.sex, m.sequence) == (
            r.code, r.province, r.prefecture, r.county, r.birth_date, r.sex, r.sequence)


def test_every_number_of_a_small_space_once():
    # One county, one day, one sex: 500 numbers, all of them in one call.
    made = velunor.make(500, region="110105", born="2020-01-01", sex="female", seed=1, as_of=AS_OF)
    assert sorted(made) == sorted(set(made)) and len(made) == 500
    assert {n[14:17] for n in made} == {f"{s:03d}" for s in range(0, 1000, 2)}


def test_a_seed_repeats_the_numbers_and_another_does_not():
    first = velunor.make(1000, seed=42, as_of=AS_OF)
    assert velunor.make(1000, seed=42, as_of=datetime.date(2024, 6, 1)) == first
    assert velunor.make(1000, seed=43, as_of=AS_OF) != first
    assert velunor.make(10, seed=(1 << 64) - 1, as_of=AS_OF) != velunor.make(10, seed=0, as_of=AS_OF)
    # Without a seed, each call draws from a fresh one.
    assert velunor.make(20) != velunor.make(20)


def test_a_million_in_one_call_all_distinct():
    made = velunor.make(1_000_000, seed=9, as_of=AS_OF)
    assert len(set(made)) == 1_000_000
    assert all(velunor.check_many(made, as_of=AS_OF))
