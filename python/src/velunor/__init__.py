"""Checks, decodes and makes test identity numbers in the 18-character layout of GB 11643-1999.

The answers are velunor-cli's: the same library, the same rows, the same numbers for the same seed.
"""

from __future__ import annotations

import datetime
import enum
from dataclasses import dataclass
from typing import Any, Iterable, List, Literal, Optional, Tuple, Union, cast, overload

from . import _core

__all__ = [
    "Check",
    "Division",
    "Made",
    "Reason",
    "check",
    "check_many",
    "is_valid",
    "make",
    "reason_codes",
    "regions",
]

__version__ = "0.1.0"

DateLike = Union[datetime.date, str]
RegionRule = Literal["strict", "known", "off"]
CodeSet = Literal["current", "2009", "period"]
Sex = Literal["male", "female"]
# A birth date, year ("1990"), month ("1990-05") or a range of them ("1980..1999-06"), or (first, last).
BornLike = Union[str, int, datetime.date, Tuple[Union[str, int, datetime.date], Union[str, int, datetime.date]]]
# One age, "MIN..MAX", or (min, max), in whole years on the as-of date.
AgeLike = Union[int, str, Tuple[int, int]]


class Reason(enum.IntFlag):
    """The reasons a number is not valid, as the bits check_many(..., reasons=True) gives."""

    LENGTH = 1
    CHARACTER = 2
    DATE = 4
    FUTURE = 8
    REGION = 16
    CHECK_CHARACTER = 32


def reason_codes(bits: int) -> Tuple[str, ...]:
    """The codes of the reasons in `bits` ("length", "check_character", ...), in velunor-cli's order."""
    return tuple(r.name.lower() for r in Reason if r.name and bits & r)


def _as_dict(row: Any, skip: Tuple[str, ...] = ()) -> dict[str, Any]:
    out: dict[str, Any] = {}
    for name in row.__dataclass_fields__:
        if name in skip:
            continue
        value = getattr(row, name)
        if isinstance(value, datetime.date):
            value = value.isoformat()
        elif isinstance(value, tuple):
            value = list(value)
        out[name.rstrip("_")] = value
    return out


@dataclass(frozen=True)
class Check:
    """One number checked: the fields of velunor-cli's check row, and the messages of its reasons."""

    input: str
    number: Optional[str]  # the 18-character form
    valid: bool
    reasons: Tuple[str, ...]
    notes: Tuple[str, ...]
    code: Optional[str]
    province: Optional[str]
    prefecture: Optional[str]
    county: Optional[str]
    abolished: Optional[int]  # the first year the code is out of use
    successors: Tuple[str, ...]
    birth_date: Optional[datetime.date]
    age: Optional[int]
    sex: Optional[Sex]
    sequence: Optional[str]
    check_character: Optional[str]  # the right one
    messages: Tuple[str, ...]  # one per reason, as velunor-cli's text output words them

    def __bool__(self) -> bool:
        return self.valid

    def as_dict(self) -> dict[str, Any]:
        """The row as velunor-cli's --format json writes it."""
        return _as_dict(self, ("messages",))


@dataclass(frozen=True)
class Made:
    """One number made, with the fields of velunor-cli's make row."""

    number: str
    code: str
    province: Optional[str]
    prefecture: Optional[str]
    county: Optional[str]
    birth_date: datetime.date
    sex: Sex
    sequence: str

    def __str__(self) -> str:
        return self.number

    def as_dict(self) -> dict[str, Any]:
        """The row as velunor-cli's make --format json writes it."""
        return _as_dict(self)


@dataclass(frozen=True)
class Division:
    """One division with its period of use, the fields of velunor-cli's regions row."""

    code: str
    province: str
    prefecture: Optional[str]
    name: str
    level: Literal["province", "prefecture", "county"]
    from_: Optional[int]  # "from" in velunor-cli's rows; None for a code only the 2009 list has
    until: Optional[int]  # the first year out of use, None while in use
    successors: Tuple[str, ...]

    def as_dict(self) -> dict[str, Any]:
        """The row as velunor-cli's regions --format json writes it."""
        return _as_dict(self)


_CHINA_STANDARD_TIME = datetime.timezone(datetime.timedelta(hours=8))


def _china_today() -> datetime.date:
    return datetime.datetime.now(_CHINA_STANDARD_TIME).date()


def _date(value: Optional[Tuple[int, int, int]]) -> Optional[datetime.date]:
    return None if value is None else datetime.date(*value)


def check(number: str, *, as_of: Optional[DateLike] = None, regions: RegionRule = "strict") -> Check:
    """Checks one number on `as_of` (default: today in UTC+8) and decodes what it carries."""
    fields = list(_core.check(number, as_of=as_of, regions=regions))
    fields[11] = _date(fields[11])
    return Check(*fields)


is_valid = _core.is_valid


