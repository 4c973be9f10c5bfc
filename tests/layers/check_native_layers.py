#!/usr/bin/env python3
"""The C++ layers: every #include "..." of the program's sources runs one way, and so does the build.

Each unit is one folder (UNITS); a source file belongs to the unit of the deepest folder that holds
it. A unit may include itself and the units MAY_INCLUDE lists for it, nothing else. The table itself
must run one way (no unit reaches, directly or through others, back to itself) and name folders
only. The build must agree with it: a target belongs to the unit of the folder whose
CMakeLists.txt declares it, compiles only files of that unit and links only the project's libraries
of units it may include. Tests, benchmarks and third-party code are not checked. Usage:
check_native_layers.py [source-root]; prints each fault and exits 1 when there is one.
"""
import os
import re
import sys

# The folder (relative to the source root) of each unit, as ARCHITECTURE.md draws the layers.
UNITS = {
    "identity": "shell/",
    "platform": "src/platform/",
    "core": "src/lib/",
    "window shell": "src/window_shell/",
    "update_protocol": "src/update_protocol/",
    "patch_engine": "src/patch_engine/",
    "patch": "patch/",
    "sharing_settings": "src/sharing_settings/",
    "default_pdf": "src/default_pdf/",
    "conversion": "src/conversion/",
    "mail": "mail/",
    "zip_share": "src/zip_share/",
    "native_reader": "src/native_reader/",
    "native_print": "src/native_print/",
    "integrity": "src/integrity/",
    "components": "src/components/",
    "updates": "src/updates/",
    "tools": "tools/",
    "start-up": "src/app/",
}

DESKTOP_BASE = ["core", "platform", "identity"]
MAY_INCLUDE = {
    "identity": [],
    "platform": ["identity"],
    "core": ["platform", "identity"],
    "window shell": DESKTOP_BASE,
    # The patcher's side: it links nothing of the desktop program above the platform.
    "update_protocol": ["platform"],
    "patch_engine": ["update_protocol", "platform"],
    "patch": ["patch_engine", "update_protocol", "platform"],
    "sharing_settings": DESKTOP_BASE,
    "default_pdf": DESKTOP_BASE,
    "conversion": DESKTOP_BASE,
    "mail": ["sharing_settings"] + DESKTOP_BASE,
    "zip_share": ["mail", "sharing_settings"] + DESKTOP_BASE,
    "native_reader": DESKTOP_BASE,
    "native_print": DESKTOP_BASE,
    "integrity": ["conversion", "update_protocol"] + DESKTOP_BASE,
    "components": ["integrity", "conversion", "update_protocol"] + DESKTOP_BASE,
    "updates": ["components", "integrity", "update_protocol"] + DESKTOP_BASE,
    "tools": ["integrity", "update_protocol", "platform"],
    "start-up": [u for u in UNITS if u not in ("start-up", "tools", "patch", "patch_engine")],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of(path):
    """The unit of a path relative to the root: the one whose folder holds it, deepest first."""
    best = None
    for unit, folder in UNITS.items():
        if path.startswith(folder) and (best is None or len(folder) > len(UNITS[best])):
            best = unit
    return best


def resolve(root, including, name):
    """The included file's path relative to the root: beside the includer, below src/ or below the
    root, in that order; a generated header that exists in none is taken as below src/."""
    for candidate in (os.path.join(os.path.dirname(including), name), os.path.join("src", name), name):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return os.path.normpath(os.path.join("src", name))


def table_faults():
    faults = [f"table: unit {u} is not one folder: {f!r}" for u, f in UNITS.items()
              if not (isinstance(f, str) and f.endswith("/") and f != "/")]
    for unit, allowed in MAY_INCLUDE.items():
        faults += [f"table: {unit} may include unknown unit {a}" for a in allowed if a not in UNITS]
    faults += [f"table: unit {u} has no entry in MAY_INCLUDE" for u in UNITS if u not in MAY_INCLUDE]
    # One way: a depth-first walk finds no unit on its own path.
    state = {}

    def walk(unit, path):
        if state.get(unit) == "open":
            faults.append("table: the layers run in a circle: " + " -> ".join(path + [unit]))
            return
        if state.get(unit) == "done":
            return
        state[unit] = "open"
        for lower in MAY_INCLUDE.get(unit, []):
            walk(lower, path + [unit])
        state[unit] = "done"

    for unit in UNITS:
        walk(unit, [])
    return faults


def unit_files(root, suffixes):
    """Every file below the units' folders whose name ends in one of `suffixes`, as (path, unit)."""
    for unit, folder in sorted(UNITS.items(), key=lambda item: item[1]):
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for file_name in sorted(files):
                if file_name.endswith(suffixes):
                    path = os.path.relpath(os.path.join(directory, file_name), root)
                    if unit_of(path) == unit:
                        yield path, unit


def include_faults(root):
    faults = []
    scanned = 0
    for path, here in unit_files(root, SOURCE_SUFFIXES):
        scanned += 1
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                there = unit_of(resolve(root, path, m.group(1)))
                if there is None or there == here or there in MAY_INCLUDE[here]:
                    continue
                faults.append(f"{path}:{number}: {here} includes {there} (\"{m.group(1)}\")")
    return faults, scanned


CMAKE_COMMAND = re.compile(r"\b(add_library|add_executable|target_sources|target_link_libraries)\s*\(", re.IGNORECASE)
CMAKE_KEYWORDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "EXCLUDE_FROM_ALL", "WIN32",
                  "PUBLIC", "PRIVATE", "LINK_PUBLIC", "LINK_PRIVATE"}
