#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher floor, or of
another folder on its own floor. The floors, from the bottom:

    1 core   2 source symbols   3 listing   4 operand output   5 cpu6805
    6 driver   7 lsp web

A folder includes its own headers and those of lower floors. main.cpp may
include anything; a unit test may include the folders of its module and
below (see FLOORS), checked by the build, which gives each library and
test only the include folders it may use.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
FLOORS = {
    "core": 1,
    "source": 2, "symbols": 2,
    "listing": 3,
    "operand": 4, "output": 4,
    "cpu6805": 5,
    "driver": 6,
    "lsp": 7, "web": 7,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"', re.M)


def main():
    problems = []
    for folder, floor in FLOORS.items():
        for path in sorted((ROOT / "src" / folder).glob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for included in INCLUDE.findall(path.read_text()):
                if included not in FLOORS:
                    problems.append("%s: includes from %s/, which is no folder of the floors"
                                    % (path.relative_to(ROOT), included))
                elif included != folder and FLOORS[included] >= floor:
                    problems.append("%s (floor %d) includes %s/ (floor %d)"
                                    % (path.relative_to(ROOT), floor, included, FLOORS[included]))
    for p in problems:
        print(p)
    if problems:
        return 1
    print("check_floors: every include stays on its floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
