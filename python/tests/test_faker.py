# velunor.faker inside Debian's Faker: the provider's numbers pass check, fit their words and follow Faker's seed.
import datetime
import os

import faker
import pytest

import velunor
import velunor.faker


@pytest.fixture
def fake():
    f = faker.Faker("zh_CN")
    f.add_provider(velunor.faker.Provider)
    f.seed_instance(2024)
    return f


@pytest.mark.parametrize("locale", [None, "zh_CN"])
@pytest.mark.parametrize("one_line", ["install", "add_provider"])
def test_one_line_gives_a_fakers_ssn_velunors_numbers(locale, one_line):
    fake = faker.Faker(locale) if locale else faker.Faker()
    if one_line == "install":
        assert velunor.faker.install(fake) is fake
    else:
        fake.add_provider(velunor.faker.Provider)
    fake.seed_instance(1)
    # The locale's own ssn() is replaced: en_US's never passes check, zh_CN's fails one in eight (retired codes).
    for _ in range(200):
        r = velunor.check(fake.ssn())
        assert r.valid and r.kind == "resident" and 18 <= r.age <= 90, r
    # With Faker's zh_CN words, whatever the locale.
    r = velunor.check(fake.ssn(min_age=40, max_age=41, gender="F"))
    assert r.valid and 40 <= r.age <= 41 and r.sex == "female"
    r = velunor.check(fake.ssn(30, 30, "M", area_code="110105"))
    assert r.valid and (r.code, r.age, r.sex) == ("110105", 30, "male")
    assert velunor.is_valid(fake.resident_id()) and velunor.is_valid(fake.foreigner_id())


def test_install_sets_the_as_of_date_of_calls_that_name_none():
    fake = velunor.faker.install(faker.Faker("zh_CN"), as_of="2000-01-01")
    for _ in range(20):
        r = velunor.check(fake.ssn(min_age=0, max_age=0), as_of="2000-01-01")
        assert r.valid and r.age == 0 and "1999-01-02" <= r.birth_date.isoformat() <= "2000-01-01"
        assert fake.near_miss(fault="check").birth_date <= "2000-01-01"
        assert fake.resident(min_age=0, max_age=0, as_of="2024-06-01").birth_date.year in (2023, 2024)


def test_numbers_pass_check_and_fit_their_words(fake):
    for _ in range(200):
        assert velunor.is_valid(fake.resident_id())
        r = velunor.check(fake.resident_id("广东省/深圳市", min_age=18, max_age=30, sex="F"))
        assert r.valid and r.prefecture == "深圳市" and 18 <= r.age <= 30 and r.sex == "female"
        r = velunor.check(fake.resident_id(born=(datetime.date(1990, 1, 1), "1990-01-31"), sex="male"),
                          as_of="2024-06-01")
        assert r.birth_date.strftime("%Y-%m") == "1990-01" and r.sex == "male"
        r = velunor.check(fake.ssn(min_age=40, max_age=41, gender="M"))
        assert r.valid and 40 <= r.age <= 41 and r.sex == "male"


def test_details_and_seeds(fake):
    m = fake.resident(region="110105", as_of="2024-06-01")
    assert m.county == "朝阳区" and velunor.check(m.number, as_of="2024-06-01").birth_date == m.birth_date
    fake.seed_instance(7)
    first = [fake.resident_id(as_of="2024-06-01") for _ in range(50)]
    fake.seed_instance(7)
    assert [fake.resident_id(as_of="2024-06-01") for _ in range(50)] == first
    fake.seed_instance(8)
    assert [fake.resident_id(as_of="2024-06-01") for _ in range(50)] != first
    assert len(set(first)) == 50


def test_bad_words_raise_value_error(fake):
    with pytest.raises(ValueError, match="^region: no division is named 'nowhere'$"):
        fake.resident_id("nowhere")
    with pytest.raises(ValueError, match=r"^sex: 'x' not in \{female,male,F,M,女,男\}$"):
        fake.resident_id(sex="x")


REASON_OF = {"check": "check_character", "date": "date", "future": "future", "early": "early", "region": "region",
             "period": "region", "length": "length", "character": "character", "nationality": "nationality",
             "china": "china_nationality"}


