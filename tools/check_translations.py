"""Checks one translation catalogue against the texts of the sources.

Usage: check_translations.py CATALOGUE MERGED, where MERGED is the catalogue merged with a fresh template; or
check_translations.py --defer CATALOGUE, which puts every text that has no translation on the backlog. Every text
of the sources must have a translation in the catalogue that keeps the text's placeholders. A text that still waits
for one counts only where a translator has put it on the backlog with the comment "# not translated yet"; any other
untranslated or doubtful ("fuzzy") text fails the check, and so does a catalogue that lacks texts or holds vanished
ones.
"""

import re
import sys
from pathlib import Path

BACKLOG = "# not translated yet"
# Placeholders that a translation must keep: those of printf patterns and of fmt and Qt patterns.
PLACEHOLDER = re.compile(r"%(?:\d+\$)?[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp%]|\{[^{}]*\}")


ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}


def unquote(text):
    return re.sub(r"\\(.)", lambda match: ESCAPES.get(match.group(1), match.group(0)), text)


class Entry:
    def __init__(self):
        self.comments = []
        self.flags = set()
        self.msgctxt = ""
        self.msgid = ""
        self.msgstr = ""

    def key(self):
        """A text with a context is another text than the same without one."""
        return (self.msgctxt, self.msgid)


def read(path):
    """The entries of a catalogue, without its header."""
    entries, entry, field = [], Entry(), None
    for line in Path(path).read_text(encoding="utf-8").splitlines() + [""]:
        if not line.strip():
            if field:
                entries.append(entry)
            entry, field = Entry(), None
        elif line.startswith("#,"):
            entry.flags.update(flag.strip() for flag in line[2:].split(","))
        elif line.startswith("#~"):
            continue
        elif line.startswith("#"):
            entry.comments.append(line.rstrip())
        elif line.startswith(("msgctxt ", "msgid ", "msgstr ")):
            field, _, value = line.partition(" ")
            setattr(entry, field, unquote(value[1:-1]))
        elif line.startswith('"') and field:
            setattr(entry, field, getattr(entry, field) + unquote(line[1:-1]))
        else:
            field = None  # plural forms are not used
    return [entry for entry in entries if entry.msgid]


def placeholders(text):
    return sorted(match for match in PLACEHOLDER.findall(text) if match != "%%")


def main(catalogue, merged):
    faults, backlog, translated = [], 0, 0
    entries = read(merged)
    for entry in entries:
        waiting = not entry.msgstr or "fuzzy" in entry.flags
        translated += not waiting
        if waiting and BACKLOG in entry.comments:
            backlog += 1
        elif waiting:
            faults.append(f'no translation: "{entry.msgid}"')
        elif placeholders(entry.msgid) != placeholders(entry.msgstr):
            faults.append(f'placeholders differ: "{entry.msgid}" / "{entry.msgstr}"')
    stored = {entry.key() for entry in read(catalogue)}
    current = {entry.key() for entry in entries}
    if stored != current:
        faults.append(
            f"{len(current - stored)} texts are missing and {len(stored - current)} have vanished from the sources:"
            " run scripts/translations")
    for fault in faults:
        print(f"{catalogue}: {fault}", file=sys.stderr)
    print(f"{catalogue}: {translated} of {len(entries)} texts translated, {backlog} on the backlog")
    return 1 if faults else 0


def defer(catalogue):
    """Marks the untranslated entries of `catalogue` as waiting for a translator, so that the check counts them."""
    path = Path(catalogue)
    blocks = path.read_text(encoding="utf-8").rstrip("\n").split("\n\n")
    marked = []
    for block in blocks:
        lines = block.splitlines()
        untranslated = lines[-1] == 'msgstr ""'
        fuzzy = any(line.startswith("#,") and "fuzzy" in line for line in lines)
        if (untranslated or fuzzy) and BACKLOG not in lines and not block.startswith('msgid ""'):
            block = BACKLOG + "\n" + block
        marked.append(block)
    path.write_text("\n\n".join(marked) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--defer"]:
        sys.exit(defer(sys.argv[2]))
    sys.exit(main(*sys.argv[1:]))
