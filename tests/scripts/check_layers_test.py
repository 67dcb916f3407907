#!/usr/bin/env python3
"""Runs scripts/check-layers on small trees made here and checks what it reports.

usage: check_layers_test.py PATH_OF_CHECK_LAYERS
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# Includes that the order allows; every case adds its own files on top.
ALLOWED = {
    "core/Text.h": "#pragma once\n",
    "effect/Item.h": '#pragma once\n\n#include "core/Text.h"\n',
    "filters/Blur.h": '#pragma once\n\n#include "effect/Item.h"\n',
    "objects/Table.cpp": '#include "filters/Blur.h"\n#include "effect/Item.h"\n',
    "platform/gpu/Device.h": "#pragma once\n",
    "tests/support/Capture.h": '#pragma once\n\n#include "core/Text.h"\n',
    "tests/gpu_support/Main.h": '#pragma once\n\n#include "platform/gpu/Device.h"\n',
    "tests/effect/Fixture.h": '#pragma once\n\n#include "effect/Item.h"\n#include "Local.h"\n',
    "tests/effect/Local.h": "#pragma once\n",
    "tests/objects/TableTest.cpp": '#include "../effect/Fixture.h"\n#include "support/Capture.h"\n'
    '#include "gpu_support/Main.h"\n#include "objects/Table.h"\n#include <vector>\n',
    "shaders/Registry.cpp.in": '#include "shaders/Builtin.h"\n',
}

# Each case: the files it adds, the exit status it expects and what the report must say.
CASES = [
    ("allowed includes pass", {}, 0, []),
    ("an upward include names file and line",
     {"core/Low.h": '#pragma once\n\n#include "effect/Item.h"\n'}, 1,
     ["core/Low.h:3: includes effect/Item.h: core may not include effect"]),
    ("peers need a listed edge", {"filters/Back.cpp": '#include "objects/Table.h"\n'}, 1,
     ["filters/Back.cpp:1:"]),
    ("a test folder keeps its folder's rules", {"tests/core/UpTest.cpp": '\n#include "effect/Item.h"\n'}, 1,
     ["tests/core/UpTest.cpp:2:"]),
    ("a test folder reaches no test folder above it",
     {"tests/core/FixtureTest.cpp": '#include "../effect/Fixture.h"\n'}, 1, ["tests/core/FixtureTest.cpp:1:"]),
    ("a library includes no test helper", {"core/Log.cpp": '#include "support/Capture.h"\n'}, 1,
     ["core/Log.cpp:1: includes tests/support/Capture.h"]),
    ("the test helper keeps the application's rules",
     {"app/Adapters.h": "#pragma once\n", "tests/support/Ui.h": '#include "app/Adapters.h"\n'}, 0, []),
    ("a test folder reaches the application only through the helper",
     {"app/Adapters.h": "#pragma once\n", "tests/core/UiTest.cpp": '#include "app/Adapters.h"\n'}, 1,
     ["tests/core/UiTest.cpp:1:"]),
    ("a folder without a rank fails", {"audio/Mixer.cpp": '#include "core/Text.h"\n'}, 1,
     ["audio/Mixer.cpp: its folder has no place in the layer order"]),
    ("build trees are not sources", {"build/test/gen/Up.h": '#include "app/Main.h"\n'}, 0, []),
    ("product code includes no <regex>",
     {"timeline/Time.cpp": '#include "core/Text.h"\n#include <string>\n#  include <regex>\n'}, 1,
     ["timeline/Time.cpp:3: includes <regex>"]),
    ("tests and benchmarks may include <regex>",
     {"tests/core/MatchTest.cpp": "#include <regex>\n", "bench/Match.cpp": "#include <regex>\n"}, 0, []),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, status, fragments in CASES:
            with self.subTest(name):
                result = run({**ALLOWED, **files})
                self.assertEqual(result.returncode, status, result.stderr)
                for fragment in fragments:
                    self.assertIn(fragment, result.stderr)
                # Only the added file is reported.
                faults = [line for line in result.stderr.splitlines() if ": " in line]
                self.assertEqual(len(faults), len(fragments), result.stderr)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