def test_permits_and_foreigners_numbers_pass_check_as_their_kind(fake):
    places = set()
    for _ in range(100):
        r = velunor.check(fake.permit_id(as_of="2024-06-01"), as_of="2024-06-01")
        assert r.valid and r.kind in ("permit-hk", "permit-mo", "permit-tw")
        places.add(r.kind)
        r = velunor.check(fake.permit_id("hk", min_age=60, max_age=70, sex="F"))
        assert r.valid and r.kind == "permit-hk" and 60 <= r.age <= 70 and r.sex == "female"
        r = velunor.check(fake.foreigner_id("Japan", region="广东省", as_of="2024-06-01"), as_of="2024-06-01")
        assert r.valid and (r.kind, r.province, r.nationality_alpha_3) == ("foreign-2023", "广东省", "JPN")
        r = velunor.check(fake.foreigner_id(born="1990", sex="M"))
        assert r.valid and r.kind == "foreign-2023" and r.birth_date.year == 1990 and r.sex == "male"
    assert places == {"permit-hk", "permit-mo", "permit-tw"}


@pytest.mark.parametrize("method, kind", [("invalid_resident_id", "resident"), ("invalid_permit_id", None),
                                          ("invalid_foreigner_id", "foreign-2023")])
def test_near_misses_fail_check_with_their_fault(fake, method, kind):
    make = getattr(fake, method)
    faults = velunor.FAULTS[kind or "permit-tw"]
    for fault in faults:
        for _ in range(20):
            r = velunor.check(make(fault, as_of="2024-06-01"), as_of="2024-06-01")
            assert r.reasons == (REASON_OF[fault],), (fault, r)
    seen = set()
    for _ in range(200):  # without a fault, any of the kind's
        m = fake.near_miss(kind or "permit-mo", as_of="2024-06-01")
        seen.add(m.fault)
        assert velunor.check(m.number, as_of="2024-06-01").reasons == (REASON_OF[m.fault],)
    assert seen == set(velunor.FAULTS[kind or "permit-mo"])
    r = velunor.check(fake.invalid_resident_id(["date", "future"], region="4403", as_of="2024-06-01"),
                      as_of="2024-06-01")
    assert r.reasons in (("date",), ("future",))
    fake.seed_instance(3)
    first = [make("check") for _ in range(20)]
    fake.seed_instance(3)
    assert [make("check") for _ in range(20)] == first


def test_the_other_kinds_bad_words_raise_value_error(fake):
    with pytest.raises(ValueError, match="^invalid: no resident number carries the fault china$"):
        fake.invalid_resident_id("china")
    with pytest.raises(ValueError, match="^nationality: China is no foreigner's nationality$"):
        fake.foreigner_id("CHN")
    with pytest.raises(ValueError, match=r"^place: xx not in \{hk,mo,tw\}$"):
        fake.permit_id("xx")


def resident_memory():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_a_new_date_on_every_call_keeps_memory_bounded(fake):
    # The provider keeps a space per set of words: a new birth date (or as-of date) each call must not keep
    # them all (some 90 KB each, ~270 MB for these calls).
    first = datetime.date(1950, 1, 1)
    fake.resident_id(born=first, as_of="2024-06-01")
    before = resident_memory()
    for i in range(3000):
        day = first + datetime.timedelta(days=i)
        assert fake.resident_id(born=day, as_of="2024-06-01")[6:14] == day.strftime("%Y%m%d")
        fake.permit_id("hk", as_of=datetime.date(2024, 6, 1) - datetime.timedelta(days=i))
    grown = resident_memory() - before
    assert grown < 100 << 20, f"resident memory grew by {grown >> 20} MB"


@pytest.mark.parametrize("call, error, message", [
    (lambda f: f.resident_id(sex="x" * 100), ValueError, "sex: '" + "x" * 40 + "…' not in {female,male,F,M,女,男}"),
    (lambda f: f.permit_id("y" * 100), ValueError, "place: " + "y" * 40 + "… not in {hk,mo,tw}"),
    (lambda f: f.resident_id(sex=1), TypeError, "sex must be a str, not int"),
    (lambda f: f.permit_id(1), TypeError, "place must be a str, not int"),
    (lambda f: f.resident_id(as_of=20240601), TypeError,
     "as_of must be a datetime.date, a datetime.datetime or a str, not int"),
    (lambda f: f.resident_id(born=(1990,)), ValueError, "born: a range is a pair (first, last), not 1 value"),
])
def test_the_providers_own_errors_are_clear_and_short(fake, call, error, message):
    with pytest.raises(error) as raised:
        call(fake)
    assert str(raised.value) == message
