"""Runs the ostrel binary in a fresh temporary directory.

    from harness import run
    result = run("quit\n", args=["xboard"], env={"OSTREL_XBOARD": "1"},
                 files={"ostrel.rc": "hash=1m\n"})
    result.stdout, result.stderr, result.returncode, result.dir

For a dialogue, where each line depends on what the engine said:

    with Session(args=["xboard"]) as s:
        s.send("new", "go")
        line = s.expect(r"^move ", timeout=30)

The binary comes from OSTREL_BINARY and fixtures from OSTREL_TEST_DATA
(data_path()). Each run gets its own directory, removed when the test
process ends unless keep=True; the run's working directory is that
directory, so log.NNN and game.NNN files land there.
"""

import atexit
import os
import queue
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import threading
import time

BINARY = os.environ.get("OSTREL_BINARY", "")
TEST_DATA = os.environ.get("OSTREL_TEST_DATA", "")

_dirs = []


@atexit.register
def _cleanup():
    for d in _dirs:
        shutil.rmtree(d, ignore_errors=True)


def search_threads(count):
    """Marks a TestCase class or a test whose cases run up to count search
    threads at once: CTest gives each such case that many of its -j slots
    (cases.py), so that several of them do not starve the timed cases."""
    def mark(target):
        target.search_threads = count
        return target
    return mark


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
        keep=False, clean_env=True, file_limit=None):
    """Runs the binary with stdin text (str or bytes), arguments and extra
    environment variables in a fresh directory (or the given one).

    clean_env drops every OSTREL_* variable of the caller's environment
    (except the binary's own test settings) so that only env counts.
    With file_limit, no file the binary writes can grow past that many
    bytes: a write beyond fails (EFBIG), as on a full disk, also for root.
    A run that exceeds timeout is killed and reported with timed_out set
    and returncode None.
    """
    if not BINARY:
        raise RuntimeError("OSTREL_BINARY is not set")
    d = directory or make_dir(files, keep)
    if directory and files:
        make_dir_files(d, files)
    e = _environment(env, clean_env)
    data = stdin.encode() if isinstance(stdin, str) else stdin
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    proc = subprocess.Popen([BINARY, *args], cwd=d, env=e,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            preexec_fn=limit if file_limit is not None else None)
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


def run_as_other_user(stdin, directory):
    """Runs the engine in directory as a user without rights to its root-owned
    files, so that a file mode counts even for a caller that ignores modes;
    None where that cannot be done here."""
    if os.geteuid() != 0:
        return run(stdin, directory=directory).stdout
    setpriv = shutil.which("setpriv")
    if not setpriv:
        return None
    os.chmod(directory, 0o777)
    command = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", BINARY]
    env = clean_environment()
    done = subprocess.run(command, cwd=directory, env=env, input=stdin.encode(),
                          capture_output=True, timeout=60)
    if done.returncode != 0 or b"Ostrel v" not in done.stdout:
        return None  # the binary is out of that user's reach
    return done.stdout.decode(errors="replace")


def make_dir_files(d, files):
    for name, content in files.items():
        path = os.path.join(d, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)


def clean_environment(env=None):
    """The environment of this process without the engine's OSTREL_
    settings, with env added."""
    return _environment(env, True)


def _environment(env, clean_env):
    e = dict(os.environ)
    if clean_env:
        for k in list(e):
            if k.startswith("OSTREL_"):
                del e[k]
    e.update(env or {})
    return e


class Session:
    """The binary running in a fresh directory, fed line by line.

    send() writes lines; expect() waits for an output line matching a
    regular expression and returns it (AssertionError on timeout or end);
    close() ends standard input and waits for the exit code. Every line
    read so far is in .lines.
    """

    def __init__(self, args=(), env=None, files=None, directory=None, clean_env=True):
        if not BINARY:
            raise RuntimeError("OSTREL_BINARY is not set")
        self.dir = directory or make_dir(files)
        self.lines = []
        self._queue = queue.Queue()
        self.proc = subprocess.Popen([BINARY, *args], cwd=self.dir,
                                     env=_environment(env, clean_env),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self._queue.put(line.rstrip("\n"))
        self._queue.put(None)

    def send(self, *lines):
        for line in lines:
            self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def expect(self, pattern, timeout=30):
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("no line matching %r; last lines: %r"
                                     % (pattern, self.lines[-10:]))
            try:
                line = self._queue.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                self._queue.put(None)
                raise AssertionError("output ended before %r; last lines: %r"
                                     % (pattern, self.lines[-10:]))
            self.lines.append(line)
            if re.search(pattern, line):
                return line

    def close(self, timeout=30):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(timeout=5)
        while True:
            try:
                line = self._queue.get_nowait()
            except queue.Empty:
                break
            if line is not None:
                self.lines.append(line)
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.close()
        return False


class QuitSession:
    """The binary in a fresh directory, fed text as it comes, for input that
    must arrive while it thinks; close() sends quit rather than ending input.

    lines_until(test, what) waits for a line for which test(line) is true and
    returns (that value, the lines read up to and including it); what names
    the wanted line in the AssertionError raised on timeout or end.
    """

    def __init__(self, args=()):
        if not BINARY:
            raise RuntimeError("OSTREL_BINARY is not set")
        self.dir = make_dir()
        self.proc = subprocess.Popen([BINARY, *args], cwd=self.dir,
                                     env=_environment(None, True), text=True, bufsize=1,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self._queue = queue.Queue()
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        for line in self.proc.stdout:
            self._queue.put(line.rstrip("\n"))
        self._queue.put(None)

    def send(self, text):
        self.proc.stdin.write(text)
        self.proc.stdin.flush()

    def lines_until(self, test, what, timeout=30):
        seen, end = [], time.time() + timeout
        while time.time() < end:
            try:
                line = self._queue.get(timeout=max(0.01, end - time.time()))
            except queue.Empty:
                break
            if line is None:
                break
            seen.append(line)
            found = test(line)
            if found:
                return found, seen
        raise AssertionError("no %r in %r" % (what, seen[-40:]))

    def close(self):
        try:
            self.send("quit\n")
            self.proc.wait(timeout=30)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except (BrokenPipeError, OSError):
                pass

    def file(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read()
