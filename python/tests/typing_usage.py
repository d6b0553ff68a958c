# A user's code, typed against velunor's stubs: mypy --strict must pass it.
import datetime
import itertools
from typing import Iterator, List

import velunor
from velunor.pytest_plugin import Maker


def numbers() -> List[str]:
    return velunor.make(3, region="4403", born=(1980, datetime.date(1999, 6, 30)), age=(18, 65), sex="male",
                        seed=1, as_of="2024-06-01")


def rows() -> List[velunor.Made]:
    return velunor.make(2, seed=1, details=True)


def verdicts(items: List[str]) -> List[bool]:
    return velunor.check_many(items, regions="known", threads=2)


def reasons(items: List[str]) -> List[int]:
    return velunor.check_many(items, reasons=True)


def first_birth(number: str) -> datetime.date | None:
    r: velunor.Check = velunor.check(number, as_of=datetime.date(2024, 6, 1))
    ok: bool = velunor.is_valid(number)
    return r.birth_date if ok else None


def counties(query: str) -> List[str]:
    return [d.name for d in velunor.regions(query, as_of="2024-01-01") if d.level == "county"]


def from_a_test(maker: Maker) -> str:
    return maker.make(2, region="11")[0] + maker.one(sex="female")


def near_misses() -> List[velunor.NearMiss]:
    return velunor.make(5, kind="foreign-2023", nationality="JPN", invalid=["nationality", "china"], seed=1,
                        details=True)


def kinds(number: str) -> tuple[str | None, str | None, bool]:
    r = velunor.check(number)
    bits = velunor.check_many([number], reasons=True)[0]
    return r.kind, r.nationality_en, bool(bits & velunor.Reason.CHINA_NATIONALITY)


def permits(maker: Maker) -> List[str]:
    return maker.make(2, kind="permit-hk", invalid="check,date") + [maker.one(kind="permit-tw")]


def streamed() -> Iterator[str]:
    return velunor.make_iter(10**9, region="4403", seed=1, as_of=datetime.datetime.now(datetime.timezone.utc))


def streamed_rows() -> List[velunor.Made]:
    return list(itertools.islice(velunor.make_iter(10**9, seed=1, details=True), 5))


def streamed_near_misses() -> Iterator[velunor.NearMiss]:
    return velunor.make_iter(100, invalid="check", details=True, as_of=datetime.date(2024, 6, 1))


def on_a_datetime(number: str) -> bool:
    return velunor.check(number, as_of=datetime.datetime(2024, 6, 1, 23, 30)).valid and velunor.is_valid(
        number, as_of=datetime.datetime(2024, 6, 1, tzinfo=datetime.timezone.utc))
