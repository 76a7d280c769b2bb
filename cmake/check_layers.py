#!/usr/bin/env python3
"""Fails when a source file includes a header of an area its layer may not use.

The layer table is read from docs/architecture.md (between the layers:begin/end markers).
Usage: check_layers.py [--root DIR]
"""
import argparse
import os
import re
import sys

TABLE_BEGIN = "<!-- layers:begin -->"
TABLE_END = "<!-- layers:end -->"
EXCEPTIONS_BEGIN = "<!-- layers-exceptions:begin -->"
EXCEPTIONS_END = "<!-- layers-exceptions:end -->"
EXCEPTION_RE = re.compile(r"^\s*-\s*`([^`]+)`\s+includes\s+`([^`]+)`")
SOURCE_EXTS = (".h", ".hpp", ".cpp", ".cc", ".inl")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Roots a quoted include is looked up under, after the including file's own folder.
INCLUDE_ROOTS = ("src", ".", "tests")


class TableError(Exception):
    pass


def read_table(doc_path):
    """Returns {area: (folder, [areas it may use])}."""
    try:
        with open(doc_path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise TableError(f"cannot read the layer table: {e}")
    if TABLE_BEGIN not in text or TABLE_END not in text:
        raise TableError(f"{doc_path}: no layer table between {TABLE_BEGIN} and {TABLE_END}")
    body = text.split(TABLE_BEGIN, 1)[1].split(TABLE_END, 1)[0]
    areas = {}
    for number, line in enumerate(body.splitlines(), 1):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4 or not cells[1].startswith("`"):
            continue
        name = cells[1].strip("`")
        folder = cells[2].strip("`").rstrip("/")
        uses = [] if cells[3] == "none" else [u.strip().strip("`") for u in cells[3].split(",")]
        if name in areas:
            raise TableError(f"{doc_path}: area {name} is listed twice")
        areas[name] = (folder, uses)
    for name, (_, uses) in areas.items():
        for use in uses:
            if use not in areas:
                raise TableError(f"{doc_path}: area {name} may use {use}, which is not in the table")
    if not areas:
        raise TableError(f"{doc_path}: the layer table is empty")
    return areas


def read_exceptions(doc_path):
    """Returns the set of (file, include) pairs let through for now."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    if EXCEPTIONS_BEGIN not in text:
        return set()
    body = text.split(EXCEPTIONS_BEGIN, 1)[1].split(EXCEPTIONS_END, 1)[0]
    return {(m.group(1), m.group(2)) for m in map(EXCEPTION_RE.match, body.splitlines()) if m}


def allowed_areas(areas):
    """Each area with every area it reaches through its uses (itself included); refuses cycles."""
    result = {}

    def visit(name, path):
        if name in result:
            return result[name]
        if name in path:
            raise TableError("the layer table has a cycle: " + " -> ".join(path + [name]))
        reach = {name}
        for use in areas[name][1]:
            reach |= visit(use, path + [name])
        result[name] = reach
        return reach

    for name in areas:
        visit(name, [])
    return result


def area_of(rel_path, areas):
    """The area whose folder is the longest prefix of rel_path, or None."""
    best = None
    for name, (folder, _) in areas.items():
        if rel_path == folder or rel_path.startswith(folder + "/"):
            if best is None or len(folder) > len(areas[best][0]):
                best = name
    return best


def resolve(root, including_dir, include):
    for base in (including_dir,) + tuple(os.path.join(root, r) for r in INCLUDE_ROOTS):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root).replace(os.sep, "/")
    return None


def check(root):
    doc = os.path.join(root, "docs", "architecture.md")
    areas = read_table(doc)
    allowed = allowed_areas(areas)
    exceptions = read_exceptions(doc)
    used_exceptions = set()
    violations = []
    scanned = 0
    for name, (folder, _) in sorted(areas.items()):
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for file in sorted(files):
                if not file.endswith(SOURCE_EXTS):
                    continue
                path = os.path.join(dirpath, file)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if area_of(rel, areas) != name:
                    continue  # belongs to a nested area, checked under that one
                scanned += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE_RE.match(line)
                        if not m:
                            continue
                        target = resolve(root, dirpath, m.group(1))
                        if target is None:
                            continue  # found through an include folder of the target's own (samples)
                        target_area = area_of(target, areas)
                        if target_area is None or target_area in allowed[name]:
                            continue
                        if (rel, m.group(1)) in exceptions:
                            used_exceptions.add((rel, m.group(1)))
                            continue
                        violations.append(
                            f"{rel}:{number}: area {name} includes \"{m.group(1)}\" of area {target_area}; "
                            f"{name} may use: {', '.join(sorted(allowed[name] - {name})) or 'nothing'}")
    for file, include in sorted(exceptions - used_exceptions):
        violations.append(f"docs/architecture.md: the exception for {file} including \"{include}\" "
                          f"matches no forbidden include any more: remove it")
    return violations, scanned


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        violations, scanned = check(root)
    except TableError as e:
        print(f"check_layers: {e}", file=sys.stderr)
        return 2
    for v in violations:
        print(v, file=sys.stderr)
    if violations:
        print(f"check_layers: {len(violations)} forbidden include(s) in {scanned} files "
              f"(layer table: docs/architecture.md)", file=sys.stderr)
        return 1
    print(f"check_layers: {scanned} files, no forbidden include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
