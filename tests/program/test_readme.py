"""The README's examples, run as the README writes them, so that the guide
cannot go stale.

The README marks its examples by the fence's info word:
- ```ostrel: lines typed at the engine's console, one session per block;
- ```ostrel.rc: an rc file, with which the engine starts and then ends;
- ```sh: shell lines; those that start the engine (build/ostrel ...) run
  with their arguments, in one directory for the block, and "mkdir" makes
  its directories there; the others (make, xboard) are not run here.
Every example runs in a fresh directory laid out as a clean checkout's root,
where "make run" starts the engine: the help file, and the files of the
repository that its lines name, at the same paths. A file that a line reads
must be one the repository ships (tracked by git) or one that an earlier line
of the same example writes; there are no fixtures of the test's own. Console
sessions get an rc file with a depth limit, so that each reply comes at once;
the lines themselves run as written, one at a time, each when the engine has
answered the one before. An example fails on an error, a refusal, a usage
line or an illegal move in the engine's answers, on an exit status other
than 0, and when a file that the README says a command writes is missing.
"""

import os
import re
import shlex
import subprocess
import threading
import time
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
README = os.path.join(ROOT, "README.md")
TBMAKE = os.environ.get("OSTREL_TBMAKE", "")

# The engine's answers that show a line went wrong, as they begin a line
# (behind any prompts); help pages may speak of them elsewhere.
FAULT = re.compile(r"^(?:(?:analyze\.|read\.)?(?:White|Black)\(\d+\): )*"
                   r"(?:ERROR|Illegal|illegal move|unrecognized|command not legal now|usage:|"
                   r"file \S+ does not exist|unable to open \S+ for|Sorry, no help)")
# The console prompt, also inside "analyze" and "read", and the help pages'
# prompt: the engine waits for a line.
PROMPT = re.compile(r"(?:(?:White|Black)\(\d+\): |<return> for more\.\.\.)$")
# Files a line writes, named from its words (the command word and its first argument).
WRITES = [
    (re.compile(r"^(savegame|savepos)\s+(\S+)"), "{1}"),
    (re.compile(r"^(books?|bookc)\s+create\s"), "{0}.bin"),
    (re.compile(r"^annotate\s+(\S+)"), "{0}.can"),
    (re.compile(r"^annotateh\s+(\S+)"), "{0}.html"),
    (re.compile(r"^annotatet\s+(\S+)"), "{0}.tex"),
]
# Files a line reads: the word behind the command word (behind "create" for
# the book builders).
READS = [
    re.compile(r"^(?:test|read|reada|input|load|evtest|annotate|annotateh|annotatet)\s+(\S+)"),
    re.compile(r"^\S+\s+create\s+(\S+)"),
]
# What a clean checkout's root always holds for the engine: its help file.
ROOT_FILES = ["ostrel.hlp"]
DEPTH_LIMIT = "sd 5\n"


def shipped_files():
    """The repository's tracked files, or None outside a git checkout."""
    try:
        out = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return set(name for name in out.decode().split("\0") if name)


SHIPPED = shipped_files()


def is_shipped(name):
    if SHIPPED is not None:
        return os.path.normpath(name) in SHIPPED
    return os.path.isfile(os.path.join(ROOT, name))


def blocks(kind):
    """The README's fenced blocks of one kind: (line number, [lines])."""
    found, current, start, info = [], None, 0, None
    with open(README) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if current is None and line.startswith("```"):
                current, start, info = [], number, line[3:].strip()
            elif current is not None and line.startswith("```"):
                if info == kind:
                    found.append((start, current))
                current = None
            elif current is not None and current and current[-1].endswith("\\"):
                current[-1] = current[-1][:-1] + line
            elif current is not None:
                current.append(line)
    return found


def fence_kinds():
    with open(README) as f:
        fences = [l[3:].strip() for l in f if l.startswith("```")]
    return set(fences[0::2])


def path_words(lines):
    """The directories that "logpath" lines name, and whether "egtb" is used."""
    logdirs = [m.group(1) for l in lines for m in [re.match(r"^logpath[ =]+(\S+)", l)] if m]
    return logdirs, any(re.match(r"^egtb\b", l) for l in lines)


def files_read(lines):
    """The files that the lines read, each with whether an earlier line wrote
    it: [(name, written before)]."""
    found, written = [], set()
    for line in lines:
        for pattern in READS:
            m = pattern.match(line)
            if m:
                found.append((m.group(1), m.group(1) in written))
        written.update(writes(line))
    return found


def prepare(lines, make_logdirs=True):
    """A fresh directory laid out as the repository's root: its help file and
    the shipped files the lines read, with the directories the lines need
    (the log directories only with make_logdirs: shell lines make their own)."""
    files = {}
    for name in ROOT_FILES + [name for name, written in files_read(lines) if not written]:
        if is_shipped(name):
            with open(os.path.join(ROOT, name), "rb") as f:
                files[name] = f.read()
    d = harness.make_dir(files)
    logdirs, tables = path_words(lines)
    for logdir in logdirs if make_logdirs else []:
        os.makedirs(os.path.join(d, logdir), exist_ok=True)
    if tables and TBMAKE and os.path.exists(TBMAKE):
        os.makedirs(os.path.join(d, "TB"))
        subprocess.run([TBMAKE, "-d", os.path.join(d, "TB"), "kqk"], check=True, timeout=120)
    return d


