#!/usr/bin/env python3
"""The layer check on small source trees: a tree whose includes and build run one way passes, and
each way of reaching up a layer (an include, a linked library, a file built into another layer's
target by a listing anywhere in the tree, a circle between the top folders) is reported with its
place, and so is an include not named from the repository root."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_native_layers.py")

# The core on the platform, the window shell on both, the start-up on all three.
TREE = {
    "shell/app_config.h": "#pragma once\n",
    "src/platform/known_folders.h": "#pragma once\n",
    "src/platform/known_folders.cpp": '#include "src/platform/known_folders.h"\n#include "shell/app_config.h"\n',
    "src/platform/CMakeLists.txt": "add_library(zarvo_platform STATIC\n  known_folders.cpp # the user's folders\n)\n",
    "src/lib/command.h": '#pragma once\n#include "src/platform/known_folders.h"\n',
    "src/lib/command.cpp": '#include "src/lib/command.h"\n',
    "src/lib/CMakeLists.txt": "add_library(zarvo_core STATIC command.cpp)\n"
                              "target_link_libraries(zarvo_core PUBLIC zarvo_platform $<$<BOOL:ON>:m>)\n",
    "src/window_shell/shell.h": "#pragma once\n",
    "src/window_shell/shell.cpp": '#include "src/lib/command.h"\n',
    "src/window_shell/CMakeLists.txt": "add_library(zarvo_shell STATIC shell.cpp)\n"
                                       "target_link_libraries(zarvo_shell PUBLIC zarvo_core zarvo_platform)\n",
    "src/app/run.cpp": '#include "src/lib/command.h"\n#include "src/window_shell/shell.h"\n',
    "src/app/CMakeLists.txt": "add_library(zarvo_app STATIC run.cpp)\ntarget_link_libraries(zarvo_app PUBLIC zarvo_shell)\n",
    # mail/ stands on the core; the build folder and the packages are never read.
    "mail/smtp.h": '#pragma once\n#include "src/lib/command.h"\n',
    "mail/smtp.cpp": '#include "mail/smtp.h"\n',
    "mail/CMakeLists.txt": "add_library(zarvo_mail STATIC smtp.cpp)\ntarget_link_libraries(zarvo_mail PUBLIC zarvo_core)\n",
    "build/CMakeCache.txt": "",
    "build/src/lib/CMakeLists.txt": "target_sources(zarvo_core PRIVATE ../../../src/app/run.cpp)\n",
    "ui/node_modules/x/CMakeLists.txt": "target_sources(zarvo_platform PRIVATE ../../../src/app/run.cpp)\n",
}


def check(changes):
    """The checker's exit code and output on TREE with `changes` (path: text) written over it."""
    with tempfile.TemporaryDirectory(prefix="zarvo-layers-") as root:
        for path, text in {**TREE, **changes}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


class LayerCheckTest(unittest.TestCase):
    def test_a_tree_that_runs_one_way_passes(self):
        code, out = check({})
        self.assertEqual((code, out), (0, "10 files and 5 targets: every include and every link runs one way\n"))

    def test_each_way_up_is_reported(self):
        cases = [
            ("a platform file includes the core",
             {"src/platform/known_folders.cpp": '#include "src/platform/known_folders.h"\n#include "src/lib/command.h"\n'},
             ['src/platform/known_folders.cpp:2: platform includes core ("src/lib/command.h")']),
            ("the core includes the window shell beside it",
             {"src/lib/command.cpp": '#include "src/lib/command.h"\n#include "src/window_shell/shell.h"\n'},
             ['src/lib/command.cpp:2: core includes window shell ("src/window_shell/shell.h")']),
            ("a platform target links the core",
             {"src/platform/CMakeLists.txt": "add_library(zarvo_platform STATIC known_folders.cpp)\n"
                                             "add_library(zarvo_drops STATIC known_folders.cpp)\n"
                                             "target_link_libraries(zarvo_drops PUBLIC zarvo_core)\n"},
             ["src/platform/CMakeLists.txt: zarvo_drops of the unit platform links zarvo_core of the unit core"]),
            ("a start-up target builds a file of the configuration's folder",
             {"src/app/CMakeLists.txt": "add_library(zarvo_app STATIC run.cpp ${CMAKE_SOURCE_DIR}/shell/context.cpp)\n"},
             ["src/app/CMakeLists.txt: zarvo_app of the unit start-up builds shell/context.cpp of the unit identity"]),
            ("a platform target builds a window shell file by a relative path",
             {"src/platform/CMakeLists.txt": "add_library(zarvo_platform STATIC known_folders.cpp ../window_shell/shell.cpp)\n"},
             ["src/platform/CMakeLists.txt: zarvo_platform of the unit platform builds src/window_shell/shell.cpp "
              "of the unit window shell",
              'src/window_shell/shell.cpp:1: zarvo_platform of the unit platform includes core ("src/lib/command.h")']),
            # The listing stands in the file's own folder: the target it adds to decides.
            ("the window shell's listing adds its file to the platform's target",
             {"src/window_shell/CMakeLists.txt": "add_library(zarvo_shell STATIC ${CMAKE_CURRENT_SOURCE_DIR}/shell.h)\n"
                                                 "target_sources(zarvo_platform PRIVATE shell.cpp)\n"
                                                 "target_link_libraries(zarvo_shell PUBLIC zarvo_core zarvo_platform)\n"},
             ["src/window_shell/CMakeLists.txt: zarvo_platform of the unit platform builds src/window_shell/shell.cpp "
              "of the unit window shell",
              'src/window_shell/shell.cpp:1: zarvo_platform of the unit platform includes core ("src/lib/command.h")']),
            ("a test folder's listing adds a start-up file to the core's target",
             {"tests/CMakeLists.txt": "target_sources(zarvo_core PRIVATE ${CMAKE_SOURCE_DIR}/src/app/run.cpp)\n"},
             ["tests/CMakeLists.txt: zarvo_core of the unit core builds src/app/run.cpp of the unit start-up",
              'src/app/run.cpp:2: zarvo_core of the unit core includes window shell ("src/window_shell/shell.h")']),
            ("a core target builds a test's file",
             {"src/lib/CMakeLists.txt": "add_library(zarvo_core STATIC command.cpp ../../tests/fake.cpp)\n"},
             ["src/lib/CMakeLists.txt: zarvo_core of the unit core builds tests/fake.cpp of no unit"]),
            ("an include named from beside the file",
             {"src/lib/command.cpp": '#include "command.h"\n'},
             ['src/lib/command.cpp:1: "command.h" is not named from the root ("src/lib/command.h")']),
            # The start-up may include mail/ by the table, but mail/ stands on src/.
            ("a file of src/ includes mail/, which includes src/",
             {"src/app/run.cpp": '#include "src/lib/command.h"\n#include "mail/smtp.h"\n'},
             ["the top folders include each other in a circle: mail/ -> src/ (mail/smtp.h:2), "
              "src/ -> mail/ (src/app/run.cpp:2)"]),
        ]
        for name, changes, faults in cases:
            with self.subTest(name):
                code, out = check(changes)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.splitlines(), faults)


if __name__ == "__main__":
    unittest.main()
