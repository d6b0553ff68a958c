# The extension module's types: what velunor's own functions pass to it and get back.
import datetime
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union, overload, Literal

_DateLike = Union[datetime.date, str]
_RegionRule = Literal["strict", "known", "off"]

REASON_BITS: Dict[str, int]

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
    region: Optional[str],
    born: Optional[str],
    age: Optional[str],
    sex: Optional[str],
    codes: str,
    seed: Optional[int],
    as_of: Optional[_DateLike],
    details: bool,
) -> Union[List[str], List[Tuple[Any, ...]]]: ...
def regions(
    query: Optional[str], *, as_of: Optional[_DateLike], codes: Optional[str]
) -> List[Tuple[Any, ...]]: ...

class Space:
    def __init__(
        self,
        *,
        region: Optional[str],
        born: Optional[str],
        age: Optional[str],
        sex: Optional[str],
        codes: str,
        as_of: Optional[_DateLike],
    ) -> None: ...
    @property
    def size(self) -> int: ...
    def number(self, index: int) -> str: ...
    def row(self, index: int) -> Tuple[Any, ...]: ...
