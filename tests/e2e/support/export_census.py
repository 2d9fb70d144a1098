#!/usr/bin/python3
"""Counts the segments or records of a file as sent against the elements of its XML exports.

usage: export_census.py SENT EXPORT...

Each segment (EDIFACT, X12) or record (VDA) of the file sent must come out as one element named by its tag, in
the export of its message; the envelope of an interchange of several messages goes with each of them, so its
segments may come out more often. Prints a line for each tag that does not add up, and nothing when all do.
"""

import collections
import sys
import xml.etree.ElementTree as ElementTree

ENVELOPE = {"unb", "ung", "isa", "gs", "ge", "iea"}
# The EDIFACT form has no element for a trailer: UNT, UNE and UNZ count and name what they close, and are written
# anew from it; the arrival compares them. UNA sets the separators.
NOT_EXPORTED = {"una", "unt", "une", "unz"}


def edifact_tags(text):
    terminator, release = "'", "?"
    if text.startswith("UNA"):
        release, terminator = text[6], text[8]
        text = text[9:]
    tags, segment, escaped = [], "", False
    for c in text:
        if escaped:
            segment, escaped = segment + c, False
        elif c == release:
            escaped = True
        elif c == terminator:
            tags.append(segment.strip("\r\n")[:3].lower())
            segment = ""
        else:
            segment += c
    if segment.strip("\r\n"):
        tags.append(segment.strip("\r\n")[:3].lower())
    return tags


def x12_tags(text):
    # ISA16 follows the sixteenth element separator, and the segment terminator follows it.
    separator, at = text[3], 0
    for _ in range(16):
        at = text.index(text[3], at + 1)
    terminator = text[at + 2]
    return [s.strip("\r\n ").split(separator)[0].lower() for s in text.split(terminator) if s.strip("\r\n ")]


def vda_tags(text):
    records = text.replace("\r", "").replace("\n", "")
    return ["vda" + records[i:i + 3] for i in range(0, len(records), 128)]


def sent_tags(path):
    text = open(path, encoding="cp1252", newline="").read().removeprefix("\u00ef\u00bb\u00bf")
    if text.startswith(("UNA", "UNB")):
        return edifact_tags(text)
    if text.startswith("ISA"):
        return x12_tags(text)
    return vda_tags(text)


def exported_tags(paths, known):
    counts = collections.Counter()
    for path in paths:
        for element in ElementTree.parse(path).iter():
            name = element.tag.rsplit("}", 1)[-1]
            if name in known:
                counts[name] += 1
    return counts


def main():
    sent = collections.Counter(sent_tags(sys.argv[1]))
    exported = exported_tags(sys.argv[2:], set(sent))
    for tag in sorted(sent):
        if tag in NOT_EXPORTED:
            continue
        fits = exported[tag] >= sent[tag] if tag in ENVELOPE else exported[tag] == sent[tag]
        if not fits:
            print(f"{tag} sent {sent[tag]} exported {exported[tag]}")


main()
