"""validate() and what it raises: InvalidNumber, a ValueError, and one subclass of it per reason of the library.

Each reason's class is declared here for readers and type checkers; the classes validate() raises are looked
up by the library's own list of reasons, and a reason the list gains before a class is declared for it gets
one made at import, so that no reason is ever without its exception.
"""

# No postponed annotations here: the classes are shown as velunor's (their __module__), where the typing names
# that strings would be looked up by are not.
from typing import Any, ClassVar, Dict, Optional, Tuple, Type

from . import _core
from ._api import Check, DateLike, Lang, RegionRule, check


class InvalidNumber(ValueError):
    """A number validate() refuses: its message is that of the number's first reason (in the library's order),
    `check` its whole Check row and `reasons` all its reasons' codes."""

    reason: ClassVar[str] = ""  # the code of the reason this class stands for ("check_character", ...)

    def __init__(self, message: str, check: Check) -> None:
        super().__init__(message)
        self.check = check

    @property
    def reasons(self) -> Tuple[str, ...]:
        return self.check.reasons

    def __reduce__(self) -> Tuple[Any, ...]:
        # So that it pickles (to another process, a pytest-xdist worker) with its row.
        return type(self), (str(self), self.check)


class InvalidLength(InvalidNumber):
    """Neither 18 characters nor 15."""

    reason = "length"


class InvalidCharacter(InvalidNumber):
    """A character that is not a digit (or X last)."""

    reason = "character"


class InvalidDate(InvalidNumber):
    """A birth date that is no calendar date."""

    reason = "date"


class FutureBirth(InvalidNumber):
    """Born after the as-of date."""

    reason = "future"


class InvalidRegion(InvalidNumber):
    """A division code the number cannot carry (under the region rule)."""

    reason = "region"


class InvalidChecksum(InvalidNumber):
    """A wrong check character."""

    reason = "check_character"


class EarlyBirth(InvalidNumber):
    """Born before the earliest birth date."""

    reason = "early"


class UnissuedRegion(InvalidNumber):
    """A province that no number carries (710000)."""

    reason = "unissued_region"


class InvalidNationality(InvalidNumber):
    """A foreigner's nationality that ISO 3166-1 lacks."""

    reason = "nationality"


class ChinaNationality(InvalidNumber):
    """China as a foreigner's nationality."""

    reason = "china_nationality"


class Unverifiable(InvalidNumber):
    """A number whose digits follow no published layout (a foreigner's of 2017)."""

    reason = "unverifiable"


def _class_of(code: str) -> Type[InvalidNumber]:
    for declared in _DECLARED:
        if declared.reason == code:
            return declared
    # A reason of the library's that no class above is declared for: one made, kept here so that it pickles.
    name = "Invalid" + "".join(word.capitalize() for word in code.split("_"))
    made: Type[InvalidNumber] = type(name, (InvalidNumber,), {"reason": code, "__module__": __name__,
                                                              "__doc__": f"The library's reason {code}."})
    globals()[name] = made
    return made


_DECLARED = InvalidNumber.__subclasses__()
# Shown in tracebacks and pickled by the names users catch them by (velunor.InvalidChecksum).
for _declared in (InvalidNumber, *_DECLARED):
    _declared.__module__ = "velunor"

# Each reason's class, in the library's order of reasons.
_CLASSES: Dict[str, Type[InvalidNumber]] = {code: _class_of(code) for code in _core.REASON_BITS}
_ORDER = {code: place for place, code in enumerate(_core.REASON_BITS)}


def validate(
    number: str,
    *,
    as_of: Optional[DateLike] = None,
    regions: RegionRule = "strict",
    compact: bool = False,
    lang: Lang = "en",
) -> Check:
    """The Check row of a valid number; for one that is not, raises the InvalidNumber subclass of its first
    reason in the library's order (InvalidChecksum for a wrong check character, ...), whose message is that
    reason's message and which carries the row (`check`) and all the reasons (`reasons`).

    as_of, regions, compact and lang (the message's language) as check takes them; a bad one is a ValueError that
    is no InvalidNumber.
    """
    row = check(number, as_of=as_of, regions=regions, compact=compact, lang=lang)
    if row.valid:
        return row
    first = min(row.reasons, key=_ORDER.__getitem__)
    raise _CLASSES[first](row.messages[row.reasons.index(first)], row)
