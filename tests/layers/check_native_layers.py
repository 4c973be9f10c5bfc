#!/usr/bin/env python3
"""The C++ layers: every #include "..." of the program's sources runs one way.

Each unit is one folder (UNITS); a source file belongs to the unit of the deepest folder that holds
it. A unit may include itself and the units MAY_INCLUDE lists for it, nothing else. The table itself
must run one way (no unit reaches, directly or through others, back to itself) and name folders
only. Tests, benchmarks and third-party code are not checked. Usage: check_native_layers.py
[source-root]; prints each stray include and exits 1 when there is one.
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


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = table_faults()
    found, scanned = include_faults(root)
    faults += found
    if scanned == 0:
        faults.append(f"no source file found below {root}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{scanned} files: every include runs one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