@overload
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[DateLike] = ...,
    regions: RegionRule = ...,
    reasons: Literal[False] = ...,
    threads: Optional[int] = ...,
) -> List[bool]: ...
@overload
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[DateLike] = ...,
    regions: RegionRule = ...,
    reasons: Literal[True],
    threads: Optional[int] = ...,
) -> List[int]: ...
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[DateLike] = None,
    regions: RegionRule = "strict",
    reasons: bool = False,
    threads: Optional[int] = None,
) -> Union[List[bool], List[int]]:
    """One verdict per number: whether it is valid, or with `reasons` its Reason bits (0 when valid).

    The numbers are checked across `threads` threads (default: the machine's, at most 8) without the
    interpreter's lock, and no object is made per number but its verdict.
    """
    if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int) or threads < 1):
        raise ValueError(f"threads: {threads!r} is not a whole number of at least 1")
    return _core.check_many(numbers, as_of=as_of, regions=regions, reasons=reasons, threads=threads or 0)


def _not_yet(kind: str, nationality: Optional[str], invalid: Optional[str]) -> None:
    # Keywords that other kinds of number and deliberate faults will take.
    if kind != "resident":
        raise ValueError(f"kind: {kind} not supported yet")
    if nationality is not None:
        raise ValueError("nationality: not supported yet")
    if invalid is not None:
        raise ValueError("invalid: not supported yet")


def _born_text(born: Optional[BornLike]) -> Optional[str]:
    if born is None:
        return None
    if isinstance(born, tuple):
        first, last = born
        return f"{_born_text(first)}..{_born_text(last)}"
    if isinstance(born, datetime.datetime):
        raise TypeError("born must be a date, a year or a str, not a datetime.datetime")
    if isinstance(born, datetime.date):
        return born.isoformat()
    if isinstance(born, int) and not isinstance(born, bool):
        return str(born)
    if isinstance(born, str):
        return born
    raise TypeError(f"born must be a str, an int year, a datetime.date or a pair of them, not {type(born).__name__}")


def _age_text(age: Optional[AgeLike]) -> Optional[str]:
    if age is None:
        return None
    if isinstance(age, tuple):
        low, high = age
        return f"{_age_text(low)}..{_age_text(high)}"
    if isinstance(age, int) and not isinstance(age, bool):
        return str(age)
    if isinstance(age, str):
        return age
    raise TypeError(f"age must be an int, a str or a pair of ints, not {type(age).__name__}")


def _count(count: int) -> int:
    if isinstance(count, bool) or not isinstance(count, int):
        raise TypeError(f"count must be an int, not {type(count).__name__}")
    if count < 1:
        raise ValueError(f"count: {count} is not a whole number of at least 1")
    return count


@overload
def make(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[Sex] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: Literal["resident"] = ...,
    nationality: Optional[str] = ...,
    invalid: Optional[str] = ...,
    as_of: Optional[DateLike] = ...,
    details: Literal[False] = ...,
) -> List[str]: ...
@overload
def make(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[Sex] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: Literal["resident"] = ...,
    nationality: Optional[str] = ...,
    invalid: Optional[str] = ...,
    as_of: Optional[DateLike] = ...,
    details: Literal[True],
) -> List[Made]: ...
def make(
    count: int = 1,
    *,
    region: Optional[str] = None,
    born: Optional[BornLike] = None,
    age: Optional[AgeLike] = None,
    sex: Optional[Sex] = None,
    codes: CodeSet = "current",
    seed: Optional[int] = None,
    kind: str = "resident",
    nationality: Optional[str] = None,
    invalid: Optional[str] = None,
    as_of: Optional[DateLike] = None,
    details: bool = False,
) -> Union[List[str], List[Made]]:
    """`count` distinct numbers that pass check on `as_of`, as velunor-cli's make draws them.

    The same seed and words give the numbers `velunor-cli make --seed SEED ...` gives; without a seed each
    call draws from a fresh one. With `details`, Made rows instead of strings.
    """
    _not_yet(kind, nationality, invalid)
    made = _core.make(
        _count(count),
        region=region,
        born=_born_text(born),
        age=_age_text(age),
        sex=sex,
        codes=codes,
        seed=seed,
        as_of=as_of,
        details=details,
    )
    if not details:
        return cast(List[str], made)
    return [_made(row) for row in cast(List[Tuple[Any, ...]], made)]


def _made(row: Tuple[Any, ...]) -> Made:
    fields = list(row)
    fields[5] = datetime.date(*fields[5])
    return Made(*fields)


def regions(
    query: Optional[str] = None, *, as_of: Optional[DateLike] = None, codes: Optional[Literal["2009"]] = None
) -> List[Division]:
    """The divisions of the history in code order (with `as_of`, those in use in its year), or of the 2009
    list with codes="2009"; with a query, those whose code starts with its digits or that its name or
    '/'-separated path names ("广东省/广州市")."""
    return [Division(*row) for row in _core.regions(query, as_of=as_of, codes=codes)]
