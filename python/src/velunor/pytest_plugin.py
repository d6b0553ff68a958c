"""The pytest plugin: the `velunor_maker` fixture, a maker seeded from the test's own id.

A test's numbers are the same on every run on the same as-of date, and two tests get different ones. The
as-of date is today in UTC+8 (so that ages are today's), or the ini option `velunor_as_of`, or a test's
`@pytest.mark.velunor(as_of=...)`: a fixed one keeps the numbers from day to day. When a test fails, its
report has a "velunor" section with the seed and, for each make call, the velunor-cli command that makes the
same numbers.
"""

from __future__ import annotations

import hashlib
import shlex
from typing import Any, Generator, List, Literal, Optional, Union, overload

import pytest

from . import (AgeLike, BornLike, CodeSet, DateLike, FaultsLike, MakeKind, Made, NearMiss, SexLike, _age_text,
               _born_text, _day_text, _faults_text, _make_list)

_MASK = (1 << 64) - 1


def seed_of(node_id: str) -> int:
    """The seed of a test: the first 8 bytes of the SHA-256 of its node id, big-endian."""
    return int.from_bytes(hashlib.sha256(node_id.encode("utf-8")).digest()[:8], "big")


class Maker:
    """Makes numbers as velunor.make does, the k-th call (from 0) with seed `seed + k`, on one as-of date (a
    date, "YYYY-MM-DD" or a datetime, as velunor.check takes it; default today in UTC+8 when it is made)."""

    def __init__(self, seed: int, *, as_of: Optional[DateLike] = None) -> None:
        self.seed = seed & _MASK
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
        made = _make_list(count, region, born, age, sex, codes, seed, kind, nationality, invalid, self.as_of, details)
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


_MAKERS = pytest.StashKey[Maker]()


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addini("velunor_as_of", "The as-of date (YYYY-MM-DD) of velunor_maker; default: today in UTC+8")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line("markers", "velunor(as_of): the as-of date (YYYY-MM-DD) of this test's velunor_maker")


@pytest.fixture
def velunor_maker(request: pytest.FixtureRequest) -> Maker:
    """A velunor Maker seeded from the test's node id."""
    marker = request.node.get_closest_marker("velunor")
    as_of = marker.kwargs.get("as_of") if marker else None
    maker = Maker(seed_of(request.node.nodeid), as_of=as_of or request.config.getini("velunor_as_of") or None)
    request.node.stash[_MAKERS] = maker
    return maker


@pytest.hookimpl(hookwrapper=True)  # type: ignore[misc]
def pytest_runtest_makereport(item: pytest.Item, call: pytest.CallInfo[Any]) -> Generator[None, Any, None]:
    outcome = yield
    maker = item.stash.get(_MAKERS, None)
    report = outcome.get_result()
    if maker is not None and report.failed:
        report.sections.append(("velunor", maker.report()))
