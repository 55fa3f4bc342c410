#!/usr/bin/env python3
"""Holds the source tree to its floors.

The floors are listed once, bottom to top, in src/CMakeLists.txt (BRELIX_FLOORS). A file
under src/<floor>/ may include only headers of its own floor or of floors below it, and a
library defined under src/<floor>/ may link only libraries of those floors. Prints each
upward dependency and exits 1 when there is one.
"""
import argparse
import pathlib
import re
import sys

FLOORS = re.compile(r"set\(BRELIX_FLOORS\s+([^)]*)\)")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.MULTILINE)
ADD_LIBRARY = re.compile(r"add_library\(\s*(\w+)")
LINK = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.DOTALL)
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".in"}


def floors_of(src):
    match = FLOORS.search((src / "CMakeLists.txt").read_text(encoding="utf-8"))
    if not match:
        sys.exit("check-layers: no BRELIX_FLOORS list in " + str(src / "CMakeLists.txt"))
    return {name: rank for rank, name in enumerate(match.group(1).split())}


def floor_of(path, src):
    return path.relative_to(src).parts[0]


def upward_includes(src, floors):
    found, count = [], 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file() or floor_of(path, src) not in floors:
            continue
        own = floor_of(path, src)
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target not in floors:
                continue
            count += 1
            if floors[target] > floors[own]:
                found.append(f"{path.relative_to(src.parent)} includes {target}/ ({own} is below {target})")
    return found, count


def upward_links(src, floors):
    cmake_files = [p for p in sorted(src.rglob("CMakeLists.txt")) if p.parent != src and floor_of(p, src) in floors]
    library_floor = {}
    for path in cmake_files:
        for name in ADD_LIBRARY.findall(path.read_text(encoding="utf-8")):
            library_floor[name] = floor_of(path, src)
    found, count = [], 0
    for path in cmake_files:
        for target, linked in LINK.findall(path.read_text(encoding="utf-8")):
            own = library_floor.get(target, floor_of(path, src))
            for library in linked.split():
                if library not in library_floor:
                    continue
                count += 1
                if floors[library_floor[library]] > floors[own]:
                    found.append(f"{target} ({own}) links {library} ({library_floor[library]})")
    return found, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent, type=pathlib.Path)
    src = parser.parse_args().root / "src"
    floors = floors_of(src)
    includes, include_count = upward_includes(src, floors)
    links, link_count = upward_links(src, floors)
    for line in includes + links:
        print("check-layers: upward: " + line)
    if includes or links:
        print(f"check-layers: {len(includes) + len(links)} upward dependencies")
        return 1
    print(f"check-layers: {include_count} includes and {link_count} links across {len(floors)} floors, none upward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
