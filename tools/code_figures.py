"""Prints the figures that say how readable the tree is: the largest class below src/gui/ (its methods, members and
lines), the longest function of src/, and how many recursive mutexes src/ holds. Needs Universal Ctags.

A class's lines are its body in the header and every member function defined outside it, wherever that stands."""

import json
import re
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ("*.h", "*.cpp")


def tags(folder):
    files = sorted(str(p.relative_to(ROOT)) for pattern in SOURCES for p in (ROOT / folder).rglob(pattern))
    out = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+neSZ", "--kinds-c++=+p", "--language-force=C++", "-o", "-", *files],
        cwd=ROOT, capture_output=True, text=True, check=True).stdout
    return [tag for tag in map(json.loads, out.splitlines()) if tag.get("_type") == "tag"]


def without_defaults(signature):
    """The signature without default arguments, so that a declaration and its definition count as one method."""
    kept, depth, skipping = [], 0, False
    for char in signature:
        if char in "([{<":
            depth += 1
        elif char in ")]}>":
            depth -= 1
            if depth == 0:
                skipping = False
        elif char == "," and depth == 1:
            skipping = False
        elif char == "=" and depth == 1:
            skipping = True
        if not skipping:
            kept.append(char)
    return re.sub(r"\s+(?=[,)])", "", "".join(kept))


def length(tag):
    return tag.get("end", tag["line"]) - tag["line"] + 1


def largest_class(all_tags):
    classes = {f"{t['scope']}::{t['name']}" if "scope" in t else t["name"]: t
               for t in all_tags if t["kind"] in ("class", "struct") and t["path"].startswith("src/gui/")}
    methods, members, lines = defaultdict(set), defaultdict(int), defaultdict(int)
    for name, tag in classes.items():
        lines[name] += length(tag)
    for tag in all_tags:
        owner = tag.get("scope")
        if owner not in classes:
            continue
        if tag["kind"] in ("function", "prototype"):
            methods[owner].add(tag["name"] + without_defaults(tag.get("signature", "")))
            if not tag["path"].endswith(".h") or tag["line"] > classes[owner].get("end", 0):
                lines[owner] += length(tag)
        elif tag["kind"] == "member":
            members[owner] += 1
    name = max(classes, key=lambda n: lines[n])
    return name, len(methods[name]), members[name], lines[name]


def longest_function(all_tags):
    functions = [t for t in all_tags if t["kind"] == "function"]
    tag = max(functions, key=length)
    name = f"{tag['scope']}::{tag['name']}" if "scope" in tag else tag["name"]
    return name, tag["path"], length(tag)


def recursive_mutexes():
    """The recursive mutexes that src/ declares: fields, variables, and classes that are one."""
    declared = re.compile(r"\bstd::recursive_(timed_)?mutex\s+\w+\s*[;{]|public\s+std::recursive_(timed_)?mutex\b")
    return sum(len(declared.findall(file.read_text()))
               for pattern in SOURCES for file in (ROOT / "src").rglob(pattern))


if __name__ == "__main__":
    everything = tags("src")
    name, methods, members, lines = largest_class(everything)
    print(f"largest class in src/gui/: {name}: {methods} methods, {members} members, {lines} lines")
    name, path, lines = longest_function(everything)
    print(f"longest function: {name} ({path}): {lines} lines")
    print(f"recursive mutexes in src/: {recursive_mutexes()}")
    sys.exit(0)
