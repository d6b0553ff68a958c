# The extension module's types: what velunor's own functions pass to it and get back.
import datetime
import enum
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union, overload, Literal

_DateLike = Union[datetime.date, str]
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

def check(number: str, *, as_of: Optional[_DateLike] = None, regions: _RegionRule = "strict") -> Tuple[Any, ...]: ...
def is_valid(number: str, *, as_of: Optional[_DateLike] = None, regions: _RegionRule = "strict") -> bool:
    """Whether the number passes check on `as_of` (default: today in UTC+8)."""
@overload
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[_DateLike] = None,
    regions: _RegionRule = "strict",
    reasons: Literal[False] = False,
    threads: int = 0,
) -> List[bool]: ...
@overload
def check_many(
    numbers: Iterable[str],
    *,
    as_of: Optional[_DateLike] = None,
    regions: _RegionRule = "strict",
    reasons: bool,
    threads: int = 0,
) -> Union[List[bool], List[int]]: ...
def make(
    count: int,
    *,
    seed: Optional[int],
    as_of: Optional[_DateLike],
    details: bool,
    kind: Optional[str] = None,
    region: Optional[str] = None,
    born: Optional[str] = None,
    age: Optional[str] = None,
    sex: Optional[str] = None,
    codes: Optional[str] = None,
    nationality: Optional[str] = None,
    invalid: Optional[str] = None,
) -> Union[List[str], List[Tuple[Any, ...]]]: ...
def regions(
    query: Optional[str], *, as_of: Optional[_DateLike], codes: Optional[str]
) -> List[Tuple[Any, ...]]: ...

class Space:
    def __init__(
        self,
        *,
        as_of: Optional[_DateLike],
        kind: Optional[str] = None,
        region: Optional[str] = None,
        born: Optional[str] = None,
        age: Optional[str] = None,
        sex: Optional[str] = None,
        codes: Optional[str] = None,
        nationality: Optional[str] = None,
        invalid: Optional[str] = None,
    ) -> None: ...
    @property
    def size(self) -> int: ...
    def number(self, index: int) -> str: ...
    def row(self, index: int) -> Tuple[Any, ...]: ...
