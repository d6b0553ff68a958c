# The extension module's types: what velunor's own functions pass to it and get back.
import datetime
import enum
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union, overload, Literal

_DateLike = Union[datetime.date, str]  # a datetime.datetime is a date
_RegionRule = Literal["strict", "known", "off"]

REASON_BITS: Dict[str, int]  # the library's reason codes and bits, in its order
FAULTS: Dict[str, Tuple[str, ...]]  # the faults of each kind make composes

class Reason(enum.IntFlag):
    """The reasons a number is not valid, as the bits check_many(..., reasons=True) gives."""

    # Made at run time from the library's reasons; a test holds these names and bits to them.
    LENGTH = 1
    CHARACTER = 2
    DATE = 4
    FUTURE = 8
    REGION = 16
    CHECK_CHARACTER = 32
    EARLY = 64
    UNISSUED_REGION = 128
    NATIONALITY = 256
    CHINA_NATIONALITY = 512
    UNVERIFIABLE = 1024

# velunor's Python layer calls these with every argument given: as_of a date (or datetime, its date taken
# as written) or "YYYY-MM-DD", read by the layer from Python's clock when the caller gives none.
# lang: the language of messages, "en" or "zh-CN" (zh_CN, zh); None for English.
def check(number: str, as_of: _DateLike, regions: str, compact: bool, lang: Optional[str]) -> Tuple[Any, ...]: ...
def is_valid(number: str, as_of: _DateLike, regions: str, compact: bool, lang: Optional[str]) -> bool:
    """Whether the number passes check on `as_of`."""
@overload
def check_many(
    numbers: Iterable[str],
    as_of: _DateLike,
    regions: str,
    reasons: Literal[False],
    threads: int,
    compact: bool,
    lang: Optional[str],
) -> List[bool]: ...
@overload
def check_many(
    numbers: Iterable[str],
    as_of: _DateLike,
    regions: str,
    reasons: bool,
    threads: int,
    compact: bool,
    lang: Optional[str],
) -> Union[List[bool], List[int]]: ...
def compact(text: str) -> str: ...
def format(text: str) -> str: ...
def regions(
    query: Optional[str], as_of: Optional[_DateLike], codes: Optional[str], lang: Optional[str]
) -> List[Tuple[Any, ...]]: ...

class Numbers:
    """One make call's numbers (str, or rows with details) in make's order, each made when it is taken."""

    def __init__(
        self,
        count: int,
        count_text: Optional[str],
        seed: Optional[int],
        as_of: _DateLike,
        details: bool,
        *,
        kind: Optional[str] = None,
        region: Optional[str] = None,
        born: Optional[str] = None,
        age: Optional[str] = None,
        sex: Optional[str] = None,
        codes: Optional[str] = None,
        nationality: Optional[str] = None,
        invalid: Optional[str] = None,
        lang: Optional[str] = None,
    ) -> None: ...
    @property
    def count(self) -> int: ...
    def __iter__(self) -> Numbers: ...
    def __next__(self) -> Union[str, Tuple[Any, ...]]: ...
    def __length_hint__(self) -> int: ...
    def rest(self) -> Union[List[str], List[Tuple[Any, ...]]]: ...

class Space:
    def __init__(
        self,
        *,
        as_of: _DateLike,
        kind: Optional[str] = None,
        region: Optional[str] = None,
        born: Optional[str] = None,
        age: Optional[str] = None,
        sex: Optional[str] = None,
        codes: Optional[str] = None,
        nationality: Optional[str] = None,
        invalid: Optional[str] = None,
        lang: Optional[str] = None,
    ) -> None: ...
    @property
    def size(self) -> int: ...
    def number(self, index: int) -> str: ...
    def row(self, index: int) -> Tuple[Any, ...]: ...

def whole_number(text: str, least: int) -> int: ...

class Masker:
    """One key, tweak, keep and edition: the library's masker."""

    def __init__(
        self,
        key: Union[str, bytes, bytearray],
        tweak: str,
        keep: Optional[str],
        edition: Optional[str],
        allow_small_domain: bool,
        as_of: _DateLike,
    ) -> None: ...
    def one(self, text: str, back: bool) -> str: ...
    def many(self, numbers: Iterable[str], back: bool, threads: int) -> List[str]: ...
    def keeps(self) -> Dict[str, str]: ...
    @property
    def edition(self) -> str: ...

def check_key(content: Union[str, bytes, bytearray]) -> None: ...
def mask_classes(keep: Optional[str], edition: Optional[str], as_of: _DateLike) -> List[Tuple[str, str, int, int, str]]: ...
