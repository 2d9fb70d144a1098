"""Prints the figures that say how readable the tree is: the largest class below src/gui/ (its methods, members and
lines), the longest function of src/, and how many recursive mutexes src/ holds. Needs Universal Ctags.

A class's lines are its body in the header and every member function defined outside it, wherever that stands.

With --classes, it lists instead every class of src/gui/ that declares more than 40 methods or defines more than 30
outside its body, and fails if there is one. A method declared twice (with and without its default arguments) counts
once; the overrides that Qt's item models ask for (rowCount, data, ...) are not counted, as a model has no say in them."""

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


# What QAbstractItemModel and its kin ask a model to override.
ITEM_MODEL_OVERRIDES = {
    "rowCount", "columnCount", "data", "setData", "headerData", "setHeaderData", "flags", "index", "parent",
    "sibling", "hasChildren", "canFetchMore", "fetchMore", "sort", "roleNames", "mimeTypes", "mimeData",
    "dropMimeData", "canDropMimeData", "supportedDropActions", "supportedDragActions", "insertRows", "removeRows",
    "moveRows", "insertColumns", "removeColumns", "buddy", "span", "itemData", "setItemData", "clearItemData",
    "match", "multiData",
}
MOST_DECLARED, MOST_DEFINED = 40, 30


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


def method_figures(all_tags):
    """For each class of src/gui/: how many methods it declares and how many of them are defined outside its body."""
    classes = {f"{t['scope']}::{t['name']}" if "scope" in t else t["name"]: t
               for t in all_tags if t["kind"] in ("class", "struct") and t["path"].startswith("src/gui/")}
    declared, defined = defaultdict(set), defaultdict(set)
    for tag in all_tags:
        owner = tag.get("scope")
        if owner not in classes or tag["kind"] not in ("function", "prototype"):
            continue
        if tag["name"] in ITEM_MODEL_OVERRIDES:
            continue
        method = tag["name"] + without_defaults(tag.get("signature", ""))
        declared[owner].add(method)
        if tag["kind"] == "function" and (not tag["path"].endswith(".h") or tag["line"] > classes[owner].get("end", 0)):
            defined[owner].add(method)
    return {name: (len(declared[name]), len(defined[name])) for name in classes}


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


def report_classes(all_tags):
    figures = method_figures(all_tags)
    over = sorted((name for name, (declared, defined) in figures.items()
                   if declared > MOST_DECLARED or defined > MOST_DEFINED), key=lambda n: -figures[n][0])
    for name in over:
        declared, defined = figures[name]
        print(f"{name}: {declared} methods declared, {defined} defined outside its body")
    print(f"{len(over)} of {len(figures)} classes in src/gui/ declare more than {MOST_DECLARED} methods "
          f"or define more than {MOST_DEFINED} outside their body")
    return 1 if over else 0


if __name__ == "__main__":
    everything = tags("src")
    if "--classes" in sys.argv[1:]:
        sys.exit(report_classes(everything))
    name, methods, members, lines = largest_class(everything)
    print(f"largest class in src/gui/: {name}: {methods} methods, {members} members, {lines} lines")
    name, path, lines = longest_function(everything)
    print(f"longest function: {name} ({path}): {lines} lines")
    print(f"recursive mutexes in src/: {recursive_mutexes()}")
    sys.exit(0)
