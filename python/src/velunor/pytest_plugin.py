"""The pytest plugin: the `velunor_maker` fixture, a maker seeded from the test's own id, and `velunor_faker`.

A test's numbers are the same on every run on the same as-of date, and two tests get different ones. The
as-of date is today in UTC+8 (so that ages are today's), or the ini option `velunor_as_of`, or a test's
`@pytest.mark.velunor(as_of=...)`: a fixed one keeps the numbers from day to day. `velunor_faker` is a
Faker("zh_CN") with velunor's provider, seeded from the same id and drawing on the same as-of date (skipped
where Faker is not installed). When a test fails, its report has a "velunor" section with the seed and, for
each make call, the velunor-cli command that makes the same numbers.
"""

from __future__ import annotations

import hashlib
from typing import Any, Generator, Optional, Tuple

import pytest

from ._api import _day_text
from ._maker import Maker

__all__ = ["Maker", "seed_of", "velunor_faker", "velunor_maker"]


def seed_of(node_id: str) -> int:
    """The seed of a test: the first 8 bytes of the SHA-256 of its node id, big-endian."""
    return int.from_bytes(hashlib.sha256(node_id.encode("utf-8")).digest()[:8], "big")


_MAKERS = pytest.StashKey[Maker]()
# A test's velunor_faker: its seed and as-of date.
_FAKERS = pytest.StashKey[Tuple[int, str]]()
_LOCALE = "zh_CN"


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addini("velunor_as_of",
                  "The as-of date (YYYY-MM-DD) of velunor_maker and velunor_faker; default: today in UTC+8")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "velunor(as_of): the as-of date (YYYY-MM-DD) of this test's velunor_maker and velunor_faker")


def _as_of(request: pytest.FixtureRequest) -> Optional[str]:
    marker = request.node.get_closest_marker("velunor")
    as_of = marker.kwargs.get("as_of") if marker else None
    return as_of or request.config.getini("velunor_as_of") or None


@pytest.fixture
def velunor_maker(request: pytest.FixtureRequest) -> Maker:
    """A velunor Maker seeded from the test's node id."""
    maker = Maker(seed_of(request.node.nodeid), as_of=_as_of(request))
    request.node.stash[_MAKERS] = maker
    return maker


@pytest.fixture
def velunor_faker(request: pytest.FixtureRequest) -> Any:
    """A Faker("zh_CN") with velunor's provider (velunor.faker.install), seeded (seed_instance) from the test's
    node id and drawing on the test's as-of date, as velunor_maker does; the test is skipped where Faker is
    not installed."""
    try:
        import faker  # type: ignore[import]

        from . import faker as provider
    except ImportError as error:
        pytest.skip(f"velunor_faker needs Faker, which cannot be imported here ({error}): pip install Faker")
    seed, as_of = seed_of(request.node.nodeid), _day_text(_as_of(request))
    fake = provider.install(faker.Faker(_LOCALE), as_of=as_of)
    fake.seed_instance(seed)
    request.node.stash[_FAKERS] = (seed, as_of)
    return fake


def _report(item: pytest.Item) -> str:
    # The seed and as-of date first, then what each fixture the test used did with them.
    maker = item.stash.get(_MAKERS, None)
    drawn = item.stash.get(_FAKERS, None)
    lines = []
    if maker is not None:
        lines.append(maker.report())
    elif drawn is not None:
        lines.append(f"seed {drawn[0]} (from the test's id), as of {drawn[1]}")
    if drawn is not None:
        lines.append(f"velunor_faker: velunor.faker.install(faker.Faker({_LOCALE!r}), as_of={drawn[1]!r}), "
                     f"seed_instance({drawn[0]})")
    return "\n".join(lines)


@pytest.hookimpl(hookwrapper=True)  # type: ignore[misc]
def pytest_runtest_makereport(item: pytest.Item, call: pytest.CallInfo[Any]) -> Generator[None, Any, None]:
    outcome = yield
    report = outcome.get_result()
    text = _report(item) if report.failed else ""
    if text:
        report.sections.append(("velunor", text))
