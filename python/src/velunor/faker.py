"""A Faker provider of identity numbers that pass check: `fake.add_provider(velunor.faker.Provider)`.

Numbers are drawn with the Faker's own random source, so Faker.seed() and seed_instance() repeat them. This
module needs Faker; the rest of velunor does not.
"""

from __future__ import annotations

import datetime
from typing import Dict, Literal, Optional, Tuple, Union

from faker.providers import BaseProvider  # type: ignore[import]

from . import BornLike, CodeSet, DateLike, Made, Sex, _born_text, _china_today, _core, _made

__all__ = ["Provider"]

_SpaceKey = Tuple[Optional[str], Optional[str], Optional[str], Optional[str], str, str]
_GENDERS: Dict[str, Sex] = {"M": "male", "F": "female", "male": "male", "female": "female"}


class Provider(BaseProvider):  # type: ignore[misc]
    """Resident identity numbers with an optional region, birth date, age range and sex."""

    def __init__(self, generator: object) -> None:
        super().__init__(generator)
        self._spaces: Dict[_SpaceKey, _core.Space] = {}

    def _space(
        self,
        region: Optional[str],
        born: Optional[BornLike],
        min_age: Optional[int],
        max_age: Optional[int],
        sex: Optional[str],
        codes: CodeSet,
        as_of: Optional[DateLike],
    ) -> Tuple[_core.Space, str]:
        if sex is not None and sex not in _GENDERS:
            raise ValueError(f"sex: {sex} not in {{female,male}}")
        age = None
        if min_age is not None or max_age is not None:
            age = f"{0 if min_age is None else min_age}..{150 if max_age is None else max_age}"
        day = as_of.isoformat() if isinstance(as_of, datetime.date) else as_of or _china_today().isoformat()
        key = (region, _born_text(born), age, None if sex is None else _GENDERS[sex], codes, day)
        space = self._spaces.get(key)
        if space is None:
            space = _core.Space(region=key[0], born=key[1], age=key[2], sex=key[3], codes=codes, as_of=day)
            self._spaces[key] = space
        return space, day

    def resident_id(
        self,
        region: Optional[str] = None,
        *,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[Union[Sex, Literal["M", "F"]]] = None,
        codes: CodeSet = "current",
        as_of: Optional[DateLike] = None,
    ) -> str:
        """A resident identity number that passes check on `as_of` (default: today in UTC+8).

        region: a code, a code prefix, a name or a path ("广东省/广州市"); born: a date, a year, a month or a
        range ("1980..1999-06"); min_age/max_age: whole years on the as-of date; sex: "male"/"female" or
        Faker's "M"/"F".
        """
        space, _ = self._space(region, born, min_age, max_age, sex, codes, as_of)
        return space.number(self.generator.random.randrange(space.size))

    def resident(
        self,
        region: Optional[str] = None,
        *,
        born: Optional[BornLike] = None,
        min_age: Optional[int] = None,
        max_age: Optional[int] = None,
        sex: Optional[Union[Sex, Literal["M", "F"]]] = None,
        codes: CodeSet = "current",
        as_of: Optional[DateLike] = None,
    ) -> Made:
        """As resident_id, with what the number carries: code, division names, birth date, sex, sequence."""
        space, _ = self._space(region, born, min_age, max_age, sex, codes, as_of)
        return _made(space.row(self.generator.random.randrange(space.size)))

    def ssn(self, min_age: int = 18, max_age: int = 90, gender: Optional[Literal["M", "F"]] = None) -> str:
        """Faker's zh_CN ssn() words: a resident identity number of a holder aged min_age to max_age."""
        return self.resident_id(min_age=min_age, max_age=max_age, sex=gender)
