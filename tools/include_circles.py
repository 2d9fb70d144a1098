"""Lists the include circles of src/: between its second-level folders, and between the files of a folder named.

A second-level folder is src/A/B; the files that stand in src/A itself count as the folder src/A. Folder X includes
folder Y when one of X's files includes one of Y's headers. A circle is a group of folders each of which reaches every
other through such includes. Each circle is printed with the includes that close it, so that one can see where to
cut. With --files FOLDER the same is done for the files of src/FOLDER (a header and its source count as one unit).

Exits 1 when there is a circle, so that a check can use it."""

import argparse
import re
import sys
from collections import defaultdict
from pathlib import Path

SRC = Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def folder_of(name):
    parts = Path(name).parts
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def unit_of(name):
    return str(Path(name).with_suffix(""))


def includes(files, node):
    """node -> {included node -> [(including file, line number)]}"""
    edges = defaultdict(lambda: defaultdict(list))
    for path in files:
        name = str(path.relative_to(SRC))
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if match and (SRC / match.group(1)).is_file() and node(match.group(1)) is not None:
                source, target = node(name), node(match.group(1))
                if source != target:
                    edges[source][target].append((name, number))
    return edges


def circles(edges):
    """The strongly connected groups of more than one node (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in edges.get(node, {}):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return sorted(groups)


def report(edges, groups, verbose):
    for group in groups:
        print("circle: " + " ".join(group))
        if verbose:
            for source in group:
                for target, places in sorted(edges[source].items()):
                    if target in group:
                        where = ", ".join(f"{name}:{number}" for name, number in places)
                        print(f"    {source} -> {target}: {where}")
    print(f"{len(groups)} circles")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", metavar="FOLDER", help="the circles between the files of src/FOLDER")
    parser.add_argument("-v", "--verbose", action="store_true", help="name the includes inside each circle")
    args = parser.parse_args()
    files = sorted([*SRC.rglob("*.h"), *SRC.rglob("*.cpp")])
    if args.files:
        prefix = args.files.rstrip("/") + "/"
        files = [f for f in files if str(f.relative_to(SRC)).startswith(prefix)]
        edges = includes(files, lambda name: unit_of(name) if name.startswith(prefix) else None)
    else:
        edges = includes(files, folder_of)
    groups = circles(edges)
    report(edges, groups, args.verbose)
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
