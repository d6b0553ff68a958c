"""A Faker provider of identity numbers that pass check, and of near misses: `velunor.faker.install(fake)`.

`install(fake)` (or Faker's own `fake.add_provider(velunor.faker.Provider)`) adds the provider to a Faker of any
locale; its `ssn()` then replaces the locale's own (zh_CN's words: min_age, max_age, gender, area_code). Numbers
are drawn with the Faker's own random source, so Faker.seed() and seed_instance() repeat them. This module
needs Faker; the rest of velunor does not.
"""

from __future__ import annotations

from collections import OrderedDict
from typing import Any, Literal, Optional, Tuple, TypeVar, cast

from faker.providers import BaseProvider  # type: ignore[import]

from . import _core
from ._api import (BornLike, CodeSet, DateLike, FaultsLike, MakeKind, Made, NearMiss, SexLike, _born_text, _cut,
                   _day_text, _faults_text, _made)

__all__ = ["Provider", "install"]

_Fake = TypeVar("_Fake")

_SpaceKey = Tuple[str, Optional[str], Optional[str], Optional[str], Optional[str], Optional[str], Optional[str], str,
                  str]
_PLACES: Tuple[Literal["hk", "mo", "tw"], ...] = ("hk", "mo", "tw")
# The spaces kept, the most recently used: one per set of words, and a new one for each new date (a space is
# some 90 KB), so a caller drawing with a new birth date or as-of date each time must not keep them all.
_SPACES_KEPT = 32


def install(fake: _Fake, *, as_of: Optional[DateLike] = None) -> _Fake:
    """Adds velunor's provider to `fake`, a Faker of any locale, and gives it back:
    `fake = velunor.faker.install(faker.Faker("zh_CN"))`.

    Its methods (resident_id, resident, permit_id, foreigner_id, the near misses) join the Faker's, and its
    ssn() replaces the locale's own. as_of: the as-of date of every call that names none (a date, "YYYY-MM-DD"
    or a datetime, as velunor.check takes it); default today in UTC+8 at each call.
    """
    cast(Any, fake).add_provider(Provider(fake, as_of=as_of))
    return fake


