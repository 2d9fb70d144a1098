"""Checks that every rules header of src/gui/ (`*_rules.h`) compiles on its own without Qt: what a screen decides is
kept apart from its widgets, so that it can be tested without them. Each header is compiled alone, with src/ as the
only include path, so that an include of a widget, or of anything that brings one in, fails."""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COMPILER = os.environ.get("CXX", "g++")


def compile_alone(header):
    included = header.relative_to(ROOT / "src").as_posix()
    result = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", "-I", str(ROOT / "src"), "-x", "c++", "-"],
                            input=f'#include "{included}"\n', capture_output=True, text=True)
    first = next((line for line in result.stderr.splitlines() if "error" in line), result.stderr.strip())
    return header, result.returncode, first


if __name__ == "__main__":
    headers = sorted((ROOT / "src" / "gui").rglob("*_rules.h"))
    with ThreadPoolExecutor(max_workers=int(os.environ.get("JOBS", os.cpu_count() or 1))) as pool:
        failed = [(header, error) for header, code, error in pool.map(compile_alone, headers) if code != 0]
    for header, error in failed:
        print(f"{header.relative_to(ROOT)} does not compile without Qt: {error}")
    sys.exit(1 if failed else 0)
