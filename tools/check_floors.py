"""Checks that includes in src/ point only down the floors of src/floors.txt, and that Qt stays on top."""

import re
import sys
from pathlib import Path

SRC = Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)')
QT_FOLDERS = {"gui", "programs"}


def read_floors():
    rows = [line.split() for line in (SRC / "floors.txt").read_text().splitlines() if line and line[0] != "#"]
    return {folder: floor for floor, folders in enumerate(rows) for folder in folders}


def fault(folder, bracket, header, floors):
    """What is wrong with `folder` including `header`, or None."""
    target = header.split("/")[0]
    if re.match(r"Q[A-Zt]", target):
        return None if folder in QT_FOLDERS else "only gui/ and programs/ include Qt"
    if target not in floors or ".." in header:
        return None if bracket == "<" else "name our headers by their path below src/"
    if target != folder and floors[target] >= floors[folder]:
        return f"{target}/ is not on a lower floor than {folder}/"
    return None


def faults(floors):
    for path in sorted([*SRC.rglob("*.h"), *SRC.rglob("*.cpp")]):
        name = path.relative_to(SRC)
        folder = name.parts[0]
        if folder not in floors:
            yield f"src/{name}: {folder} is missing from src/floors.txt"
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if match and (text := fault(folder, *match.groups(), floors)):
                yield f"src/{name}:{number}: {text}"


if __name__ == "__main__":
    sys.exit("\n".join(faults(read_floors())) or 0)
