"""Checks, decodes, makes and masks identity numbers in the 18-character layout of GB 11643-1999.

The answers are velunor-cli's: the same library, the same rows, the same numbers for the same seed.
"""

# Only the public names below live here (the helpers they are written with stay in the private modules), so
# that dir(velunor) and a reader's completion show the package and nothing else.
from ._api import (FAULTS, AgeLike, BornLike, Check, CodeSet, DateLike, Division, Fault, FaultsLike, Kind, Lang, Made,
                   MakeKind, NearMiss, Reason, RegionRule, Sex, SexLike, check, check_many, compact, format, is_valid,
                   make, make_iter, reason_codes, regions)
from ._invalid import (ChinaNationality, EarlyBirth, FutureBirth, InvalidCharacter, InvalidChecksum, InvalidDate,
                       InvalidLength, InvalidNationality, InvalidNumber, InvalidRegion, UnissuedRegion, Unverifiable,
                       validate)
from ._maker import Maker
from ._mask import KeepLike, KeepWord, KeyFile, Masker, mask_classes, read_key_file

__all__ = [
    # Functions
    "check",
    "check_many",
    "compact",
    "format",
    "is_valid",
    "make",
    "make_iter",
    "mask_classes",
    "read_key_file",
    "reason_codes",
    "regions",
    "validate",
    # Rows and the library's values
    "Check",
    "Division",
    "FAULTS",
    "Made",
    "Maker",
    "Masker",
    "NearMiss",
    "Reason",
    # What validate raises
    "InvalidNumber",
    "InvalidLength",
    "InvalidCharacter",
    "InvalidDate",
    "FutureBirth",
    "InvalidRegion",
    "InvalidChecksum",
    "EarlyBirth",
    "UnissuedRegion",
    "InvalidNationality",
    "ChinaNationality",
    "Unverifiable",
    # The words the functions take, for type hints
    "AgeLike",
    "BornLike",
    "CodeSet",
    "DateLike",
    "Fault",
    "FaultsLike",
    "KeepLike",
    "KeepWord",
    "KeyFile",
    "Kind",
    "Lang",
    "MakeKind",
    "RegionRule",
    "Sex",
    "SexLike",
]

__version__ = "0.1.0"
