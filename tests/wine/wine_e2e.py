#!/usr/bin/env python3
"""End-to-end tests of the Windows programs as real windows under Wine.

  wine_e2e.py list                     names every scenario (PROGRAM.NAME), one a line
  wine_e2e.py [options] prepare        boots the Wine prefix the runs copy
  wine_e2e.py [options] run SCENARIO   runs one scenario

The harness is wine_harness.py; each program's scenarios are a module of their own. CTest learns
the scenarios from 'list' when the build is configured: a new scenario needs no other entry.
"""
import sys

import driver_setup_scenarios  # noqa: F401  (each module registers its scenarios)
import framework_scenarios  # noqa: F401
import status_watch_scenarios  # noqa: F401
from wine_harness import main

if __name__ == "__main__":
    sys.exit(main(__doc__))
