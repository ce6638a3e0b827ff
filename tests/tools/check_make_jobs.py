"""The Makefile's builds and make's job server: under make -jN a build joins
make's job server instead of forcing a -j of its own (which makes the
sub-make warn and reset it), JOBS=N still sets the count, and without -j a
build uses every processor.

The Makefile's quick target is run on a stand-in project of one step that
prints the MAKEFLAGS it was built under, so that no real build is needed.

usage: check_make_jobs.py <repository root>
"""

import os
import subprocess
import sys
import tempfile

PROJECT = """cmake_minimum_required(VERSION 3.20)
project(jobs NONE)
add_custom_target(ostrel COMMAND sh ${CMAKE_SOURCE_DIR}/show.sh)
"""
SHOW = 'echo "build flags=[$MAKEFLAGS]"\n'


def quick(root, work, *arguments):
    """The output of make quick on the stand-in project, and its build flags."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "JOBS")}
    command = ["make", "--no-print-directory", "-C", root, *arguments, "quick",
               "CMAKE_CONFIGURE=cmake -S " + os.path.join(work, "project"),
               "DEV_BUILD=" + os.path.join(work, "build")]
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, timeout=300)
    if result.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(arguments) or "make", result.stdout))
    flags = [l for l in result.stdout.splitlines() if l.startswith("build flags=")]
    if len(flags) != 1:
        sys.exit("no build step in the output:\n" + result.stdout)
    return result.stdout, flags[0][len("build flags=["):-1].split()


def main():
    root = os.path.abspath(sys.argv[1])
    processors = subprocess.run(["nproc"], stdout=subprocess.PIPE, text=True).stdout.strip()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "project"))
        with open(os.path.join(work, "project", "CMakeLists.txt"), "w") as f:
            f.write(PROJECT)
        with open(os.path.join(work, "project", "show.sh"), "w") as f:
            f.write(SHOW)
        cases = [
            (["-j3"], lambda flags: any(f.startswith("--jobserver") for f in flags)
             and "-j3" in flags, "joins make's job server of 3"),
            ([], lambda flags: "-j" + processors in flags, "uses the %s processors" % processors),
            (["-j3", "JOBS=2"], lambda flags: "-j2" in flags, "takes JOBS=2"),
            (["JOBS=2"], lambda flags: "-j2" in flags, "takes JOBS=2 without -j"),
        ]
        for arguments, holds, what in cases:
            output, flags = quick(root, work, *arguments)
            explicit = any(a.startswith("JOBS=") for a in arguments)
            if not holds(flags):
                failures.append("make %s quick: the build %s not: %s" %
                                (" ".join(arguments), what, flags))
            if not explicit and "jobserver" in output.replace("--jobserver", ""):
                failures.append("make %s quick warns about the job server:\n%s" %
                                (" ".join(arguments), output))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