def writes(line):
    """The files that one line writes, as the README says."""
    names = []
    for pattern, form in WRITES:
        m = pattern.match(line)
        if m:
            names.append(form.format(*m.groups()))
    return names


def expected_files(lines):
    """What the lines write: the files the README says, and the log pair."""
    names = [name for line in lines for name in writes(line)]
    logdirs, _ = path_words(lines)
    logdir = logdirs[-1] if logdirs else "."
    names += [os.path.join(logdir, "log.001"), os.path.join(logdir, "game.001")]
    return names


class Console:
    """The engine at its console, fed one line at a time: each line goes in
    when the engine waits at its prompt with nothing more to say."""

    def __init__(self, d):
        self.proc = subprocess.Popen([harness.BINARY], cwd=d, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     env=harness._environment(None, True))
        self.text = ""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return
            with self.lock:
                self.text += chunk.decode(errors="replace")

    def wait_prompt(self, mark, timeout=120):
        """The output from mark on, once it ends at a prompt and stays so."""
        deadline, seen, since = time.time() + timeout, None, 0
        while time.time() < deadline:
            with self.lock:
                text = self.text[mark:]
            if text != seen:
                seen, since = text, time.time()
            elif PROMPT.search(text) and time.time() - since > 0.3:
                return text
            if self.proc.poll() is not None:
                return text
            time.sleep(0.05)
        raise AssertionError("no prompt within %ds; last output: %r" % (timeout, seen[-400:]))

    def send(self, line):
        with self.lock:
            mark = len(self.text)
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        return mark

    def close(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        code = self.proc.wait(timeout=60)
        time.sleep(0.1)
        return code


class ReadmeExamples(unittest.TestCase):
    def check_inputs(self, lines, where):
        for name, written in files_read(lines):
            self.assertTrue(written or is_shipped(name),
                            "%s: %s is neither shipped nor written before" % (where, name))

    def check_files(self, d, lines, where):
        for name in expected_files(lines):
            self.assertTrue(os.path.exists(os.path.join(d, name)), "%s: %s missing" % (where, name))

    def check_answers(self, where, text):
        for line in text.splitlines():
            self.assertIsNone(FAULT.search(line), "%s: %r" % (where, line))

    def test_the_examples_are_marked(self):
        self.assertLessEqual(fence_kinds(), {"", "sh", "text", "ostrel", "ostrel.rc"})
        self.assertGreaterEqual(len(blocks("ostrel")), 4)
        self.assertGreaterEqual(len(blocks("ostrel.rc")), 2)

    def test_console_sessions(self):
        for start, lines in blocks("ostrel"):
            with self.subTest(readme_line=start):
                self.check_inputs(lines, "README line %d" % start)
                d = prepare(lines)
                with open(os.path.join(d, "ostrel.rc"), "w") as f:
                    f.write(DEPTH_LIMIT)
                console = Console(d)
                try:
                    console.wait_prompt(0)
                    for number, line in enumerate(lines, start + 1):
                        answer = console.wait_prompt(console.send(line))
                        self.check_answers("README line %d, %r" % (number, line), answer)
                finally:
                    code = console.close()
                self.assertEqual(code, 0, console.text[-400:])
                self.check_files(d, lines, "README line %d" % start)

    def test_rc_files(self):
        for start, lines in blocks("ostrel.rc"):
            with self.subTest(readme_line=start):
                self.check_inputs(lines, "README line %d" % start)
                d = prepare(lines)
                result = harness.run("quit\n", directory=d,
                                     files={"ostrel.rc": "\n".join(lines) + "\n"})
                self.assertEqual(result.returncode, 0, result.stdout[-400:])
                self.check_answers("README line %d" % start, result.stdout)
                self.check_files(d, lines, "README line %d" % start)
                _, tables = path_words(lines)
                if tables and TBMAKE and os.path.exists(TBMAKE):
                    self.assertIn("3 piece tablebase files found", result.stdout)

    def test_engine_command_lines(self):
        run = 0
        for start, lines in blocks("sh"):
            commands = [(number, shlex.split(line, comments=True))
                        for number, line in enumerate(lines, start + 1)]
            arguments = [word for _, words in commands if words[:1] == ["build/ostrel"]
                         for word in words[1:]]
            if not arguments:
                continue
            # As on a fresh clone: a directory that the engine is to use is
            # there only when a line of the block makes it.
            d = prepare(arguments, make_logdirs=False)
            for number, words in commands:
                if words[:1] == ["mkdir"]:
                    for name in words[1:]:
                        if not name.startswith(("-", "/", "~", "$")):
                            os.makedirs(os.path.join(d, name), exist_ok=True)
                if words[:1] != ["build/ostrel"]:
                    continue
                run += 1
                with self.subTest(readme_line=number):
                    self.check_inputs(words[1:], "README line %d" % number)
                    result = harness.run("quit\n", args=words[1:], directory=d)
                    self.assertEqual(result.returncode, 0, result.stdout[-400:])
                    self.check_answers("README line %d" % number, result.stdout)
                    self.check_files(d, words[1:], "README line %d" % number)
        self.assertGreater(run, 0)


if __name__ == "__main__":
    unittest.main()
