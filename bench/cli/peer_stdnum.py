#!/usr/bin/env python3
"""Debian's python3-stdnum side of the velunor-cli benchmark: checks the first numbers of a file."""
# python3 peer_stdnum.py FILE LIMIT   prints "python3-stdnum check: VALID valid of CHECKED"
import itertools
import sys

from stdnum.cn import ric


def main(file, limit):
    valid = checked = 0
    with open(file, encoding='latin-1') as lines:
        for line in itertools.islice(lines, int(limit)):
            checked += 1
            valid += ric.is_valid(line.rstrip('\n'))
    print(f'python3-stdnum check: {valid} valid of {checked}')


if __name__ == '__main__':
    main(*sys.argv[1:])
