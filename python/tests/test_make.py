# make: every number fits its words and passes check, the numbers of one call are distinct, a seed repeats them.
import datetime
import itertools
import os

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


# The reason check gives a near miss of each fault (a `period` one fails the region rule).
REASON_OF = {"check": "check_character", "date": "date", "future": "future", "early": "early", "region": "region",
             "period": "region", "length": "length", "character": "character", "nationality": "nationality",
             "china": "china_nationality"}


@pytest.mark.parametrize("kind", list(velunor.FAULTS))
@pytest.mark.parametrize("as_of", [AS_OF, "2000-02-29"])
def test_numbers_of_each_kind_pass_check_as_that_kind(kind, as_of):
    for seed in (1, 20261221):
        made = velunor.make(200, kind=kind, seed=seed, as_of=as_of, details=True)
        assert len({m.number for m in made}) == 200
        for m in made:
            r = velunor.check(m.number, as_of=as_of)
            assert (r.valid, r.kind, m.kind, r.code, r.birth_date, r.sex) == (
                True, kind, kind, m.code, m.birth_date, m.sex), m
            assert (r.nationality, r.nationality_alpha_3) == (m.nationality, m.nationality_alpha_3)


@pytest.mark.parametrize("kind, faults", list(velunor.FAULTS.items()))
@pytest.mark.parametrize("as_of", [AS_OF, "2000-02-29"])
def test_every_near_miss_fails_check_with_exactly_its_fault(kind, faults, as_of):
    assert set(faults) <= set(REASON_OF)
    for seed in (3, 4):
        made = velunor.make(300, kind=kind, invalid=faults, seed=seed, as_of=as_of, details=True)
        assert {m.fault for m in made} == set(faults)
        assert [m.number for m in made] == velunor.make(300, kind=kind, invalid=",".join(faults), seed=seed,
                                                        as_of=as_of)
        for m in made:
            r = velunor.check(m.number, as_of=as_of)
            assert r.reasons == (REASON_OF[m.fault],), (m, r)
            assert r.kind == kind, (m, r)  # a wrong length's too: a character short or long of its kind
        # One fault alone: every number carries it.
        assert {m.fault for m in velunor.make(20, kind=kind, invalid=[faults[-1]], seed=seed, as_of=as_of,
                                              details=True)} == {faults[-1]}


def test_the_faults_of_each_kind_are_the_librarys():
    assert velunor.FAULTS["resident"] == ("check", "date", "future", "early", "region", "period", "length",
                                          "character")
    assert set(velunor.FAULTS) == {"resident", "permit-hk", "permit-mo", "permit-tw", "foreign-2023"}
    assert "nationality" in velunor.FAULTS["foreign-2023"] and "region" not in velunor.FAULTS["permit-hk"]


def test_a_foreigners_number_takes_its_nationality_by_code_or_name():
    for nationality in ("392", "JPN", "jpn", "日本", "Japan"):
        for m in velunor.make(20, kind="foreign-2023", region="广东省", nationality=nationality, seed=5, as_of=AS_OF,
                              details=True):
            assert m.number.startswith("944392")
            assert (m.code, m.province, m.nationality, m.nationality_alpha_3, m.nationality_zh,
                    m.nationality_en) == ("440000", "广东省", "392", "JPN", "日本", "Japan")
    # A resident's row keeps velunor-cli's columns of a make without --kind; another kind's has the kind's.
    assert list(velunor.make(seed=1, as_of=AS_OF, details=True)[0].as_dict())[-1] == "sequence"
    assert list(velunor.make(kind="permit-hk", seed=1, as_of=AS_OF, details=True)[0].as_dict())[-2:] == [
        "nationality_en", "fault"]


@pytest.mark.parametrize("words", [
    {},
    {"region": "4403", "sex": "female"},
    {"kind": "foreign-2023", "nationality": "Japan", "age": (18, 30)},
    {"invalid": "check,date,future,region,period,length"},
    {"kind": "permit-tw", "invalid": ["date", "early"]},
])
@pytest.mark.parametrize("seed", [0, 77, (1 << 64) - 1])
def test_make_iter_gives_makes_numbers_in_makes_order(words, seed):
    numbers = velunor.make_iter(2000, seed=seed, as_of=AS_OF, **words)
    assert list(numbers) == velunor.make(2000, seed=seed, as_of=AS_OF, **words)
    assert list(numbers) == []  # an iterator, taken once
    rows = velunor.make(300, seed=seed, as_of=AS_OF, details=True, **words)
    assert list(velunor.make_iter(300, seed=seed, as_of=AS_OF, details=True, **words)) == rows
    # A count's first numbers are a smaller count's.
    assert list(velunor.make_iter(10, seed=seed, as_of=AS_OF, **words)) == [r.number for r in rows[:10]]


def resident_memory():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_make_iter_makes_a_huge_count_in_memory_that_does_not_grow():
    numbers = velunor.make_iter(10**10, seed=3, as_of=AS_OF)
    assert [next(numbers) for _ in range(1000)] == velunor.make(1000, seed=3, as_of=AS_OF)
    before = resident_memory()
    seen = 0
    for number in itertools.islice(numbers, 1_000_000):
        seen += len(number) == 18
    grown = resident_memory() - before
    assert seen == 1_000_000 and grown < 20 << 20, f"resident memory grew by {grown >> 20} MB"  # a list: ~90 MB
    with pytest.raises(ValueError, match=r"^count: 1000000000000000 is more than the \d+ numbers that fit$"):
        velunor.make_iter(10**15, as_of=AS_OF)


def test_a_list_too_large_for_memory_is_refused_before_any_number_is_made(monkeypatch):
    with pytest.raises(MemoryError, match=r"^count 10000000000: a list of them needs about 900\.0 GB, .*; "
                                          r"make_iter\(10000000000, \.\.\.\) makes the same numbers one at a time$"):
        velunor.make(10**10, as_of=AS_OF)
    # Against a machine of 10 MB: 100,000 numbers fit (some 9 MB), 200,000 do not, nor 10,000 rows of details.
    monkeypatch.setattr(velunor._api, "_memory_available", lambda: 10_000_000)
    assert len(velunor.make(100_000, seed=1, as_of=AS_OF)) == 100_000
    for count, details in ((200_000, False), (10_000, True)):
        with pytest.raises(MemoryError, match=rf"^count {count}: .* than the 10\.0 MB of memory available; make_iter"):
            velunor.make(count, seed=1, as_of=AS_OF, details=details)
    assert sum(1 for _ in velunor.make_iter(200_000, seed=1, as_of=AS_OF)) == 200_000
    # A count past the numbers that fit says so first.
    with pytest.raises(ValueError, match="^count: 600 is more than the 500 numbers that fit$"):
        velunor.make(600, region="110105", born="2020-01-01", sex="male", as_of=AS_OF)


def test_the_librarys_words_for_a_sex_and_ranges_as_pairs() -> None:
    base = dict(region="110105", seed=9, as_of="2024-01-01")
    female = velunor.make(5, sex="female", **base)  # type: ignore[call-overload]
    for word in ("女", "F"):
        assert velunor.make(5, sex=word, **base) == female, word  # type: ignore[call-overload]
    assert velunor.make(5, age=(18, 30), **base) == velunor.make(5, age="18..30", **base)  # type: ignore[call-overload]
