#!/usr/bin/env python3
"""The C++ layers: every #include "..." of the program's sources runs one way, and so does the build.

Each unit is one folder (UNITS); a file belongs to the unit of the deepest folder that holds it. A
unit may include itself and the units MAY_INCLUDE lists for it, nothing else. The table itself must
run one way (no unit reaches, directly or through others, back to itself) and name folders only.

Every include names its file from the repository root ("src/lib/command.h", "mail/smtp_client.h"),
so a name says where the file is. The top folders (src/, mail/, patch/, ...) include each other one
way only: no chain of includes leads from a top folder back into itself through another.

The build must agree with the table. A target belongs to the unit of the folder whose listing
declares it (add_library, add_executable); wherever a listing adds sources to it (target_sources in
any CMakeLists.txt or .cmake file of the tree), it compiles only files of its own unit and links
only the project's libraries of units it may include. A file that a target of another unit
compiles is also judged as that unit: its includes must be ones that unit may make. Tests,
benchmarks and third-party code are not judged themselves, but a listing of theirs that adds to a
unit's target is. Usage: check_native_layers.py [source-root]; prints each fault and exits 1 when
there is one.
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
    "mail": DESKTOP_BASE,
    "zip_share": DESKTOP_BASE,
    "native_reader": DESKTOP_BASE,
    "native_print": DESKTOP_BASE,
    "integrity": ["conversion", "update_protocol"] + DESKTOP_BASE,
    "components": ["integrity", "conversion", "update_protocol"] + DESKTOP_BASE,
    "updates": ["components", "integrity", "update_protocol"] + DESKTOP_BASE,
    "tools": ["integrity", "update_protocol", "platform"],
    # The start-up links every subsystem; what it includes of them still runs one way between the
    # top folders (it includes nothing of mail/, which stands on src/).
    "start-up": [u for u in UNITS if u not in ("start-up", "tools", "patch", "patch_engine")],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Folders that hold no listing or source of the project: version control, packages, third-party
# code. A folder holding a CMakeCache.txt is a build folder and is left out as well.
SKIPPED_FOLDERS = {".git", "node_modules", "third_party"}


def unit_of(path):
    """The unit of a path relative to the root: the one whose folder holds it, deepest first."""
    best = None
    for unit, folder in UNITS.items():
        if path.startswith(folder) and (best is None or len(folder) > len(UNITS[best])):
            best = unit
    return best


def top_folder(path):
    return path.split("/", 1)[0] + "/"


def resolve(root, including, name):
    """The included file's path relative to the root, and whether the include names it from the
    root. A name found from the root is that file; one found only beside the includer is that file,
    named the wrong way; a name found nowhere is a generated header, taken as named from the root."""
    from_root = os.path.normpath(name)
    if os.path.isfile(os.path.join(root, from_root)):
        return from_root, True
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside, False
    return from_root, True


def table_faults():
    faults = [f"table: unit {u} is not one folder: {f!r}" for u, f in UNITS.items()
              if not (isinstance(f, str) and f.endswith("/") and f != "/")]
    for unit, allowed in MAY_INCLUDE.items():
        faults += [f"table: {unit} may include unknown unit {a}" for a in allowed if a not in UNITS]
    faults += [f"table: unit {u} has no entry in MAY_INCLUDE" for u in UNITS if u not in MAY_INCLUDE]
    faults += ["table: the layers run in a circle: " + " -> ".join(c)
               for c in circles({u: MAY_INCLUDE.get(u, []) for u in UNITS})]
    return faults


def circles(graph):
    """Each circle a depth-first walk of `graph` (node: the nodes it reaches) meets, as the path from
    the node where it starts back to that node."""
    found, state = [], {}

    def walk(node, path):
        if state.get(node) == "open":
            found.append(path[path.index(node):] + [node])
            return
        if state.get(node) == "done":
            return
        state[node] = "open"
        for lower in graph.get(node, []):
            walk(lower, path + [node])
        state[node] = "done"

    for node in graph:
        walk(node, [])
    return found


def walk_tree(root):
    """Every file of the tree below the root as a path relative to it, build and package folders
    left out."""
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS
                            and not os.path.isfile(os.path.join(directory, f, "CMakeCache.txt")))
        for file_name in sorted(files):
            yield os.path.relpath(os.path.join(directory, file_name), root)


def unit_sources(root):
    """Every source file below the units' folders, as (path, unit)."""
    for unit, folder in sorted(UNITS.items(), key=lambda item: item[1]):
        if not os.path.isdir(os.path.join(root, folder)):
            continue
        for path in walk_tree(os.path.join(root, folder)):
            path = os.path.normpath(os.path.join(folder, path))
            if path.endswith(SOURCE_SUFFIXES) and unit_of(path) == unit:
                yield path, unit