class Provider(BaseProvider):  # type: ignore[misc]
    """Identity numbers of each kind with an optional region, birth date, age range and sex, and near misses.

    as_of: the as-of date of every call that names none (default today in UTC+8 at each call); Faker's
    add_provider makes the provider without one.
    """

    def __init__(self, generator: object, *, as_of: Optional[DateLike] = None) -> None:
        super().__init__(generator)
        self._spaces: OrderedDict[_SpaceKey, _core.Space] = OrderedDict()
        self._as_of = as_of

    def _space(
        self,
        kind: MakeKind,
        region: Optional[str],
        nationality: Optional[str],
        invalid: Optional[FaultsLike],
        born: Optional[BornLike],
        min_age: Optional[int],
        max_age: Optional[int],
        sex: Optional[str],
        codes: CodeSet,
        as_of: Optional[DateLike],
    ) -> _core.Space:
        if sex is not None and not isinstance(sex, str):
            raise TypeError(f"sex must be a str, not {type(sex).__name__}")
        age = None
        if min_age is not None or max_age is not None:
            age = f"{0 if min_age is None else min_age}..{150 if max_age is None else max_age}"
        day = _day_text(self._as_of if as_of is None else as_of)
        key = (kind, region, nationality, _faults_text(invalid), _born_text(born), age,
               sex, codes, day)
        space = self._spaces.get(key)
        if space is None:
            space = _core.Space(kind=kind, region=key[1], nationality=key[2], invalid=key[3], born=key[4], age=key[5],
                                sex=key[6], codes=codes, as_of=day)
            self._spaces[key] = space
            if len(self._spaces) > _SPACES_KEPT:
                self._spaces.popitem(last=False)
        else:
            self._spaces.move_to_end(key)
        return space

    def _draw(self, space: _core.Space) -> int:
        return int(self.generator.random.randrange(space.size))

    def _kind(self, place: Optional[Literal["hk", "mo", "tw"]]) -> MakeKind:
        if place is None:
            place = self.generator.random.choice(_PLACES)
        if not isinstance(place, str):
            raise TypeError(f"place must be a str, not {type(place).__name__}")
        if place not in _PLACES:
            raise ValueError(f"place: {_cut(place)} not in {{hk,mo,tw}}")
        kind: MakeKind = "permit-hk" if place == "hk" else "permit-mo" if place == "mo" else "permit-tw"
        return kind

    def resident_id(
        self,
        region: Optional[str] = None,
        *,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        codes: CodeSet = "current",
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A resident identity number that passes check on `as_of` (default: the provider's, else today in UTC+8).

        region: a code, a code prefix, a name or a path ("广东省/广州市"); born: a date, a year, a month or a
        range ("1980..1999-06"); min_age/max_age: whole years on the as-of date; sex: "male"/"female" or
        Faker's "M"/"F".
        """
        space = self._space("resident", region, None, None, born, min_age, max_age, sex, codes, as_of)
        return space.number(self._draw(space))

    def resident(
        self,
        region: Optional[str] = None,
        *,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        codes: CodeSet = "current",
        as_of: Optional[DateLike] = None,
    ) -> Made:
        """As resident_id, with what the number carries: code, division names, birth date, sex, sequence."""
        space = self._space("resident", region, None, None, born, min_age, max_age, sex, codes, as_of)
        return _made(space.row(self._draw(space)))

    def permit_id(
        self,
        place: Optional[Literal["hk", "mo", "tw"]] = None,
        *,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A residence permit number of a Hong Kong ("hk", 810000), Macao ("mo", 820000) or Taiwan ("tw",
        830000) resident; without `place`, one of the three drawn evenly."""
        space = self._space(self._kind(place), None, None, None, born, min_age, max_age, sex, "current", as_of)
        return space.number(self._draw(space))

    def foreigner_id(
        self,
        nationality: Optional[str] = None,
        *,
        region: Optional[str] = None,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A foreigner's permanent residence number (2023 edition): nationality a numeric or alpha-3 code or a
        name in Chinese or English ("392", "JPN", "日本", "Japan"); region the accepting office's province."""
        space = self._space("foreign-2023", region, nationality, None, born, min_age, max_age, sex, "current", as_of)
        return space.number(self._draw(space))

    def invalid_resident_id(
        self,
        fault: Optional[FaultsLike] = None,
        *,
        region: Optional[str] = None,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A near miss of a resident number: one that check refuses for exactly one fault, drawn among `fault`
        ("check", "date,future" or a sequence; default: every fault of the kind, FAULTS["resident"])."""
        return self.near_miss("resident", fault, region=region, born=born, min_age=min_age, max_age=max_age,
                              sex=sex, as_of=as_of).number

    def invalid_permit_id(
        self,
        fault: Optional[FaultsLike] = None,
        *,
        place: Optional[Literal["hk", "mo", "tw"]] = None,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A near miss of a residence permit number, as invalid_resident_id."""
        return self.near_miss(self._kind(place), fault, born=born, min_age=min_age, max_age=max_age, sex=sex,
                              as_of=as_of).number

    def invalid_foreigner_id(
        self,
        fault: Optional[FaultsLike] = None,
        *,
        nationality: Optional[str] = None,
        region: Optional[str] = None,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A near miss of a foreigner's number, as invalid_resident_id (its own faults: "nationality", a code
        that does not exist, and "china")."""
        return self.near_miss("foreign-2023", fault, nationality=nationality, region=region, born=born,
                              min_age=min_age, max_age=max_age, sex=sex, as_of=as_of).number

    def near_miss(
        self,
        kind: MakeKind = "resident",
        fault: Optional[FaultsLike] = None,
        *,
        region: Optional[str] = None,
        nationality: Optional[str] = None,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[SexLike] = None,
        as_of: Optional[DateLike] = None,
    ) -> NearMiss:
        """A near miss of the kind with what it was written from and its fault (NearMiss)."""
        faults = ",".join(_core.FAULTS.get(kind, ())) if fault is None else fault
        space = self._space(kind, region, nationality, faults, born, min_age, max_age, sex, "current", as_of)
        return NearMiss(*space.row(self._draw(space)))

    def ssn(self, min_age: int = 18, max_age: int = 90, gender: Optional[Literal["M", "F"]] = None,
            area_code: str = "") -> str:
        """In place of the locale's own ssn(), with Faker's zh_CN words: a resident identity number of a holder
        aged min_age to max_age (18 to 90, as Faker's), of the sex `gender` ("M" or "F"), and of the division
        `area_code` (a code, as resident_id's region) when one is given."""
        return self.resident_id(area_code or None, min_age=min_age, max_age=max_age, sex=gender)
