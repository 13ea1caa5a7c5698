"""What the probe tables under Wine share: the tool's runner and the probe
program from the command line, then the table's tests."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from orvane_cli import ToolRunner, run_tests  # noqa: E402


def run_probe_tests(table):
    """The table module's RUNNER and PROBE from the command line (--probe PATH
    besides the runner's own arguments), then its tests."""
    runner, rest = ToolRunner.from_args()
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args, rest = parser.parse_known_args(rest)
    table.RUNNER = runner
    table.PROBE = os.path.abspath(args.probe)
    run_tests(runner, rest)
