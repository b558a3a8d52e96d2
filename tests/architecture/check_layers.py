#!/usr/bin/env python3
"""Checks the project's includes against the layer table.

Usage: check_layers.py ROOT [TABLE]

Every #include "..." of a project header made by a source under the scanned
folders must name a file of the same folder or of one its folder's entry
allows. The entry that applies is the most specific one: the longest folder
name that is the file's folder or one of its parents. A folder with sources
and no entry fails too. Exit status 1 lists every fault.
"""
import os
import re
import sys

from layer_table import covers, entry_for, read_table

SCANNED = ("platform", "pdf", "textflow", "app", "generator", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def project_folders(root):
    """The first-level folders of the project's own headers' include paths."""
    return {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}


def check(root, table):
    faults = []
    tops = project_folders(root)
    for top in SCANNED:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            sources = sorted(n for n in filenames if n.endswith(SOURCE_SUFFIXES))
            if not sources:
                continue
            folder = os.path.relpath(dirpath, root).replace(os.sep, "/")
            entry = entry_for(table, folder)
            if entry is None:
                faults.append(f"{folder}: has sources but no entry in the layer table")
                continue
            allowed = table[entry]
            for name in sources:
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if "/" not in target or target.split("/", 1)[0] not in tops:
                            continue  # a neighbour by plain name or not the project's
                        target_folder = os.path.dirname(target)
                        if target_folder == folder:
                            continue
                        if any(covers(a, target_folder) for a in allowed):
                            continue
                        faults.append(f"{folder}/{name}:{number}: {folder} may not include {target}")
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    table_path = argv[2] if len(argv) == 3 else os.path.join(root, "tests", "architecture", "layers.txt")
    faults = check(root, read_table(table_path))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
