"""velunor's rows, the words they take and its functions over the extension: check, make, make_iter, regions.

The package (velunor/__init__.py) exports the public names; the rest are shared with the plugin and provider.
"""

from __future__ import annotations

import datetime
import itertools
import os
from collections.abc import Iterable as _Iterable
from dataclasses import dataclass
from typing import Any, Iterable, Iterator, List, Literal, Mapping, Optional, Sequence, Tuple, Union, cast, overload

from . import _core

# A datetime.date, "YYYY-MM-DD", or a datetime.datetime: an aware one is taken in UTC+8, a naive one as written.
DateLike = Union[datetime.date, datetime.datetime, str]
RegionRule = Literal["strict", "known", "off"]
# The language of the library's messages (rows' messages, validate's exceptions, ValueErrors of bad words): English,
# or Simplified Chinese. Codes, field names and fields' values stay English.
Lang = Literal["en", "zh-CN", "zh_CN", "zh"]
CodeSet = Literal["current", "2009", "period"]
Sex = Literal["male", "female"]
# A sex as make reads it: the rows' words, or as people write them.
SexLike = Union[Sex, Literal["M", "F", "男", "女"]]
# The kinds check tells apart, and the ones make composes.
Kind = Literal["resident", "resident-15", "permit-hk", "permit-mo", "permit-tw", "foreign-2023", "foreign-2017"]
MakeKind = Literal["resident", "permit-hk", "permit-mo", "permit-tw", "foreign-2023"]
# The one fault a near miss carries.
Fault = Literal["check", "date", "future", "early", "region", "period", "length", "character", "nationality", "china"]
# Faults as make takes them: "check,date" or a sequence of names.
FaultsLike = Union[str, Sequence[Fault]]
# A birth date, year ("1990"), month ("1990-05") or a range of them ("1980..1999-06"), or (first, last).
BornLike = Union[str, int, datetime.date, Tuple[Union[str, int, datetime.date], Union[str, int, datetime.date]]]
# One age, "MIN..MAX", or (min, max), in whole years on the as-of date.
AgeLike = Union[int, str, Tuple[int, int]]


# The library's reasons, as an IntFlag made by the extension from the library's own list.
Reason = _core.Reason

# The faults a number of each kind that make composes can carry, in the library's order.
FAULTS: Mapping[str, Tuple[str, ...]] = _core.FAULTS


def reason_codes(bits: int) -> Tuple[str, ...]:
    """The codes of the reasons in `bits` ("length", "check_character", ...), in velunor-cli's order."""
    return tuple(code for code, bit in _core.REASON_BITS.items() if bits & bit)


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
    kind: Optional[Kind]  # None for a number of no kind (a wrong length that is no layout's near miss)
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
    nationality: Optional[str]  # a foreigner's: the ISO 3166-1 numeric code
    nationality_alpha_3: Optional[str]
    nationality_zh: Optional[str]
    nationality_en: Optional[str]
    address: Optional[str]  # the place's names joined: province, prefecture, county
    kind_zh: Optional[str]  # the kind's Chinese name
    messages: Tuple[str, ...]  # one per reason, as velunor-cli's text output words them
    # The birth date as the number writes it (YYYY-MM-DD), also in year 0, which datetime.date cannot hold
    # (birth_date is None there).
    birth_date_text: Optional[str]

    def __bool__(self) -> bool:
        return self.valid

    def as_dict(self) -> dict[str, Any]:
        """The row as velunor-cli's --format json writes it."""
        return {**_as_dict(self, ("messages", "birth_date_text")), "birth_date": self.birth_date_text}


_KIND_COLUMNS = ("kind", "nationality", "nationality_alpha_3", "nationality_zh", "nationality_en")


@dataclass(frozen=True)
class Made:
    """One number made, with the fields of velunor-cli's make row."""

    number: str
    code: str  # a foreigner's number: its accepting province's code
    province: Optional[str]
    prefecture: Optional[str]
    county: Optional[str]
    birth_date: datetime.date
    sex: Sex
    sequence: str
    kind: MakeKind
    nationality: Optional[str]  # a foreigner's: the ISO 3166-1 numeric code
    nationality_alpha_3: Optional[str]
    nationality_zh: Optional[str]
    nationality_en: Optional[str]

    def __str__(self) -> str:
        return self.number

    def as_dict(self) -> dict[str, Any]:
        """The row as velunor-cli's make --format json writes it: with the kind's columns (and a fault of None)
        when the number is of another kind than the default, as velunor-cli adds them for --kind."""
        if self.kind == "resident":
            return _as_dict(self, _KIND_COLUMNS)
        return {**_as_dict(self), "fault": None}


