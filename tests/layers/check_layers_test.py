#!/usr/bin/env python3
"""The floor check on small trees: it passes a tree whose dependencies all run downward or
sideways and refuses each kind of upward one, naming it."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

BASE = {
    "src/CMakeLists.txt": "set(BRELIX_FLOORS low high)\n",
    "src/low/CMakeLists.txt": "add_library(lib_low STATIC a.cpp)\ntarget_link_libraries(lib_low PUBLIC ext)\n",
    "src/low/a.h": "#pragma once\n",
    "src/low/a.cpp": '#include "low/a.h"\n#include <vector>\n',
    "src/high/CMakeLists.txt": "add_library(lib_high STATIC b.cpp)\ntarget_link_libraries(lib_high PUBLIC lib_low)\n",
    "src/high/b.h": "#pragma once\n",
    "src/high/b.cpp": '#include "high/b.h"\n#include "low/a.h"\n',
}

# (case, files changed from BASE, exit status, text the output must hold)
CASES = [
    ("downward and sideways only", {}, 0, "none upward"),
    ("an upward include", {"src/low/a.cpp": '#include "high/b.h"\n'}, 1, "src/low/a.cpp includes high/"),
    ("an upward include in a header", {"src/low/a.h": '#pragma once\n#include "high/b.h"\n'}, 1,
     "src/low/a.h includes high/"),
    ("an upward link", {"src/low/CMakeLists.txt": "add_library(lib_low STATIC a.cpp)\n"
                        "target_link_libraries(lib_low PRIVATE lib_high)\n"}, 1, "lib_low (low) links lib_high (high)"),
    ("no floor list", {"src/CMakeLists.txt": "add_subdirectory(low)\n"}, 1, "no BRELIX_FLOORS list"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failures = 0
    for name, changes, status, expected in CASES:
        code, output = run({**BASE, **changes})
        if code != status or expected not in output:
            failures += 1
            print(f"FAIL {name}: exit {code} (expected {status}), output:\n{output}")
        else:
            print(f"ok   {name}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
