#!/usr/bin/env python3
"""Tests of tools/check_layers.py on a tiny tree and manifest of its own.

Usage: check_layers_test.py <path of check_layers.py>

The tree has two libraries, low/ and high/ (high links low), a test folder
with a fixture header and a test program, and a folder holding both a
library and a program. Each case writes one change into a fresh copy and
expects the exact violation lines (or none).
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

MANIFEST = """\
# comment
target\tlow\tSTATIC_LIBRARY\tlow\tall
source\tlow\tlow/Low.cpp
target\thigh\tSTATIC_LIBRARY\thigh\tall
source\thigh\thigh/High.cpp
link\thigh\tlow
target\tkit\tSTATIC_LIBRARY\tkit\tall
source\tkit\tkit/Kit.cpp
link\tkit\tlow
target\tkit_main\tEXECUTABLE\tkit\texcluded
source\tkit_main\tkit/KitMain.cpp
link\tkit_main\tkit
target\tHigh_test\tEXECUTABLE\ttests/high\tall
source\tHigh_test\ttests/high/High_test.cpp
link\tHigh_test\thigh
"""

TREE = {
    "low/Low.h": "#pragma once\n#include <cstddef>\n",
    "low/Low.cpp": '#include "low/Low.h"\n',
    "high/High.h": '#pragma once\n#include "low/Low.h"\n',
    "high/High.cpp": '#include "high/High.h"\n#include "Local.h"\n',
    "high/Local.h": "#pragma once\n",
    "kit/Kit.h": '#pragma once\n#include "low/Low.h"\n',
    "kit/Kit.cpp": '#include "kit/Kit.h"\n',
    "kit/KitMain.cpp": '#include "kit/Kit.h"\n',
    "tests/high/HighFixture.h": '#pragma once\n#include "high/High.h"\n',
    "tests/high/High_test.cpp": '#include "tests/high/HighFixture.h"\n',
}


class CheckLayers(unittest.TestCase):
    def run_checker(self, changes, manifest=MANIFEST):
        with tempfile.TemporaryDirectory() as root:
            files = dict(TREE)
            files.update(changes)
            for path, text in files.items():
                if text is None:
                    continue
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            with open(os.path.join(root, "targets.txt"), "w") as f:
                f.write(manifest)
            done = subprocess.run([sys.executable, CHECKER, os.path.join(root, "targets.txt"),
                                   root], capture_output=True, text=True, timeout=30)
            return done.returncode, done.stdout.splitlines()

    def test_clean_tree_passes_with_summary(self):
        rc, lines = self.run_checker({})
        self.assertEqual(rc, 0)
        self.assertEqual(len(lines), 1)
        self.assertIn("quoted includes of 9 files", lines[0])
        self.assertIn("1 fixture headers", lines[0])
        self.assertIn("1 of the targets, in kit, are defined but not built", lines[0])

    def test_violations(self):
        cases = [
            ("upward include from a lower library",
             {"low/Low.cpp": '#include "low/Low.h"\n#include "high/High.h"\n'},
             ["low/Low.cpp:2: includes high/High.h of library high, which low does not declare"]),
            ("a library's header counts as the library",
             {"low/Low.h": '#pragma once\n#include "high/High.h"\n'},
             ["low/Low.h:2: includes high/High.h of library high, which low does not declare"]),
            ("link only through another library is not declared",
             {"tests/high/High_test.cpp": '#include "high/High.h"\n#include "low/Low.h"\n'},
             ["tests/high/High_test.cpp:2: includes low/Low.h of library low, "
              "which High_test does not declare"]),
            ("fixture header checked as part of its includer",
             {"tests/high/HighFixture.h": '#pragma once\n#include "kit/Kit.h"\n'},
             ["tests/high/HighFixture.h:2: includes kit/Kit.h of library kit, "
              "which High_test does not declare"]),
            ("library may not include a fixture header",
             {"high/High.cpp": '#include "tests/high/HighFixture.h"\n'},
             ["high/High.cpp:1: includes tests/high/HighFixture.h, which belongs to no "
              "library; library high may include only library headers"]),
            ("library may not include a header of the tools' library unless linked",
             {"high/High.cpp": '#include "kit/Kit.h"\n'},
             ["high/High.cpp:1: includes kit/Kit.h of library kit, which high does not declare"]),
            ("program beside a library is checked against its own links",
             {"kit/KitMain.cpp": '#include "kit/Kit.h"\n#include "low/Low.h"\n'},
             ["kit/KitMain.cpp:2: includes low/Low.h of library low, "
              "which kit_main does not declare"]),
            ("stale include path",
             {"high/High.cpp": '#include "high/Gone.h"\n'},
             ["high/High.cpp:1: includes high/Gone.h, which does not exist"]),
            ("source compiled by no target",
             {"tests/high/Orphan_test.cpp": '#include "high/High.h"\n'},
             ["tests/high/Orphan_test.cpp: compiled by no target, "
              "so its includes are unchecked"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                rc, lines = self.run_checker(changes)
                self.assertEqual(rc, 1)
                self.assertEqual(lines, expected)

    def test_left_out_folder(self):
        orphan = {"tests/high/Orphan_test.cpp": '#include "high/High.h"\n'}
        unconfigured = MANIFEST.replace("target\tHigh_test", "#").replace(
            "source\tHigh_test\ttests/high/High_test.cpp\n", "").replace(
                "link\tHigh_test\thigh\n", "") + "left-out\ttests\n"
        cases = [
            ("files of a left-out folder are counted, not reported", orphan, unconfigured, 0,
             "3 files in tests, which this configuration leaves out, unchecked"),
            ("a left-out folder covers only itself", {"tests/otherwise/Orphan_test.cpp": "\n"},
             MANIFEST + "left-out\ttests/other\n", 1,
             "tests/otherwise/Orphan_test.cpp: compiled by no target, so its includes are "
             "unchecked"),
            ("a library may still not include a header from it",
             {"high/High.cpp": '#include "tests/high/HighFixture.h"\n'}, unconfigured, 1,
             "high/High.cpp:1: includes tests/high/HighFixture.h, which belongs to no "
             "library; library high may include only library headers"),
        ]
        for name, changes, manifest, code, expected in cases:
            with self.subTest(name):
                rc, lines = self.run_checker(changes, manifest)
                self.assertEqual(rc, code)
                self.assertEqual(len(lines), 1)
                self.assertIn(expected, lines[0])

    def test_display_free_library(self):
        # low becomes display-free; kit and high carry the Qt links.
        base = MANIFEST + "display-free\tlow\nqt\tlow\tQt6::Core\tpublic\n"
        cases = [
            ("Qt Core alone, and private GUI links below, pass",
             base + "link\tlow\tkit\n"
             "qt\tkit\tQt6::Widgets\tprivate\n", 0, []),
            ("a direct link to a display module",
             base + "qt\tlow\tQt6::Gui\tprivate\n", 1,
             ["low: display-free library links Qt6::Gui"]),
            ("a display module handed on by a library it links, however deep",
             base + "link\tlow\tkit\nlink\tkit\thigh\n"
             "qt\thigh\tQt6::Widgets\tpublic\n", 1,
             ["low: display-free library reaches Qt6::Widgets through high"]),
        ]
        for name, manifest, code, expected in cases:
            with self.subTest(name):
                rc, lines = self.run_checker({}, manifest)
                self.assertEqual(rc, code, lines)
                if expected:
                    self.assertEqual(lines, expected)

    def test_unreadable_manifest_is_an_error(self):
        rc, _ = self.run_checker({}, manifest="target\tonly-two\n")
        self.assertEqual(rc, 2)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
