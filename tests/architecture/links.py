#!/usr/bin/env python3
"""links: checks that the engine's folders link only downward.

    links.py [--nm NM] LAYERS OBJECTS

LAYERS is the layer table (tests/architecture/layers.txt): "folder: the
folders it may use", a name covering its subfolders. OBJECTS has a line per
folder: the folder, then its object files, separated by tabs. A folder fails
when a symbol it needs is defined only in folders it may not use; the folders
fail together when the links between them make a cycle, and a class fails
when its members are defined in more than one folder (a method defined above
its class's folder is a link upward that no call shows yet).
"""
import argparse
import collections
import shutil
import subprocess
import sys

from layer_table import allowed_of, covers, read_table

SHOWN = 6  # symbols named per failing pair of folders


def read_objects(path):
    folders = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = [x for x in line.rstrip("\n").split("\t") if x]
            if fields:
                folders.setdefault(fields[0], []).extend(fields[1:])
    return folders


def symbols(nm, objects):
    """(defined, weak, undefined) global symbol sets of the objects."""
    defined, weak, undefined = set(), set(), set()
    if not objects:
        return defined, weak, undefined
    out = subprocess.run([nm, "-P", "-A", *objects], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        # "object: name type [value size]"
        _, _, rest = line.rpartition(": ")
        parts = rest.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "WVu":  # inline, template and their local statics: a copy in each user
            weak.add(name)
        elif kind.isupper() or kind == "i":
            defined.add(name)
    return defined, weak, undefined - defined - weak


def demangle(names):
    tool = shutil.which("c++filt")
    if not tool or not names:
        return names
    out = subprocess.run([tool], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def class_of(name):
    """The class a demangled member belongs to, or None: the scope before the
    member's name, when its last part is a class's (T... or E...) name."""
    for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for "):
        if name.startswith(prefix):
            scope = name[len(prefix):]
            break
    else:
        at = name.find("::operator")
        if at >= 0 and "(" not in name[:at]:
            name = name[:at] + "::operator"  # its <, > and () are not brackets
        depth = 0
        for i, c in enumerate(name):
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
            elif c == "(" and depth == 0:
                name = name[:i]
                break
        scope, sep, _ = name.rpartition("::")
        if not sep:
            return None
    # The last part of the scope, outside template arguments.
    depth, start = 0, 0
    for i, c in enumerate(scope):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == ":" and depth == 0 and scope.startswith("::", i):
            start = i + 2
    last = scope[start:]
    if len(last) > 1 and last[0] in "TE" and last[1].isupper() and last.isidentifier():
        return scope
    return None


def cycles(edges):
    """The strongly connected groups of more than one folder (Tarjan)."""
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("layers")
    parser.add_argument("objects")
    args = parser.parse_args()
    layers = read_table(args.layers)
    folders = read_objects(args.objects)

    strong_in = collections.defaultdict(set)
    class_in = collections.defaultdict(lambda: collections.defaultdict(list))
    weak_in = collections.defaultdict(set)
    needs = {}
    for folder, objects in folders.items():
        defined, weak, undefined = symbols(args.nm, objects)
        for s in defined:
            strong_in[s].add(folder)
        names = sorted(defined)
        for member in demangle(names):
            cls = class_of(member)
            if cls:
                class_in[cls][folder].append(member)
        for s in weak:
            weak_in[s].add(folder)
        needs[folder] = undefined

    edges = collections.defaultdict(set)
    upward = collections.defaultdict(list)  # (folder, above) -> symbols
    for folder in sorted(needs):
        allowed = allowed_of(layers, folder)
        for s in sorted(needs[folder]):
            owners = strong_in.get(s) or weak_in.get(s)
            if not owners:
                continue  # a system library's
            ok = [o for o in owners if any(covers(a, o) for a in allowed)]
            if ok:
                edges[folder].add(sorted(ok)[0])
                continue
            for o in owners:
                edges[folder].add(o)
                upward[(folder, o)].append(s)

    failed = False
    for (folder, above), names in sorted(upward.items()):
        failed = True
        shown = demangle(names[:SHOWN])
        more = f" and {len(names) - SHOWN} more" if len(names) > SHOWN else ""
        print(f"{folder} needs what only {above} defines, a folder it may not use "
              f"(symbols: {len(names)}):\n    " + "\n    ".join(shown) + more)
    for cls, where in sorted(class_in.items()):
        if len(where) > 1:
            failed = True
            # The folder with the most members is taken for the class's own.
            home = max(sorted(where), key=lambda f: len(where[f]))
            print(f"members of {cls} are defined in more than one folder: " +
                  ", ".join(f"{f} ({len(where[f])})" for f in sorted(where)))
            for f in sorted(where):
                if f != home:
                    names = sorted(where[f])
                    more = f" and {len(names) - SHOWN} more" if len(names) > SHOWN else ""
                    print(f"  in {f}:\n    " + "\n    ".join(names[:SHOWN]) + more)
    for group in cycles(edges):
        failed = True
        print("a cycle of links: " + " <-> ".join(group))
    if failed:
        return 1
    print(f"{len(folders)} folders link only downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
