#!/usr/bin/python3
"""Remakes the messages' template (velunor.pot) from the sources' say, say_in and translate calls and merges it
into each catalog (LANG.po), whose new entries are then to be translated. Run it from anywhere."""
import re
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
root = here.parent.parent
# Every file whose calls say messages: the library, velunor-cli's own messages, the C interface, the wheel's core.
SOURCES = ["idnumber/*.cpp", "cli/*.cpp", "capi/*.cpp", "python/src/core.cpp"]
KEYWORDS = ["say:2", "say_in:2c,3", "translate:2,2t", "translate:2c,3,3t"]


def template(out: Path) -> None:
    files = sorted(str(p.relative_to(root)) for pattern in SOURCES for p in root.glob(pattern)
                   if not p.name.endswith("_test.cpp"))
    subprocess.run(["xgettext", "--language=C++", "--from-code=UTF-8", "--no-location", "--sort-output",
                    "--package-name=velunor", "--msgid-bugs-address=", "--omit-header", "--keyword=",
                    *(f"--keyword={k}" for k in KEYWORDS), f"--output={out}", *files],
                   cwd=root, check=True, stderr=subprocess.DEVNULL)
    # xgettext knows no brace format in C++: every entry with a {slot} is marked, so that msgfmt --check refuses
    # a translation whose slots are not its template's.
    entries = out.read_text(encoding="utf-8").split("\n\n")
    marked = []
    for entry in entries:
        if re.search(r'^msgid .*\{[a-z_]+\}', entry, re.M | re.S) and "python-brace-format" not in entry:
            entry = "#, python-brace-format\n" + entry
        marked.append(entry)
    header = ('msgid ""\nmsgstr ""\n"Project-Id-Version: velunor\\n"\n"MIME-Version: 1.0\\n"\n'
              '"Content-Type: text/plain; charset=UTF-8\\n"\n"Content-Transfer-Encoding: 8bit\\n"\n')
    out.write_text("# The messages of velunor's library and programs, as the sources say them (made by update.py).\n"
                   + header + "\n" + "\n\n".join(marked), encoding="utf-8")


def main() -> int:
    pot = here / "velunor.pot"
    template(pot)
    for po in sorted(here.glob("*.po")):
        subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-fuzzy-matching", "--no-location",
                        "--sort-output", str(po), str(pot)], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
