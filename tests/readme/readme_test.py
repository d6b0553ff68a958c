#!/usr/bin/python3
"""Every shell example of the main README run as written with the built velunor-cli, its output compared with the one shown.

The README's convention, which this test holds it to:
- A ```sh or ```console block whose lines begin with `$ ` is an example: each `$ ` line is a command for bash, and
  the lines after it, up to the next command, are exactly what it writes (standard output and standard error
  together, as a terminal shows them); a last line `[N]` is its exit status, which is 0 when none is shown.
- A command ending in `# skip: REASON` (a comment to bash) is not run: it needs the window, a network, root or
  minutes. The test prints the reason.
- A shell block of no `$ ` line is a recipe (commands for a clone: installing, building); the line right before
  its fence must be `<!-- readme: skip: REASON -->`, and the test prints the reason. Blocks of other languages
  (bat, powershell: Windows) are not run here.
- Every velunor-cli check and make names `--as-of`, and every make a `--seed`, so that what it prints holds
  whatever the date (regions lists the whole history without `--as-of`, and only what was in use then with it).
The commands of a block run one after another in a new empty folder of the block's own (so that one may write a
file the next reads), with the built velunor-cli first on PATH.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

# The blocks are read by the project's shared reader, as the wheel's README suite reads them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from readme_blocks import SKIP, Block, fenced_blocks  # noqa: E402

SHELL_LANGUAGES = {"sh", "console"}
SKIP_COMMAND = re.compile(r"\s#\s*skip:\s*(.+)$")
STATUS = re.compile(r"^\[(\d+)\]$")


@dataclass
class Command:
    line: int
    text: str
    output: list[str] = field(default_factory=list)
    status: int = 0
    skip: str | None = None


def commands_of(block: Block) -> list[Command]:
    """The block's commands with their shown output; a fault of the convention ends the test naming its line."""
    commands: list[Command] = []
    for offset, text in enumerate(block.body.splitlines()):
        line = block.line + 1 + offset
        if text.startswith("$ "):
            command = Command(line, text[2:])
            skip = SKIP_COMMAND.search(command.text)
            if skip:
                command.skip = skip.group(1)
            commands.append(command)
        elif not commands:
            raise SystemExit(f"README.md:{line}: output before the block's first command")
        else:
            commands[-1].output.append(text)
    for command in commands:
        if command.output and STATUS.match(command.output[-1]):
            command.status = int(STATUS.match(command.output.pop()).group(1))
        if command.skip is None and re.search(r"\bvelunor-cli\s+(check|make)\b", command.text):
            if "--as-of" not in command.text:
                raise SystemExit(f"README.md:{command.line}: velunor-cli with no --as-of: its output moves with the date")
            if re.search(r"\bvelunor-cli\s+make\b", command.text) and "--seed" not in command.text:
                raise SystemExit(f"README.md:{command.line}: velunor-cli make with no --seed")
    return commands


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--cli", required=True, help="the built velunor-cli")
    parser.add_argument("--work", required=True, help="a folder for the commands' temporary folders")
    args = parser.parse_args()

    with open(args.readme, encoding="utf-8") as f:
        text = f.read()
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(args.cli)) + os.pathsep + os.environ.get("PATH", ""))
    failures = ran = 0
    os.makedirs(args.work, exist_ok=True)
    for block in fenced_blocks(text):
        if block.language not in SHELL_LANGUAGES:
            continue
        if not any(line.startswith("$ ") for line in block.body.splitlines()):
            skip = SKIP.match(block.before[-1].strip()) if block.before else None
            if not skip:
                print(f"README.md:{block.line}: a shell block of no `$ ` command and no `<!-- readme: skip: REASON -->` "
                      "line before it")
                failures += 1
            else:
                print(f"README.md:{block.line}: skipped: {skip.group(1)}")
            continue
        folder = tempfile.mkdtemp(dir=args.work)
        try:
            for command in commands_of(block):
                if command.skip is not None:
                    print(f"README.md:{command.line}: skipped ({command.skip}): {command.text}")
                    continue
                done = subprocess.run(["bash", "-c", command.text], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                ran += 1
                printed = done.stdout.decode("utf-8", "backslashreplace").split("\n")
                if printed and printed[-1] == "":
                    printed.pop()
                if printed != command.output or done.returncode != command.status:
                    failures += 1
                    print(f"README.md:{command.line}: {command.text}")
                    print(f"  shown (status {command.status}):")
                    print("".join(f"    {text}\n" for text in command.output), end="")
                    print(f"  printed (status {done.returncode}):")
                    print("".join(f"    {text}\n" for text in printed), end="")
        finally:
            shutil.rmtree(folder)
    print(f"readme_test: {ran} commands run, {failures} faults")
    if ran == 0:
        print("readme_test: no example was run")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
