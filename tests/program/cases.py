"""The whole-program tests' cases for CTest: one CTest test per case, so
that a case that skips is reported as skipped, with its reason.

    cases.py list              every case of test_*.py here, one a line:
                               its id and its search threads
    cases.py run SKIPS ID      runs one case: exit 0 passed, 1 failed,
                               SKIPPED when it skipped (reason in SKIPS/ID)
    cases.py clear SKIPS       before a CTest run: forgets the last run's skips
    cases.py report SKIPS      after it: each skipped case with its reason

The list is taken when CTest starts (tests/program_tests.cmake), so a new
file or case is a new CTest test without a new configure. The cases run in
parallel; a case (or a TestCase class) that runs several search threads is
marked with harness.search_threads(n), and CTest gives it n slots.
"""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77
PREFIX = "program."


def cases(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases(test)
        else:
            yield test


def list_cases():
    suite = unittest.TestLoader().discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    for test in cases(suite):
        # A file that cannot be imported is one case under its module name:
        # running it shows the import error as a failure.
        if isinstance(test, unittest.loader._FailedTest):
            print(test._testMethodName, 1)
        else:
            method = getattr(test, test._testMethodName)
            threads = getattr(method, "search_threads", getattr(test, "search_threads", 1))
            print(test.id(), max(1, int(threads)))


def run_case(skips, name):
    suite = unittest.TestLoader().loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful() or result.testsRun == 0 and not result.skipped:
        return 1
    # A subtest that skips leaves the case passed: the others ran.
    whole = [why for test, why in result.skipped
             if not isinstance(test, unittest.case._SubTest)]
    parts = [why for test, why in result.skipped if isinstance(test, unittest.case._SubTest)]
    if not whole and not parts:
        return 0
    os.makedirs(skips, exist_ok=True)
    with open(os.path.join(skips, name), "w") as f:
        if whole:
            f.write("; ".join(dict.fromkeys(whole)) + "\n")
        else:
            f.write("some subtests: " + "; ".join(dict.fromkeys(parts)) + "\n")
    print("skipped: " + "; ".join(dict.fromkeys(whole or parts)))
    return SKIPPED if whole else 0


def clear(skips):
    if os.path.isdir(skips):
        for name in os.listdir(skips):
            os.remove(os.path.join(skips, name))


def report(skips):
    names = sorted(os.listdir(skips)) if os.path.isdir(skips) else []
    if not names:
        return
    print("Program tests that skipped, and why:")
    for name in names:
        with open(os.path.join(skips, name)) as f:
            print("  %s%s: %s" % (PREFIX, name, f.read().strip()))


def main(argv):
    if len(argv) == 2 and argv[1] == "list":
        list_cases()
        return 0
    if len(argv) == 4 and argv[1] == "run":
        return run_case(argv[2], argv[3])
    if len(argv) == 3 and argv[1] in ("clear", "report"):
        # CTest counts a failing hook as a failed run: these never fail.
        try:
            (clear if argv[1] == "clear" else report)(argv[2])
        except OSError as e:
            print("program test skips: %s" % e)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
