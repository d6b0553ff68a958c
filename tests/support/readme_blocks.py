"""The fenced blocks of a README, as the suites that run its examples read them."""

import re
from dataclasses import dataclass
from typing import List

FENCE = re.compile(r"^```(\S*)\s*$")
# A block that cannot run here says why in this line right before its fence.
SKIP = re.compile(r"^<!--\s*readme:\s*skip:\s*(.+?)\s*-->$")


@dataclass
class Block:
    language: str  # the opening fence's word: python, sh, text, ... ("" for none)
    line: int  # the opening fence's, from 1
    body: str  # its lines, each ended by a line break
    before: List[str]  # the lines between the block before it (or the file's start) and its fence


def fenced_blocks(text: str, name: str = "README.md") -> List[Block]:
    """Every ``` block of the text in order; a block that never ends is a ValueError naming its line."""
    lines = text.split("\n")
    blocks: List[Block] = []
    i = after = 0
    while i < len(lines):
        opened = FENCE.match(lines[i])
        if not opened:
            i += 1
            continue
        start = i
        i += 1
        body: List[str] = []
        while i < len(lines) and lines[i].rstrip() != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise ValueError(f"{name}:{start + 1}: the block never ends")
        blocks.append(Block(opened.group(1), start + 1, "\n".join(body) + "\n", lines[after:start]))
        i += 1
        after = i
    return blocks
