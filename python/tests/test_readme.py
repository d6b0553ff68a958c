"""Every Python block of python/README.md and of its Chinese translation python/README.zh-CN.md run as written
against the installed package, printing what it shows; and the two READMEs in step, with the same blocks in the
same order.

The README's convention, which this test holds it to:
- A python block is a script, run as it is written with the environment's Python in a new folder; the block right
  after it (only blank lines between) is fenced as text and holds exactly what it prints on standard output.
- A python block whose first line is `# conftest.py` is that file of the reader's, and one whose first line is
  `# test_NAME.py` a test file: it is run with pytest in a new folder holding the conftest.py blocks before it,
  and every test in it must pass. Neither has a text block after it.
- A block that cannot run here says why in a `<!-- readme: skip: REASON -->` line right before its fence, and is
  skipped with that reason. Blocks of other languages (sh, plain fences of a report) are not run.
"""

import os
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional

import pytest

READMES = [Path(__file__).resolve().parent.parent / name for name in ("README.md", "README.zh-CN.md")]
# The blocks are read as the main README's suite reads them, by the project's shared reader.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
from readme_blocks import SKIP, fenced_blocks  # noqa: E402
TEST_FILE = re.compile(r"^# (test_\w+\.py)\b")


@dataclass
class Example:
    readme: str  # the README's file name
    line: int
    body: str
    kind: str  # "script", "pytest" or "conftest"
    printed: Optional[str]  # a script's output as shown
    conftests: List[str]
    skip: Optional[str]
    file_name: str


def examples(readme: Path) -> List[Example]:
    name = readme.name
    blocks = fenced_blocks(readme.read_text(encoding="utf-8"), name)
    found: List[Example] = []
    conftests: List[str] = []
    for k, block in enumerate(blocks):
        if block.language == "text":
            previous = blocks[k - 1] if k else None
            if previous is None or previous.language != "python" or TEST_FILE.match(previous.body) \
                    or previous.body.startswith("# conftest.py") or any(l.strip() for l in block.before):
                raise AssertionError(f"{name}:{block.line}: a text block right after no Python script")
            continue
        if block.language != "python":
            continue
        marks = [l for l in block.before if l.strip()]
        skip = SKIP.match(marks[-1].strip()) if marks else None
        reason = skip.group(1) if skip else None
        if block.body.startswith("# conftest.py"):
            conftests.append(block.body)
            continue
        test_file = TEST_FILE.match(block.body)
        if test_file:
            found.append(Example(name, block.line, block.body, "pytest", None, list(conftests), reason,
                                 test_file.group(1)))
            continue
        following = blocks[k + 1] if k + 1 < len(blocks) else None
        if following is None or following.language != "text" or any(l.strip() for l in following.before):
            raise AssertionError(f"{name}:{block.line}: a Python script with no text block of its output after it")
        found.append(Example(name, block.line, block.body, "script", following.body, [], reason, "example.py"))
    return found


ALL = [example for readme in READMES for example in examples(readme)]


def test_the_readme_has_scripts_and_test_files() -> None:
    # A convention the README fell out of would leave nothing to run and this file passing.
    for readme in READMES:
        assert {example.kind for example in examples(readme)} == {"script", "pytest"}, readme.name


def test_the_chinese_readme_holds_the_english_ones_blocks_in_the_same_order() -> None:
    english, chinese = ([(b.language, b.body) for b in fenced_blocks(r.read_text(encoding="utf-8"), r.name)]
                        for r in READMES)
    assert english and chinese == english


@pytest.mark.parametrize("example", ALL, ids=[f"{example.readme}:{example.line}" for example in ALL])
def test_block(example: Example, tmp_path: Path) -> None:
    if example.skip is not None:
        pytest.skip(example.skip)
    (tmp_path / example.file_name).write_text(example.body, encoding="utf-8")
    if example.kind == "script":
        done = subprocess.run([sys.executable, example.file_name], cwd=tmp_path, capture_output=True, text=True,
                              timeout=120)
        assert done.returncode == 0, f"{example.readme}:{example.line}: the script failed:\n{done.stderr}"
        assert done.stdout == example.printed, f"{example.readme}:{example.line}: printed other than shown"
        return
    (tmp_path / "conftest.py").write_text("\n".join(example.conftests), encoding="utf-8")
    env = dict(os.environ)
    env.pop("PYTEST_ADDOPTS", None)
    done = subprocess.run([sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q", example.file_name],
                          cwd=tmp_path, capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, f"{example.readme}:{example.line}: its tests failed:\n{done.stdout}{done.stderr}"
