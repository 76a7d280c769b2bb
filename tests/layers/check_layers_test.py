#!/usr/bin/env python3
"""Runs cmake/check_layers.py on small trees and checks what it lets through and what it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "check_layers.py")

TABLE = """<!-- layers:begin -->
| layer | area | folder | may use |
|---|---|---|---|
| leaf | `base` | `src/base/` | none |
| low | `low` | `src/low/` | `base` |
| low | `side` | `src/side/` | `base` |
| low | `nested` | `src/low/nested/` | `low` |
| top | `top` | `src/top/` | `low` |
<!-- layers:end -->
"""


def run(files, table=TABLE, extra=""):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "architecture.md"), "w") as f:
            f.write(table + extra)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr


HEADERS = {"src/base/B.h": "", "src/low/L.h": "", "src/side/S.h": "", "src/low/nested/N.h": "", "src/top/T.h": ""}


class CheckLayers(unittest.TestCase):
    def test_allowed_includes_pass(self):
        cases = {
            "own folder and a direct use": {"src/low/L.cpp": '#include "low/L.h"\n#include "base/B.h"\n'},
            "a use of a use": {"src/top/T.cpp": '#include "base/B.h"\n#include "low/L.h"\n'},
            "relative to the including file": {"src/top/T.cpp": '#include "T.h"\n'},
            "system and unknown headers": {"src/base/B.cpp": '#include <vector>\n#include "generated.h"\n'},
            "a nested area using its parent": {"src/low/nested/N.cpp": '#include "low/L.h"\n'},
        }
        for name, files in cases.items():
            with self.subTest(name):
                code, out = run({**HEADERS, **files})
                self.assertEqual(code, 0, out)

    def test_forbidden_includes_fail_naming_file_line_and_area(self):
        cases = {
            "upward": ("src/low/L.cpp", '#include <string>\n#include "top/T.h"\n', "src/low/L.cpp:2", "top"),
            "sideways": ("src/low/L.cpp", '#include "side/S.h"\n', "src/low/L.cpp:1", "side"),
            "leaf using anything": ("src/base/B.cpp", '#include "low/L.h"\n', "src/base/B.cpp:1", "low"),
            "parent using its nested area": ("src/low/L.cpp", '#include "low/nested/N.h"\n', "src/low/L.cpp:1", "nested"),
            "through a relative path": ("src/low/L.cpp", '#include "../top/T.h"\n', "src/low/L.cpp:1", "top"),
        }
        for name, (path, text, where, area) in cases.items():
            with self.subTest(name):
                code, out = run({**HEADERS, path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(where, out)
                self.assertIn(f"of area {area}", out)

    def test_exceptions_let_one_include_through_and_must_stay_live(self):
        exception = ("\n<!-- layers-exceptions:begin -->\n- `src/low/L.cpp` includes `top/T.h` (moving down)\n"
                     "<!-- layers-exceptions:end -->\n")
        code, out = run({**HEADERS, "src/low/L.cpp": '#include "top/T.h"\n'}, extra=exception)
        self.assertEqual(code, 0, out)
        code, out = run({**HEADERS, "src/low/L.cpp": '#include "top/T.h"\n#include "side/S.h"\n'}, extra=exception)
        self.assertEqual(code, 1, out)
        self.assertIn("src/low/L.cpp:2", out)
        code, out = run(HEADERS, extra=exception)
        self.assertEqual(code, 1, out)
        self.assertIn("matches no forbidden include any more", out)

    def test_broken_tables_are_refused(self):
        cases = {
            "no table": ("# nothing here\n", "no layer table"),
            "unknown use": (TABLE.replace("| `low` |\n<!--", "| `nowhere` |\n<!--"), "nowhere"),
            "cycle": (TABLE.replace("| `src/base/` | none |", "| `src/base/` | `top` |"), "cycle"),
        }
        for name, (table, message) in cases.items():
            with self.subTest(name):
                code, out = run(HEADERS, table=table)
                self.assertEqual(code, 2, out)
                self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()
