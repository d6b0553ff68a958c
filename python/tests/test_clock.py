# One clock for the whole package, Python's: today in UTC+8 by datetime.datetime.now, which freezegun moves,
# for every function alike; and as_of given as a datetime.datetime, aware (taken in UTC+8) or naive (as written).
import datetime
import itertools

import faker
import freezegun
import pytest

import velunor
import velunor.faker
from velunor.pytest_plugin import Maker

UTC = datetime.timezone.utc
TOKYO = datetime.timezone(datetime.timedelta(hours=9))
NEW_YORK = datetime.timezone(datetime.timedelta(hours=-4))


def born_on(day):
    return velunor.make(1, born=day, seed=5, as_of=day)[0]


def every_function_on(today):
    """What each function takes as today, by numbers born on that day (valid, age 0) and the next (future)."""
    tomorrow = today + datetime.timedelta(days=1)
    number, later = born_on(today), born_on(tomorrow)
    fake = faker.Faker()
    fake.add_provider(velunor.faker.Provider)
    fake.seed_instance(1)
    r = velunor.check(number)
    assert (r.valid, r.age, velunor.check(later).reasons) == (True, 0, ("future",))
    assert velunor.is_valid(number) and not velunor.is_valid(later)
    assert velunor.check_many([number, later], reasons=True) == [0, velunor.Reason.FUTURE]
    assert velunor.make(1, born=today, seed=5) == [number]
    assert next(velunor.make_iter(10, born=today, seed=5)) == number
    for m in itertools.chain(velunor.make(20, age=0, details=True), velunor.make_iter(20, age=0, details=True)):
        assert today - datetime.timedelta(days=366) < m.birth_date <= today
    with pytest.raises(ValueError, match="^count: 1 is more than the 0 numbers that fit$"):  # born after today
        velunor.make(born=tomorrow)
    for _ in range(20):
        assert velunor.is_valid(fake.resident_id(min_age=0, max_age=0))
        assert velunor.check(fake.resident(min_age=0, max_age=0).number).age == 0
    assert fake.resident(born=today).number[6:14] == today.strftime("%Y%m%d")
    assert Maker(1).as_of == today.isoformat()


@pytest.mark.parametrize("frozen, today", [
    ("2040-06-01 12:00:00", datetime.date(2040, 6, 1)),
    # Midnight in UTC+8 is 16:00 UTC, which freezegun's time is.
    ("2024-05-31 16:00:00", datetime.date(2024, 6, 1)),
    ("2024-05-31 15:59:59", datetime.date(2024, 5, 31)),
    ("2031-12-31 16:30:00", datetime.date(2032, 1, 1)),
])
def test_every_function_takes_today_from_pythons_clock(frozen, today):
    with freezegun.freeze_time(frozen):
        every_function_on(today)


def test_make_iter_reads_the_clock_when_it_is_called_not_when_it_is_taken_from():
    with freezegun.freeze_time("2040-06-01 12:00:00"):
        numbers = velunor.make_iter(20, age=0, details=True)
    assert all(datetime.date(2039, 6, 1) < m.birth_date <= datetime.date(2040, 6, 1) for m in numbers)


@pytest.mark.parametrize("as_of, day", [
    (datetime.datetime(2024, 5, 31, 16, 0, tzinfo=UTC), datetime.date(2024, 6, 1)),
    (datetime.datetime(2024, 5, 31, 15, 59, 59, 999999, tzinfo=UTC), datetime.date(2024, 5, 31)),
    (datetime.datetime(2024, 6, 1, 1, 0, tzinfo=TOKYO), datetime.date(2024, 6, 1)),
    (datetime.datetime(2024, 6, 1, 0, 59, tzinfo=TOKYO), datetime.date(2024, 5, 31)),
    (datetime.datetime(2024, 5, 31, 12, 0, tzinfo=NEW_YORK), datetime.date(2024, 6, 1)),
    # Naive: the date as written, whatever the hour.
    (datetime.datetime(2024, 6, 1, 0, 0), datetime.date(2024, 6, 1)),
    (datetime.datetime(2024, 5, 31, 23, 59, 59), datetime.date(2024, 5, 31)),
    (datetime.datetime(2024, 6, 1, 23, 59, 59), datetime.date(2024, 6, 1)),
])
def test_an_as_of_datetime_is_its_date_in_utc8_or_as_written(as_of, day):
    number = born_on(datetime.date(2024, 6, 1))
    valid = day == datetime.date(2024, 6, 1)
    fake = faker.Faker()
    fake.add_provider(velunor.faker.Provider)
    r = velunor.check(number, as_of=as_of)
    assert (r.valid, r.reasons) == (valid, () if valid else ("future",))
    assert velunor.is_valid(number, as_of=as_of) is valid
    assert velunor.check_many([number], as_of=as_of) == [valid]
    assert velunor.make(50, seed=3, as_of=as_of) == velunor.make(50, seed=3, as_of=day)
    assert list(velunor.make_iter(50, seed=3, as_of=as_of)) == velunor.make(50, seed=3, as_of=day)
    assert {fake.resident(born="2024-05-31", as_of=as_of).birth_date for _ in range(5)} == {datetime.date(2024, 5, 31)}
    assert Maker(1, as_of=as_of).as_of == day.isoformat()
    assert velunor.regions("1101", as_of=as_of) == velunor.regions("1101", as_of=day)


def test_the_extension_is_handed_a_date_and_reads_no_clock():
    from velunor import _core

    with pytest.raises(TypeError, match="^as_of must be"):
        _core.check("11010519491231002X", None, "strict", False, None)
    with pytest.raises(TypeError, match="^as_of must be"):
        _core.is_valid("11010519491231002X", None, "strict", False, None)
    with pytest.raises(TypeError, match="^as_of must be"):
        velunor.check("11010519491231002X", as_of=1717171717)  # type: ignore[arg-type]
