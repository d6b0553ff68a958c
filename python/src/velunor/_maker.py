"""The maker velunor's pytest fixture gives a test: make's numbers from one seed, call after call, on one as-of date.

It lives outside the plugin so that `velunor.Maker` types a fixture without importing pytest.
"""

from __future__ import annotations

import shlex
from typing import List, Literal, Optional, Union, overload

from ._api import (AgeLike, BornLike, CodeSet, DateLike, FaultsLike, Lang, MakeKind, Made, NearMiss, SexLike, _age_text,
                   _born_text, _day_text, _faults_text, _make_list)

_MASK = (1 << 64) - 1


class Maker:
    """Makes numbers as velunor.make does, the k-th call (from 0) with seed `seed + k`, on one as-of date (a
    date, "YYYY-MM-DD" or a datetime, as velunor.check takes it; default today in UTC+8 when it is made), its
    failures in one language (`lang`, as make takes it)."""

    def __init__(self, seed: int, *, as_of: Optional[DateLike] = None, lang: Lang = "en") -> None:
        self.seed = seed & _MASK
        self.lang: Lang = lang
        # Pinned, so that the commands in the report make the same numbers on another day.
        self.as_of = _day_text(as_of)
        self.commands: List[str] = []

    @overload
    def make(
        self,
        count: int = ...,
        *,
        region: Optional[str] = ...,
        born: Optional[BornLike] = ...,
        age: Optional[AgeLike] = ...,
        sex: Optional[SexLike] = ...,
        codes: CodeSet = ...,
        kind: MakeKind = ...,
        nationality: Optional[str] = ...,
        invalid: Optional[FaultsLike] = ...,
        details: Literal[False] = ...,
    ) -> List[str]: ...
    @overload
    def make(
        self,
        count: int = ...,
        *,
        region: Optional[str] = ...,
        born: Optional[BornLike] = ...,
        age: Optional[AgeLike] = ...,
        sex: Optional[SexLike] = ...,
        codes: CodeSet = ...,
        kind: MakeKind = ...,
        nationality: Optional[str] = ...,
        invalid: None = ...,
        details: Literal[True],
    ) -> List[Made]: ...
    @overload
    def make(
        self,
        count: int = ...,
        *,
        region: Optional[str] = ...,
        born: Optional[BornLike] = ...,
        age: Optional[AgeLike] = ...,
        sex: Optional[SexLike] = ...,
        codes: CodeSet = ...,
        kind: MakeKind = ...,
        nationality: Optional[str] = ...,
        invalid: FaultsLike,
        details: Literal[True],
    ) -> List[NearMiss]: ...
    def make(
        self,
        count: int = 1,
        *,
        region: Optional[str] = None,
        born: Optional[BornLike] = None,
        age: Optional[AgeLike] = None,
        sex: Optional[SexLike] = None,
        codes: CodeSet = "current",
        kind: MakeKind = "resident",
        nationality: Optional[str] = None,
        invalid: Optional[FaultsLike] = None,
        details: bool = False,
    ) -> Union[List[str], List[Made], List[NearMiss]]:
        """`count` distinct numbers (or near misses, with `invalid`), as velunor.make with this call's seed and
        the maker's as-of date."""
        seed = (self.seed + len(self.commands)) & _MASK
        made = _make_list(count, region, born, age, sex, codes, seed, kind, nationality, invalid, self.as_of, details,
                          self.lang)
        # The words written after make has read them, so that a bad one is make's error.
        words = [("--seed", str(seed)), ("--count", str(count)), ("--as-of", self.as_of)]
        for option, value in (("--kind", None if kind == "resident" else kind), ("--region", region),
                              ("--nationality", nationality), ("--born", _born_text(born)), ("--age", _age_text(age)),
                              ("--sex", sex), ("--codes", None if codes == "current" else codes),
                              ("--invalid", _faults_text(invalid))):
            if value is not None:
                words.append((option, value))
        self.commands.append("velunor-cli make " + " ".join(f"{o} {shlex.quote(v)}" for o, v in words))
        return made

    def one(
        self,
        *,
        region: Optional[str] = None,
        born: Optional[BornLike] = None,
        age: Optional[AgeLike] = None,
        sex: Optional[SexLike] = None,
        codes: CodeSet = "current",
        kind: MakeKind = "resident",
        nationality: Optional[str] = None,
        invalid: Optional[FaultsLike] = None,
    ) -> str:
        """One number, as make(1, ...)[0]."""
        return self.make(1, region=region, born=born, age=age, sex=sex, codes=codes, kind=kind,
                         nationality=nationality, invalid=invalid)[0]

    def report(self) -> str:
        lines = [f"seed {self.seed} (from the test's id), as of {self.as_of}"]
        lines += self.commands or ["no numbers made"]
        return "\n".join(lines)
