"""Runs the ostrel binary in a fresh temporary directory.

    from harness import run
    result = run("quit\n", args=["xboard"], env={"OSTREL_XBOARD": "1"},
                 files={"ostrel.rc": "hash=1m\n"})
    result.stdout, result.stderr, result.returncode, result.dir

The binary comes from OSTREL_BINARY and fixtures from OSTREL_TEST_DATA
(data_path()). Each run gets its own directory, removed when the test
process ends unless keep=True; the run's working directory is that
directory, so log.NNN and game.NNN files land there.
"""

import atexit
import os
import shutil
import subprocess
import tempfile

BINARY = os.environ.get("OSTREL_BINARY", "")
TEST_DATA = os.environ.get("OSTREL_TEST_DATA", "")

_dirs = []


@atexit.register
def _cleanup():
    for d in _dirs:
        shutil.rmtree(d, ignore_errors=True)


def data_path(name):
    """Path of a fixture in tests/data."""
    return os.path.join(TEST_DATA, name)


class Result:
    def __init__(self, stdout, stderr, returncode, directory, timed_out):
        self.stdout = stdout
        self.stderr = stderr
        self.returncode = returncode
        self.dir = directory
        self.timed_out = timed_out

    def lines(self):
        return self.stdout.splitlines()

    def file(self, name, mode="r"):
        """Contents of a file the run left in its directory."""
        with open(os.path.join(self.dir, name), mode) as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))


def make_dir(files=None, keep=False):
    """A fresh directory holding files ({relative name: str or bytes})."""
    d = tempfile.mkdtemp(prefix="ostrel-")
    if not keep:
        _dirs.append(d)
    for name, content in (files or {}).items():
        path = os.path.join(d, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)
    return d


def run(stdin="", args=(), env=None, files=None, timeout=60, directory=None,
        keep=False, clean_env=True):
    """Runs the binary with stdin text (str or bytes), arguments and extra
    environment variables in a fresh directory (or the given one).

    clean_env drops every OSTREL_* variable of the caller's environment
    (except the binary's own test settings) so that only env counts.
    A run that exceeds timeout is killed and reported with timed_out set
    and returncode None.
    """
    if not BINARY:
        raise RuntimeError("OSTREL_BINARY is not set")
    d = directory or make_dir(files, keep)
    if directory and files:
        make_dir_files(d, files)
    e = dict(os.environ)
    if clean_env:
        for k in list(e):
            if k.startswith("OSTREL_"):
                del e[k]
    e.update(env or {})
    data = stdin.encode() if isinstance(stdin, str) else stdin
    proc = subprocess.Popen([BINARY, *args], cwd=d, env=e,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        out, err = proc.communicate(data, timeout=timeout)
        timed_out = False
        code = proc.returncode
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        timed_out = True
        code = None
    return Result(out.decode(errors="replace"), err.decode(errors="replace"),
                  code, d, timed_out)


def make_dir_files(d, files):
    for name, content in files.items():
        path = os.path.join(d, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)
