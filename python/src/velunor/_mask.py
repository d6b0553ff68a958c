"""Masking: Masker (keyed, reversible pseudonyms that stay valid numbers), read_key_file and mask_classes.

A Masker pickles as its key file's path and options, never the key's bytes: a worker that unpickles one reads the
key file itself, so that the key travels only where the file already is.
"""

from __future__ import annotations

import hashlib
import hmac
import importlib
import os
import stat
import warnings
from typing import Any, Dict, Iterable, List, Literal, Optional, Protocol, Sequence, Tuple, TypeVar, Union, overload

from . import _core
from ._api import DateLike, _day_text

# What a pseudonym keeps beside its kind: at most one of region, prefecture, province; at most one of date,
# month, year, decade; and sex; or none.
KeepWord = Literal["region", "prefecture", "province", "date", "month", "year", "decade", "sex", "none"]
# A keep as velunor-cli's --keep reads it ("province,year,sex"), or a sequence of its words.
KeepLike = Union[str, Sequence[KeepWord]]
KeyFile = Union[str, "os.PathLike[str]"]

# The most a key file can hold is 66 bytes; a larger file named by mistake is read no further than one byte more
# than a word, which the library refuses as no key.
_MOST_READ = 4097


# A Masker's options as it keeps and pickles them: tweak, keep, edition, allow_small_domain, as_of.
_Options = Tuple[str, Optional[str], Optional[str], bool, str]
# The last maskers made from key files in this process, by path and options, with their key's digest. A
# masker's tables take some 10-15 MB, so only _MOST_KEPT are kept, the oldest going first.
_MOST_KEPT = 2
_made_from_files: Dict[Tuple[str, _Options], Tuple[bytes, _core.Masker]] = {}


class _SeriesLike(Protocol):
    """A pandas Series, as far as the types go: pandas ships no types of its own, and is imported only when one
    is passed."""

    @property
    def dtype(self) -> Any: ...

    def __len__(self) -> int: ...


_Series = TypeVar("_Series", bound=_SeriesLike)


def _keep_text(keep: Optional[KeepLike]) -> Optional[str]:
    if keep is None or isinstance(keep, str):
        return keep
    parts = list(keep)
    for part in parts:
        if not isinstance(part, str):
            raise TypeError(f"keep: every part must be a str, not {type(part).__name__}")
    return ",".join(parts)


def _read(path: KeyFile, stacklevel: int) -> bytearray:
    """The key file's bytes (at most _MOST_READ), with a warning when others than its owner may read it, shown
    at the caller `stacklevel` frames up."""
    with open(path, "rb") as file:
        if os.name == "posix":
            mode = os.fstat(file.fileno()).st_mode
            if mode & (stat.S_IRWXG | stat.S_IRWXO):
                warnings.warn(f"{os.fspath(path)}: a key file that others than its owner may read "
                              f"(mode {stat.S_IMODE(mode):04o}; chmod 600 it)", stacklevel=stacklevel)
        content = bytearray(_MOST_READ)
        size = file.readinto(content)
        del content[size:]
        return content


def read_key_file(path: KeyFile) -> str:
    """A key file's content (64 hexadecimal digits and a line break), checked: a ValueError that names the file
    and never shows its content when it holds no key. A file that others may read draws a UserWarning."""
    content = _read(path, 3)
    try:
        try:
            _core.check_key(content)
        except ValueError as error:
            raise ValueError(f"{os.fspath(path)}: {error}") from None
        return content.decode("ascii")
    finally:
        content[:] = bytes(len(content))