BUILT_SUFFIXES = (".c", ".cc", ".cpp", ".S")


def cmake_commands(root, path):
    """The target commands of one CMakeLists.txt, as (command, arguments), comments left out."""
    with open(os.path.join(root, path), encoding="utf-8") as listing:
        text = "".join(line.split("#", 1)[0] + "\n" for line in listing)
    for m in CMAKE_COMMAND.finditer(text):
        depth, end = 1, m.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        yield m.group(1).lower(), [a.strip('"') for a in text[m.end():end - 1].split()]


def build_faults(root):
    """Where the build disagrees with the table: a target that compiles another unit's file, or
    links a library of a unit its own unit may not include. Targets and files named through a
    variable are left out; so are libraries that are not the project's."""
    faults = []
    targets = {}
    links = []
    for path, unit in unit_files(root, ("CMakeLists.txt",)):
        folder = os.path.dirname(path)
        for command, args in cmake_commands(root, path):
            if not args or "${" in args[0]:
                continue
            name, rest = args[0], [a for a in args[1:] if a not in CMAKE_KEYWORDS]
            if command == "target_link_libraries":
                links += [(path, name, library) for library in rest]
                continue
            if command != "target_sources":
                targets[name] = unit
            for source in rest:
                if source.startswith("${CMAKE_SOURCE_DIR}/"):
                    source = source[len("${CMAKE_SOURCE_DIR}/"):]
                else:
                    source = os.path.join(folder, source.replace("${CMAKE_CURRENT_SOURCE_DIR}/", ""))
                source = os.path.normpath(source)
                if "${" in source or not source.endswith(BUILT_SUFFIXES):
                    continue
                there = unit_of(source)
                if there != unit:
                    faults.append(f"{path}: {name} of the unit {unit} builds {source} of the unit {there}")
    for path, name, library in links:
        here, there = targets.get(name), targets.get(library)
        if here is None or there is None or there == here or there in MAY_INCLUDE[here]:
            continue
        faults.append(f"{path}: {name} of the unit {here} links {library} of the unit {there}")
    return faults, len(targets)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = table_faults()
    found, scanned = include_faults(root)
    faults += found
    if scanned == 0:
        faults.append(f"no source file found below {root}")
    found, target_count = build_faults(root)
    faults += found
    if target_count == 0:
        faults.append(f"no build target found below {root}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{scanned} files and {target_count} targets: every include and every link runs one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
