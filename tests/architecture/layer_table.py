"""The layer table (layers.txt): each folder and the folders it may use.

A line is "folder: folders..."; "#" starts a comment. A name covers its
subfolders, and the entry that applies to a folder is the most specific
one: the longest name that is the folder or one of its parents.
"""


def read_table(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(":")
            if not sep or not folder.strip():
                raise SystemExit(f"{path}:{number}: expected 'folder: folders...'")
            table[folder.strip().rstrip("/")] = allowed.split()
    return table


def covers(name, folder):
    """True when folder is name or lies under it."""
    return folder == name or folder.startswith(name + "/")


def entry_for(table, folder):
    """The name of the entry that applies to folder, or None."""
    best = None
    for name in table:
        if covers(name, folder) and (best is None or len(name) > len(best)):
            best = name
    return best


def allowed_of(table, folder):
    """The folders folder may use; none without an entry."""
    entry = entry_for(table, folder)
    return [] if entry is None else table[entry]
