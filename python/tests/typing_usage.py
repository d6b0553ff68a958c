# A user's code, typed against velunor's stubs: mypy --strict must pass it.
import datetime
import itertools
from typing import Dict, Iterator, List, Optional, Tuple

import faker  # type: ignore[import]

import velunor
import velunor.faker
import velunor.pytest_plugin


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


def from_a_test(maker: velunor.Maker) -> str:
    return maker.make(2, region="11")[0] + maker.one(sex="female")


def near_misses() -> List[velunor.NearMiss]:
    return velunor.make(5, kind="foreign-2023", nationality="JPN", invalid=["nationality", "china"], seed=1,
                        details=True)


def kinds(number: str) -> tuple[str | None, str | None, bool]:
    r = velunor.check(number)
    bits = velunor.check_many([number], reasons=True)[0]
    return r.kind, r.nationality_en, bool(bits & velunor.Reason.CHINA_NATIONALITY)


def permits(maker: velunor.pytest_plugin.Maker) -> List[str]:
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


def validated(number: str) -> velunor.Check:
    return velunor.validate(number, as_of="2024-06-01", regions="known")


def refusal(number: str) -> Optional[Tuple[str, Tuple[str, ...], str]]:
    try:
        velunor.validate(number)
    except velunor.InvalidChecksum as error:
        right: Optional[str] = error.check.check_character
        return error.reason, error.reasons, f"the right one is {right}"
    except velunor.InvalidNumber as error:
        return error.reason, error.reasons, str(error)
    return None


def words(kind: velunor.MakeKind, sex: velunor.SexLike, born: velunor.BornLike, age: velunor.AgeLike,
          invalid: velunor.FaultsLike, codes: velunor.CodeSet, as_of: velunor.DateLike) -> List[velunor.NearMiss]:
    return velunor.make(2, kind=kind, sex=sex, born=born, age=age, invalid=invalid, codes=codes, as_of=as_of,
                        details=True)


def fields(rule: velunor.RegionRule) -> Tuple[Optional[velunor.Kind], Optional[velunor.Sex], List[velunor.Fault]]:
    r = velunor.check("11010519491231002X", regions=rule)
    divisions: List[velunor.Division] = velunor.regions("1101")
    return r.kind, r.sex, [m.fault for m in velunor.make(3, invalid="check", details=True)] if divisions else []


def from_faker() -> str:
    fake = velunor.faker.install(faker.Faker("zh_CN"), as_of=datetime.date(2024, 6, 1))
    return str(fake.ssn(min_age=18, max_age=30, gender="F"))


def masked(path: velunor.KeyFile, keep: velunor.KeepLike, words: List[velunor.KeepWord]) -> Tuple[str, List[str]]:
    masker = velunor.Masker(path, tweak="orders", keep=keep, edition=2024, allow_small_domain=False,
                            as_of=datetime.date(2024, 6, 1))
    other = velunor.Masker(key=velunor.read_key_file(path), keep=words)
    pseudonyms: List[str] = masker.mask_many(iter(["11010519491231002X"]))
    smallest: int = velunor.mask_classes("province,year,sex")[0][2]
    keeps: Dict[str, str] = other.keeps
    return masker.unmask(masker.mask("11010519491231002X")), [*pseudonyms, str(smallest), *keeps]