@dataclass(frozen=True)
class NearMiss:
    """One near miss made (make's `invalid`): the parts it was written from and the one fault it carries."""

    number: str  # 17 to 19 characters
    code: str
    province: Optional[str]
    prefecture: Optional[str]
    county: Optional[str]
    birth_date: str  # as written: "1990-04-31" for a day that does not exist
    sex: Sex
    sequence: str
    kind: MakeKind
    nationality: Optional[str]  # a foreigner's numeric code, also one that does not exist
    nationality_alpha_3: Optional[str]
    nationality_zh: Optional[str]
    nationality_en: Optional[str]
    fault: Fault

    def __str__(self) -> str:
        return self.number

    def as_dict(self) -> dict[str, Any]:
        """The row as velunor-cli's make --invalid --format json writes it."""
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
    # The package's one clock: Python's, looked up at each call, so that what moves it (freezegun) moves
    # every function alike; the extension reads none.
    return datetime.datetime.now(_CHINA_STANDARD_TIME).date()


def _day(as_of: Optional[DateLike]) -> Union[datetime.date, str]:
    """The as-of date as the extension takes it: today in UTC+8 for None, an aware datetime's date in UTC+8, a
    naive one's date as written; a date or a str (the extension reads "YYYY-MM-DD") as given."""
    if as_of is None:
        return _china_today()
    if isinstance(as_of, datetime.datetime):
        if as_of.utcoffset() is not None:
            as_of = as_of.astimezone(_CHINA_STANDARD_TIME)
        return as_of.date()
    if isinstance(as_of, (datetime.date, str)):
        return as_of
    raise TypeError(f"as_of must be a datetime.date, a datetime.datetime or a str, not {type(as_of).__name__}")


def _day_text(as_of: Optional[DateLike]) -> str:
    day = _day(as_of)
    return day if isinstance(day, str) else day.isoformat()


def _cut(text: str) -> str:
    # A caller's value in a message: its first 40 characters and "…", as the library's own messages quote.
    return text if len(text) <= 40 else text[:40] + "…"


def _int_text(n: int) -> str:
    try:
        return _cut(str(n))
    except ValueError:  # more digits than the interpreter writes (sys.get_int_max_str_digits)
        return f"{'-' if n < 0 else ''}2**{abs(n).bit_length() - 1} or more"


def _whole(value: object, name: str, least: int, most: Optional[int] = None) -> int:
    # A whole number from `least` to 2**64 - 1 (or `most`, which any larger number stands for), or the
    # library's message for one that is not.
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if most is not None and value > most:
        return most
    if least <= value <= _MOST:
        return value
    try:
        text = str(value)
    except ValueError:  # more digits than the interpreter writes: as many nines say as much
        text = ("-" if value < 0 else "") + "9" * 41
    try:
        return int(_core.whole_number(text, least))
    except ValueError as error:
        raise ValueError(f"{name}: {error}") from None


