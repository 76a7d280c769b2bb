#!/usr/bin/env python3
"""Searches files for known values in clear.
  find.py VALUES FILE...   VALUES: lines "name<TAB>scope<TAB>value"; scope "all" or "logs"
A file is a log when its path holds "/logs/" (decoded logs, stdout, stderr); a .zip is searched member by member.
Prints "secret <name> (<value>) in clear in <file>" per hit, then "secrets: F files scanned, H in clear";
exit 1 on any hit."""
import sys
import zipfile


def members(path):
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                yield f"{path}!{info.filename}", z.read(info)
    else:
        with open(path, "rb") as f:
            yield path, f.read()


def main():
    values = []
    for line in open(sys.argv[1], encoding="utf-8"):
        name, scope, value = line.rstrip("\n").split("\t", 2)
        if len(value) < 6:
            sys.exit(f"value {name} is too short to search for: {value!r}")
        values.append((name, scope, value.encode()))
    files = hits = 0
    for path in sys.argv[2:]:
        is_log = "/logs/" in path
        for shown, data in members(path):
            files += 1
            for name, scope, value in values:
                if (scope == "all" or is_log) and value in data:
                    hits += 1
                    print(f"secret {name} ({value.decode()}) in clear in {shown}")
    print(f"secrets: {files} files scanned, {hits} in clear")
    return 1 if hits else 0


if __name__ == "__main__":
    sys.exit(main())
