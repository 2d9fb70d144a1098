"""Checks that no two files in src/ define a class of the same name in the same named namespace.

Two such classes link without a word, and the program then runs one's inline members and destructor on the other.
"""

import re
import sys
from pathlib import Path

SRC = Path(__file__).resolve().parent.parent / "src"
OPEN = re.compile(r"namespace\s*([\w:]*)\s*\{")
CLOSE = re.compile(r"\}\s*//\s*namespace")
DEFINITION = re.compile(r"(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?:\{|:(?!:))")


def definitions(path):
    """The (namespace, name) of each class defined at namespace level outside an anonymous namespace."""
    stack = []
    for line in path.read_text().splitlines():
        if match := OPEN.match(line):
            stack.append(match.group(1))
        elif CLOSE.match(line) and stack:
            stack.pop()
        elif (match := DEFINITION.match(line)) and stack and "" not in stack:
            yield "::".join(stack), match.group(1)


def main():
    seen = {}
    faults = []
    for path in sorted([*SRC.rglob("*.h"), *SRC.rglob("*.cpp")]):
        name = path.relative_to(SRC)
        for key in set(definitions(path)):
            if key in seen and seen[key] != name:
                faults.append(f"src/{name}: {'::'.join(key)} is defined in src/{seen[key]} as well")
            seen.setdefault(key, name)
    for text in faults:
        print(text, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