def _flag(value: object, name: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
    return value


def _date(text: Optional[str]) -> Optional[datetime.date]:
    # None too for a year before 1 (an early birth), outside datetime.date.
    return None if text is None or text.startswith("0000") else datetime.date.fromisoformat(text)


def check(
    number: str,
    *,
    as_of: Optional[DateLike] = None,
    regions: RegionRule = "strict",
    compact: bool = False,
    lang: Lang = "en",
) -> Check:
    """Checks one number on `as_of` and decodes what it carries.

    as_of: a datetime.date, "YYYY-MM-DD", or a datetime.datetime (an aware one's date in UTC+8, a naive one's
    date as written); default today in UTC+8, by Python's clock. A str holding surrogates is read with each
    of them as U+FFFD (a `character` or `length` fault); `input` is the str as given. With `compact`, the
    number is checked as compact() makes it (as typed or pasted: "110105 1949-1231 002X"); `input` stays as given.
    `lang` is the language of `messages` and of a bad word's ValueError: "en" or "zh-CN" (Simplified Chinese).
    """
    fields = list(_core.check(number, _day(as_of), regions, _flag(compact, "compact"), lang))
    text = fields[12]
    fields[12] = _date(text)
    fields.append(text)
    return Check(*fields)


def is_valid(
    number: str,
    *,
    as_of: Optional[DateLike] = None,
    regions: RegionRule = "strict",
    compact: bool = False,
    lang: Lang = "en",
) -> bool:
    """Whether the number passes check on `as_of` (as check takes it, and its `compact` and `lang`)."""
    # Called a million times a second: today read here, not through _day (a call more), and handed over as
    # the datetime in UTC+8 it is, whose date the extension takes as written.
    return _core.is_valid(number, datetime.datetime.now(_CHINA_STANDARD_TIME) if as_of is None else _day(as_of),
                          regions, compact is True or (compact is not False and _flag(compact, "compact")), lang)


def compact(text: str) -> str:
    """The text without spaces (U+0020, U+3000) and hyphens and dashes, full-width digits and X read as ASCII."""
    return str(_core.compact(text))


def format(text: str) -> str:  # noqa: A001 -- python-stdnum's word for it
    """An 18-character number in groups of 6, 8 and 4 ("110105 19491231 002X"), a 15-character one 6, 6 and
    3, anything else as it is."""
    return str(_core.format(text))


# The most threads check_many starts, whatever it is asked for (the extension's own bound).
_MOST_THREADS = 256


@overload
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[DateLike] = ...,
    regions: RegionRule = ...,
    reasons: Literal[False] = ...,
    threads: Optional[int] = ...,
    compact: bool = ...,
    lang: Lang = ...,
) -> List[bool]: ...
@overload
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[DateLike] = ...,
    regions: RegionRule = ...,
    reasons: Literal[True],
    threads: Optional[int] = ...,
    compact: bool = ...,
    lang: Lang = ...,
) -> List[int]: ...
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[DateLike] = None,
    regions: RegionRule = "strict",
    reasons: bool = False,
    threads: Optional[int] = None,
    compact: bool = False,
    lang: Lang = "en",
) -> Union[List[bool], List[int]]:
    """One verdict per number: whether it is valid, or with `reasons` its Reason bits (0 when valid).

    The numbers are checked across `threads` threads (default: the machine's, at most 8; any count asked for
    is capped at 256, and where fewer can start, those that did, or the calling thread alone, do the work)
    without the interpreter's lock, and no object is made per number but its verdict. The texts are copied
    first, so another thread may change the list meanwhile. `as_of` and `lang` as check takes them.
    """
    if threads is not None:
        threads = _whole(threads, "threads", 1, _MOST_THREADS)
    day = _day(as_of)
    return _core.check_many(numbers, day, regions, _flag(reasons, "reasons"), min(threads or 0, _MOST_THREADS),
                            _flag(compact, "compact"), lang)


def _faults_text(invalid: Optional[FaultsLike]) -> Optional[str]:
    if invalid is None or isinstance(invalid, str):
        return invalid
    if not isinstance(invalid, _Iterable):
        raise TypeError(f"invalid must be a str or a sequence of str, not {type(invalid).__name__}")
    names = list(invalid)
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"invalid must be a str or a sequence of str, not one holding {type(name).__name__}")
    return ",".join(names)


def _pair(value: Tuple[Any, ...], name: str) -> Tuple[Any, Any]:
    if len(value) != 2:
        raise ValueError(f"{name}: a range is a pair (first, last), not {len(value)} value{'s' * (len(value) != 1)}")
    return value[0], value[1]


def _born_one(born: object) -> str:
    if isinstance(born, datetime.datetime):
        raise TypeError("born must be a date, a year or a str, not a datetime.datetime")
    if isinstance(born, datetime.date):
        return born.isoformat()
    if isinstance(born, int) and not isinstance(born, bool):
        return _int_text(born)
    if isinstance(born, str):
        return born
    raise TypeError(f"born must be a str, an int year, a datetime.date or a pair of them, not {type(born).__name__}")


def _born_text(born: Optional[BornLike]) -> Optional[str]:
    if born is None:
        return None
    if isinstance(born, tuple):
        first, last = _pair(born, "born")
        return f"{_born_one(first)}..{_born_one(last)}"
    return _born_one(born)


def _age_one(age: object) -> str:
    if isinstance(age, int) and not isinstance(age, bool):
        return _int_text(age)
    if isinstance(age, str):
        return age
    raise TypeError(f"age must be an int, a str or a pair of ints, not {type(age).__name__}")


def _age_text(age: Optional[AgeLike]) -> Optional[str]:
    if age is None:
        return None
    if isinstance(age, tuple):
        low, high = _pair(age, "age")
        return f"{_age_one(low)}..{_age_one(high)}"
    return _age_one(age)


_MOST = (1 << 64) - 1  # the most a count or a seed can be