class Masker:
    """One key, tweak, keep and edition, made once: mask and unmask of one number, of a list, of a pandas Series.

    The key comes from `key_file` (a path; read when the Masker is made, and again by a worker that unpickles it)
    or from `key` (a key file's content: a Masker made so does not pickle). `tweak` (a table's or a column's name)
    gives the same number another pseudonym; `keep` is what pseudonyms keep ("province,year,sex"; default each
    kind's own); `edition` the division history's edition (default the newest); `allow_small_domain` allows
    classes of fewer than 1,000,000 numbers; `as_of` decides only whether an input is a valid number or a near
    miss (default today in UTC+8, when the Masker is made); `threads` is mask_many's (0: up to 8).
    """

    def __init__(
        self,
        key_file: Optional[KeyFile] = None,
        *,
        key: Union[str, bytes, None] = None,
        tweak: str = "",
        keep: Optional[KeepLike] = None,
        edition: Union[str, int, None] = None,
        allow_small_domain: bool = False,
        as_of: Optional[DateLike] = None,
        threads: int = 0,
    ) -> None:
        if (key_file is None) == (key is None):
            raise TypeError("Masker takes one of key_file (a key file's path) and key (a key file's content)")
        if not isinstance(tweak, str):
            raise TypeError(f"tweak must be a str, not {type(tweak).__name__}")
        if not isinstance(threads, int) or isinstance(threads, bool) or threads < 0:
            raise ValueError("threads must be a whole number, 0 for as many as the machine has (up to 8)")
        self._key_file = None if key_file is None else os.path.abspath(os.fspath(key_file))
        self._options: _Options = (
            tweak, _keep_text(keep), None if edition is None else str(edition), bool(allow_small_domain),
            _day_text(as_of))
        self._threads = threads
        if key is None:
            assert self._key_file is not None
            self._core = self._from_file(self._key_file)
        else:
            if not isinstance(key, (str, bytes)):
                raise TypeError(f"key must be a str or bytes, not {type(key).__name__}")
            self._core = self._made(key)

    def _from_file(self, path: str) -> _core.Masker:
        """The masker of the key file's key and the options: one made before in this process for the same file,
        options and key (a worker sent many pickles of one Masker reads the file for each, but makes its
        tables, some 40 ms, once), else a new one."""
        content = _read(path, 4)  # shown at the line that made the Masker
        try:
            try:
                _core.check_key(content)
            except ValueError as error:
                raise ValueError(f"{path}: {error}") from None
            digest = hashlib.sha256(content).digest()
            made = _made_from_files.get((path, self._options))
            if made is not None and hmac.compare_digest(made[0], digest):
                return made[1]
            core = self._made(content)
        finally:
            content[:] = bytes(len(content))
        if len(_made_from_files) >= _MOST_KEPT:
            del _made_from_files[next(iter(_made_from_files))]
        _made_from_files[(path, self._options)] = (digest, core)
        return core

    def _made(self, key: Union[str, bytes, bytearray]) -> _core.Masker:
        tweak, keep, edition, small, as_of = self._options
        return _core.Masker(key, tweak, keep, edition, small, as_of)

    @property
    def keeps(self) -> dict[str, str]:
        """What the pseudonyms of each kind keep ("province,year,sex"), by kind."""
        return self._core.keeps()

    @property
    def edition(self) -> str:
        return self._core.edition

    def mask(self, number: str) -> str:
        """The pseudonym of a number: another valid number of its class (the kind and the kept parts equal); a
        near miss's digits masked with its fault kept; a text with no digit as it is. Of the input's length."""
        return self._core.one(number, False)

    def unmask(self, number: str) -> str:
        """The original of a pseudonym: unmask(mask(x)) == x."""
        return self._core.one(number, True)

    @overload
    def mask_many(self, numbers: _Series) -> _Series: ...

    @overload
    def mask_many(self, numbers: Iterable[str]) -> List[str]: ...

    def mask_many(self, numbers: Union[_Series, Iterable[str]]) -> Union[_Series, List[str]]:
        """Each number's pseudonym: a list for an iterable of str, masked without the interpreter's lock on up to
        `threads` threads; a Series (same index, name and dtype, missing values kept) for a pandas Series."""
        done: Union[_Series, List[str]] = self._many(numbers, False)
        return done

    @overload
    def unmask_many(self, numbers: _Series) -> _Series: ...

    @overload
    def unmask_many(self, numbers: Iterable[str]) -> List[str]: ...

    def unmask_many(self, numbers: Union[_Series, Iterable[str]]) -> Union[_Series, List[str]]:
        """Each pseudonym's original, as mask_many takes and gives them."""
        done: Union[_Series, List[str]] = self._many(numbers, True)
        return done

    def _many(self, numbers: Any, back: bool) -> Any:
        kind = type(numbers)
        if kind.__name__ == "Series" and kind.__module__.split(".")[0] == "pandas":
            return self._series(numbers, back)
        return self._core.many(numbers, back, self._threads)

    def _series(self, series: Any, back: bool) -> Any:
        # Only here: the package needs no pandas of its own (nor its types, which pandas does not ship).
        pandas: Any = importlib.import_module("pandas")

        values = series.tolist()
        at = [i for i, value in enumerate(values) if isinstance(value, str)]
        for value in values:
            if not isinstance(value, str) and not pandas.isna(value):
                raise TypeError(f"each value of the Series must be a str or missing, not {type(value).__name__}")
        done = self._core.many([values[i] for i in at], back, self._threads)
        for i, text in zip(at, done):
            values[i] = text
        return pandas.Series(values, index=series.index, name=series.name, dtype=series.dtype)

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        if self._key_file is None:
            raise TypeError("a Masker made from a key's content does not pickle, so that the key never travels: "
                            "make it from key_file, which a worker reads")
        return (_unpickled, (self._key_file, *self._options, self._threads))

    def __repr__(self) -> str:
        tweak, keep, edition, small, as_of = self._options
        source = f"key_file={self._key_file!r}" if self._key_file else "key=..."
        return (f"velunor.Masker({source}, tweak={tweak!r}, keep={keep!r}, edition={edition!r}, "
                f"allow_small_domain={small!r}, as_of={as_of!r})")


def _unpickled(key_file: str, tweak: str, keep: Optional[str], edition: Optional[str], small: bool, as_of: str,
               threads: int) -> Masker:
    # On the worker: the key file read there, the options as they were pickled (the as-of date too).
    return Masker(key_file, tweak=tweak, keep=keep, edition=edition, allow_small_domain=small, as_of=as_of,
                  threads=threads)


def mask_classes(keep: Optional[KeepLike] = None, *, edition: Union[str, int, None] = None,
                 as_of: Optional[DateLike] = None) -> List[Tuple[str, str, int, int, str]]:
    """Each kind's classes under `keep` (default each kind's own): (kind, keep, smallest, largest, the smallest
    class in words), the sizes in numbers. A class under 1,000,000 numbers protects little but the sequence."""
    return _core.mask_classes(_keep_text(keep), None if edition is None else str(edition), _day_text(as_of))