def include_faults(root, built_by, targets):
    """Includes that run against the table, judged by the file's own unit and by the unit of every
    target of another unit that compiles it; includes not named from the root; and the circles
    between the top folders."""
    faults = []
    scanned = 0
    top_edges = {}  # (from top folder, to top folder) -> the first include that makes the step
    for path, here in unit_sources(root):
        scanned += 1
        judges = [(here, None)] + [(targets[t], t) for t in sorted(built_by.get(path, ())) if targets[t] != here]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included, named_from_root = resolve(root, path, m.group(1))
                if not named_from_root:
                    faults.append(f"{path}:{number}: \"{m.group(1)}\" is not named from the root (\"{included}\")")
                there = unit_of(included)
                if there is None:
                    continue
                if top_folder(path) != top_folder(included):
                    top_edges.setdefault((top_folder(path), top_folder(included)), f"{path}:{number}")
                for unit, target in judges:
                    if there == unit or there in MAY_INCLUDE[unit]:
                        continue
                    who = unit if target is None else f"{target} of the unit {unit}"
                    faults.append(f"{path}:{number}: {who} includes {there} (\"{m.group(1)}\")")
    graph = {}
    for start, end in top_edges:
        graph.setdefault(start, []).append(end)
    for circle in circles({top: sorted(ends) for top, ends in sorted(graph.items())}):
        steps = [f"{a} -> {b} ({top_edges[(a, b)]})" for a, b in zip(circle, circle[1:])]
        faults.append("the top folders include each other in a circle: " + ", ".join(steps))
    return faults, scanned


CMAKE_COMMAND = re.compile(r"\b(add_library|add_executable|target_sources|target_link_libraries)\s*\(", re.IGNORECASE)
CMAKE_KEYWORDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "EXCLUDE_FROM_ALL", "WIN32",
                  "PUBLIC", "PRIVATE", "LINK_PUBLIC", "LINK_PRIVATE"}
BUILT_SUFFIXES = (".c", ".cc", ".cpp", ".S")
ROOT_PREFIXES = ("${CMAKE_SOURCE_DIR}/", "${PROJECT_SOURCE_DIR}/")
HERE_PREFIXES = ("${CMAKE_CURRENT_SOURCE_DIR}/", "${CMAKE_CURRENT_LIST_DIR}/")


def cmake_listings(root):
    """Every CMake listing of the tree (CMakeLists.txt and .cmake files)."""
    return [p for p in walk_tree(root) if os.path.basename(p) == "CMakeLists.txt" or p.endswith(".cmake")]


def cmake_commands(root, path):
    """The target commands of one listing, as (command, arguments), comments left out."""
    with open(os.path.join(root, path), encoding="utf-8") as listing:
        text = "".join(line.split("#", 1)[0] + "\n" for line in listing)
    for m in CMAKE_COMMAND.finditer(text):
        depth, end = 1, m.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        yield m.group(1).lower(), [a.strip('"') for a in text[m.end():end - 1].split()]


def source_path(folder, source):
    """A source argument of a listing in `folder` as a path relative to the root, or None when it
    is named through a variable the check cannot follow."""
    for prefix in ROOT_PREFIXES:
        if source.startswith(prefix):
            source = source[len(prefix):]
            break
    else:
        for prefix in HERE_PREFIXES:
            if source.startswith(prefix):
                source = source[len(prefix):]
                break
        source = os.path.join(folder, source)
    return None if "${" in source else os.path.normpath(source)


def build_faults(root):
    """Where the build disagrees with the table: a target that compiles another unit's file, or
    links a library of a unit its own unit may not include. Also answers which targets compile each
    file and each target's unit. Targets and files named through a variable are left out; so are
    libraries that are not the project's."""
    listings = {path: list(cmake_commands(root, path)) for path in cmake_listings(root)}
    # A target's unit is where it is declared, whichever listing adds to it later.
    targets = {}
    for path, commands in listings.items():
        for command, args in commands:
            if command in ("add_library", "add_executable") and args and "${" not in args[0]:
                unit = unit_of(path)
                if unit is not None:
                    targets[args[0]] = unit
    faults, links, built_by = [], [], {}
    for path, commands in listings.items():
        folder = os.path.dirname(path)
        for command, args in commands:
            if not args or args[0] not in targets:
                continue
            name, rest = args[0], [a for a in args[1:] if a not in CMAKE_KEYWORDS]
            if command == "target_link_libraries":
                links += [(path, name, library) for library in rest]
                continue
            unit = targets[name]
            for source in rest:
                source = source_path(folder, source)
                if source is None or not source.endswith(BUILT_SUFFIXES):
                    continue
                built_by.setdefault(source, set()).add(name)
                there = unit_of(source)
                if there != unit:
                    owner = f"the unit {there}" if there else "no unit"
                    faults.append(f"{path}: {name} of the unit {unit} builds {source} of {owner}")
    for path, name, library in links:
        here, there = targets[name], targets.get(library)
        if there is None or there == here or there in MAY_INCLUDE[here]:
            continue
        faults.append(f"{path}: {name} of the unit {here} links {library} of the unit {there}")
    return faults, targets, built_by


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = table_faults()
    found, targets, built_by = build_faults(root)
    faults += found
    if not targets:
        faults.append(f"no build target found below {root}")
    found, scanned = include_faults(root, built_by, targets)
    faults += found
    if scanned == 0:
        faults.append(f"no source file found below {root}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{scanned} files and {len(targets)} targets: every include and every link runs one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