def _count(count: int) -> Tuple[int, Optional[str]]:
    # The count as the extension takes it, and its text when 64 bits do not hold it (so that the message of
    # a count that does not fit names it).
    return _whole(count, "count", 1), None


def _seed(seed: Optional[int]) -> Optional[int]:
    if seed is None:
        return None
    return _whole(seed, "seed", 0)


def _numbers(
    count: int,
    region: Optional[str],
    born: Optional[BornLike],
    age: Optional[AgeLike],
    sex: Optional[SexLike],
    codes: CodeSet,
    seed: Optional[int],
    kind: MakeKind,
    nationality: Optional[str],
    invalid: Optional[FaultsLike],
    as_of: Optional[DateLike],
    details: bool,
    lang: Lang = "en",
) -> _core.Numbers:
    # One make call planned: its words read and checked (ValueError, TypeError) before any number is made.
    whole, text = _count(count)
    return _core.Numbers(whole, text, _seed(seed), _day(as_of), _flag(details, "details"), kind=kind, region=region,
                         born=_born_text(born), age=_age_text(age), sex=sex, codes=codes, nationality=nationality,
                         invalid=_faults_text(invalid), lang=lang)


# What one number of make's list takes, generously: a str and its place in the list; a row of details (the
# extension's tuple and the Made or NearMiss made from it, both alive at once).
_NUMBER_BYTES = 90
_ROW_BYTES = 1300


def _memory_available() -> int:
    """The bytes of memory a list may take: Linux's MemAvailable, else the machine's physical memory."""
    try:
        with open("/proc/meminfo") as meminfo:
            for line in meminfo:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    try:
        return os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (AttributeError, OSError, ValueError):
        return 1 << 62  # no way to tell: the list is tried


def _size_text(n: float) -> str:
    units = ("bytes", "KB", "MB", "GB", "TB")
    i = 0
    while n >= 1000 and i < len(units) - 1:
        n /= 1000
        i += 1
    return f"{n:.0f} bytes" if i == 0 else f"{n:.1f} {units[i]}"


def _refuse_unfit_list(count: int, details: bool) -> None:
    needed = count * (_ROW_BYTES if details else _NUMBER_BYTES)
    available = _memory_available()
    if needed > available:
        raise MemoryError(f"count {count}: a list of them needs about {_size_text(needed)}, more than the "
                          f"{_size_text(available)} of memory available; make_iter({count}, ...) makes the same "
                          f"numbers one at a time")


@overload
def make(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[SexLike] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: MakeKind = ...,
    nationality: Optional[str] = ...,
    invalid: Optional[FaultsLike] = ...,
    as_of: Optional[DateLike] = ...,
    details: Literal[False] = ...,
    lang: Lang = ...,
) -> List[str]: ...
@overload
def make(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[SexLike] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: MakeKind = ...,
    nationality: Optional[str] = ...,
    invalid: None = ...,
    as_of: Optional[DateLike] = ...,
    details: Literal[True],
    lang: Lang = ...,
) -> List[Made]: ...
@overload
def make(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[SexLike] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: MakeKind = ...,
    nationality: Optional[str] = ...,
    invalid: FaultsLike,
    as_of: Optional[DateLike] = ...,
    details: Literal[True],
    lang: Lang = ...,
) -> List[NearMiss]: ...
def make(
    count: int = 1,
    *,
    region: Optional[str] = None,
    born: Optional[BornLike] = None,
    age: Optional[AgeLike] = None,
    sex: Optional[SexLike] = None,
    codes: CodeSet = "current",
    seed: Optional[int] = None,
    kind: MakeKind = "resident",
    nationality: Optional[str] = None,
    invalid: Optional[FaultsLike] = None,
    as_of: Optional[DateLike] = None,
    details: bool = False,
    lang: Lang = "en",
) -> Union[List[str], List[Made], List[NearMiss]]:
    """`count` distinct numbers that pass check on `as_of` as `kind`, as velunor-cli's make draws them.

    The same seed and words give the numbers `velunor-cli make --seed SEED ...` gives; without a seed each
    call draws from a fresh one. `nationality` (a foreign-2023 number's) is a numeric or alpha-3 code or a
    name in Chinese or English; `region` for a foreign-2023 number a province. With `invalid` ("check,date" or
    a sequence of faults, see FAULTS) near misses instead, each carrying one fault drawn among those. With
    `details`, Made (or NearMiss) rows instead of strings. `as_of` as check takes it (default today in UTC+8);
    `lang` the language of a bad word's ValueError, as check's.

    A count past the numbers that fit is a ValueError; a list too large for the memory available (about 90
    bytes a number, 1.3 KB a row of details) a MemoryError, before any number is made: make_iter makes any
    count one at a time.
    """
    return _make_list(count, region, born, age, sex, codes, seed, kind, nationality, invalid, as_of, details, lang)


