#!/usr/bin/python3
"""The catalogs in step with the sources: every message the sources say (update.py's template, made afresh) is
in each LANG.po and translated there, and no LANG.po keeps a message the sources no longer say."""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import update  # noqa: E402


def main() -> int:
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        pot = Path(folder) / "velunor.pot"
        update.template(pot)
        for po in sorted(update.here.glob("*.po")):
            compared = subprocess.run(["msgcmp", str(po), str(pot)], capture_output=True, text=True)
            if compared.returncode != 0:
                failures.append(f"{po.name} lacks messages the sources say (run idnumber/po/update.py and "
                                f"translate them):\n{compared.stderr}")
            kept = subprocess.run(["msgattrib", "--only-obsolete", str(po)], capture_output=True, text=True,
                                  check=True).stdout
            if kept.strip():
                failures.append(f"{po.name} keeps messages the sources no longer say:\n{kept}")
            fuzzy = subprocess.run(["msgattrib", "--only-fuzzy", "--no-obsolete", str(po)], capture_output=True,
                                   text=True, check=True).stdout
            if fuzzy.strip():
                failures.append(f"{po.name} has fuzzy translations:\n{fuzzy}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
