"""The README's examples, run as the README writes them, so that the guide
cannot go stale.

The README marks its examples by the fence's info word:
- ```ostrel: lines typed at the engine's console, one session per block;
- ```ostrel.rc: an rc file, with which the engine starts and then ends;
- ```sh: shell lines; those that start the engine (build/ostrel ...) run
  with their arguments, the others (make, xboard) are not run here.
Every example runs in a fresh directory holding the files its lines read
(FIXTURES). Console sessions get an rc file with a depth limit, so that each
reply comes at once; the lines themselves run as written, one at a time, each
when the engine has answered the one before. An example fails on an error,
a refusal, a usage line or an illegal move in the engine's answers, on an
exit status other than 0, and when a file that the README says a command
writes is missing.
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
README = os.path.join(HERE, "..", "..", "README.md")
HELP_FILE = os.path.join(HERE, "..", "..", "ostrel.hlp")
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
DEPTH_LIMIT = "sd 5\n"


def data(name, lines=None):
    with open(harness.data_path(name)) as f:
        text = f.read()
    return text if lines is None else "".join(text.splitlines(True)[:lines])


def first_game(name):
    text = data(name)
    return text[:text.index("[Event", 1)]


# A start book's source: openings with their shares of the choice.
START_BOOK = """[Event "start"]
[Site "?"]
[Result "*"]

1. e4 {play 60} e5 *

[Event "start"]
[Site "?"]
[Result "*"]

1. d4 {play 40} d5 *
"""

# The files the examples read, by the names the README gives them.
FIXTURES = {
    "games.pgn": lambda: data("london1851.pgn"),
    "mygame.pgn": lambda: first_game("annotate_games.pgn"),
    "wac.epd": lambda: data("wac.epd", 3),
    "start.pgn": lambda: START_BOOK,
}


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


def prepare(lines):
    """A fresh directory with the fixtures and directories the lines need."""
    files = {}
    text = "\n".join(lines)
    for name, make in FIXTURES.items():
        if re.search(r"(?<![\w.])%s\b" % re.escape(name), text):
            files[name] = make()
    if os.path.exists(HELP_FILE) and re.search(r"^help\b", text, re.M):
        with open(HELP_FILE) as f:
            files["ostrel.hlp"] = f.read()
    d = harness.make_dir(files)
    logdirs, tables = path_words(lines)
    for logdir in logdirs:
        os.makedirs(os.path.join(d, logdir), exist_ok=True)
    if tables and TBMAKE and os.path.exists(TBMAKE):
        os.makedirs(os.path.join(d, "TB"))
        subprocess.run([TBMAKE, "-d", os.path.join(d, "TB"), "kqk"], check=True, timeout=120)
    return d


def expected_files(lines):
    """What the lines write: the files the README says, and the log pair."""
    names = []
    for line in lines:
        for pattern, form in WRITES:
            m = pattern.match(line)
            if m:
                names.append(form.format(*m.groups()))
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
            for number, line in enumerate(lines, start + 1):
                words = shlex.split(line, comments=True)
                if not words or words[0] != "build/ostrel":
                    continue
                run += 1
                with self.subTest(readme_line=number):
                    d = prepare(words[1:])
                    result = harness.run("quit\n", args=words[1:], directory=d)
                    self.assertEqual(result.returncode, 0, result.stdout[-400:])
                    self.check_answers("README line %d" % number, result.stdout)
                    self.check_files(d, words[1:], "README line %d" % number)
        self.assertGreater(run, 0)


if __name__ == "__main__":
    unittest.main()