def _make_list(
    count: int,
    region: Optional[str],
    born: Optional[BornLike],
    age: Optional[AgeLike],
    sex: Optional[SexLike],
    codes: CodeSet,
    seed: Optional[int],
    kind: MakeKind,
    nationality: Optional[str],
    invalid: Optional[FaultsLike],
    as_of: Optional[DateLike],
    details: bool,
    lang: Lang = "en",
) -> Union[List[str], List[Made], List[NearMiss]]:
    # make's list, for callers that pass its words on whatever they are (the pytest plugin).
    numbers = _numbers(count, region, born, age, sex, codes, seed, kind, nationality, invalid, as_of, details, lang)
    _refuse_unfit_list(numbers.count, details)
    made = numbers.rest()
    if not details:
        return cast(List[str], made)
    rows = cast(List[Tuple[Any, ...]], made)
    if invalid is not None:
        return [NearMiss(*row) for row in rows]
    return [_made(row) for row in rows]


@overload
def make_iter(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[SexLike] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: MakeKind = ...,
    nationality: Optional[str] = ...,
    invalid: Optional[FaultsLike] = ...,
    as_of: Optional[DateLike] = ...,
    details: Literal[False] = ...,
    lang: Lang = ...,
) -> Iterator[str]: ...
@overload
def make_iter(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[SexLike] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: MakeKind = ...,
    nationality: Optional[str] = ...,
    invalid: None = ...,
    as_of: Optional[DateLike] = ...,
    details: Literal[True],
    lang: Lang = ...,
) -> Iterator[Made]: ...
@overload
def make_iter(
    count: int = ...,
    *,
    region: Optional[str] = ...,
    born: Optional[BornLike] = ...,
    age: Optional[AgeLike] = ...,
    sex: Optional[SexLike] = ...,
    codes: CodeSet = ...,
    seed: Optional[int] = ...,
    kind: MakeKind = ...,
    nationality: Optional[str] = ...,
    invalid: FaultsLike,
    as_of: Optional[DateLike] = ...,
    details: Literal[True],
    lang: Lang = ...,
) -> Iterator[NearMiss]: ...
def make_iter(
    count: int = 1,
    *,
    region: Optional[str] = None,
    born: Optional[BornLike] = None,
    age: Optional[AgeLike] = None,
    sex: Optional[SexLike] = None,
    codes: CodeSet = "current",
    seed: Optional[int] = None,
    kind: MakeKind = "resident",
    nationality: Optional[str] = None,
    invalid: Optional[FaultsLike] = None,
    as_of: Optional[DateLike] = None,
    details: bool = False,
    lang: Lang = "en",
) -> Union[Iterator[str], Iterator[Made], Iterator[NearMiss]]:
    """make's numbers, in its order, one at a time: any count (up to the numbers that fit) in memory that does
    not grow with it, as `velunor-cli make --count N` writes them.

    The words are make's and are read at the call (a bad one raises there, and `as_of`'s default is today at
    the call); the numbers are made as they are taken.
    """
    numbers = _numbers(count, region, born, age, sex, codes, seed, kind, nationality, invalid, as_of, details, lang)
    if not details:
        return cast(Iterator[str], numbers)
    if invalid is not None:
        return itertools.starmap(NearMiss, cast(Iterator[Tuple[Any, ...]], numbers))
    return map(_made, cast(Iterator[Tuple[Any, ...]], numbers))


def _made(row: Tuple[Any, ...]) -> Made:
    fields = list(row[:-1])  # a number that is no near miss has no fault
    fields[5] = datetime.date.fromisoformat(fields[5])
    return Made(*fields)


def regions(
    query: Optional[str] = None,
    *,
    as_of: Optional[DateLike] = None,
    codes: Optional[Literal["2009"]] = None,
    lang: Lang = "en",
) -> List[Division]:
    """The divisions of the history in code order (with `as_of`, those in use in its year; a date, a str or a
    datetime, as check takes it), or of the 2009 list with codes="2009"; with a query, those whose code starts
    with its digits or that its name or '/'-separated path names ("广东省/广州市"); `lang` as check takes it."""
    return [Division(*row) for row in _core.regions(query, None if as_of is None else _day(as_of), codes, lang)]
