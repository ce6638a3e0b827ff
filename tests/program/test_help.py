"""The help file shipped at the repository root, ostrel.hlp, as "help"
shows it: a page of its own for every word of the command chain, the
index in pages, and the file in the form the help reader takes."""

import os
import re
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import run

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROMPT = "<return> for more..."
PAGE = 23

with open(os.path.join(ROOT, "ostrel.hlp")) as f:
    HELP = f.read()
LINES = HELP.splitlines()
INDEX = LINES[:LINES.index("<end>")]


def chain_entries():
    """(word, match kind) of every entry of the command chain in
    interface/option.cpp, in chain order."""
    with open(os.path.join(ROOT, "interface", "option.cpp")) as f:
        source = f.read()
    table = source.split("OptionEntry option_chain")[1].split("};")[0]
    return re.findall(r'\{"([^"]*)",\s*(MATCH_\w+)', table)


PATH_USAGE = "usage:  bookpath|perspath|logpath|tbpath <path>\n"
# Short forms and the command that each must run: the first in the engine's
# order that the word begins, as the help file and the README tell ("s" is
# smpgroup, "boo" bookpath, "t" title). The lines show that command at work:
# (typed, command, lines, under xboard, the whole output or None, a part of it).
SHORT_FORMS = [
    ("s", "smpgroup", ["s 3"], False, "maximum thread group size set to 3\n", None),
    # An abbreviated path command names no path: it stores nothing, but
    # only bookpath and logpath are refused once the log is open.
    ("p", "perspath", ["p"], False, PATH_USAGE, None),
    ("per", "perspath", ["per"], False, PATH_USAGE, None),
    ("boo", "bookpath", ["boo"], False,
     "ERROR -- this must be used on command line only\n" + PATH_USAGE, None),
    ("perso", "personality", ["perso save mine"], False,
     'saving personality to file "./mine.cpf"\n', None),
    ("t", "title", ["t"], False, "", None),
    ("e", "easy", ["e"], False, "pondering disabled.\n", None),
    ("m", "move", ["sd 1", "m"], False, None, "time used:"),
    # random does nothing under xboard and is no command at the console.
    ("r", "random", ["r"], True, "", None),
    ("r", "random", ["r"], False, "Illegal move: r\n", None),
    ("w", "whisper", ["w 3", "sd 1", "go"], False, None, "\nwhisper ply=1;"),
    ("whit", "white", ["force", "e4", "whit", "savepos"], True,
     "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq\nFEN save complete.\n", None),
    ("edi", "edit", ["edi", "#", "Ke1", "c", "Ke8", ".", "savepos"], True,
     "setboard 4k3/8/8/8/8/8/8/4K3 w  -\nFEN save complete.\n", None),
]


def typed_output(lines, protocol):
    """What the engine prints for lines after its start-up, prompts removed."""
    text = ("xboard\n" if protocol else "") + "".join(l + "\n" for l in lines) + "quit\n"
    out = run(text, timeout=60).stdout
    if protocol:
        out = out.split("tellicsnoalias kibitz Hello", 1)[1].split("\n", 1)[1]
    else:
        out = out.split("\nWhite(1): ", 1)[1]
    return re.sub(r"(White|Black)\(\d+\): ", "", out)


def help_text(line):
    """What the engine prints for line (a help command), its prompts answered."""
    out = run(line + "\n" + "\n" * 10 + "quit\n", files={"ostrel.hlp": HELP}).stdout
    # The text starts behind the first console prompt and ends at the next.
    return out.split("White(1): ", 1)[1].split("White(1): ", 1)[0]


def heading_names(text):
    """The command words that a page's heading line names ("go, move -- ...")."""
    first = text.splitlines()[0] if text else ""
    return first.split(" -- ")[0].split(", ") if " -- " in first else []


class CommandPages(unittest.TestCase):
    def test_every_command_word_has_its_own_page(self):
        entries = chain_entries()
        self.assertGreater(len(entries), 120)
        words = []
        for word, kind in entries:
            if kind == "MATCH_FEN":
                continue  # a bare FEN line: the setboard page tells it
            if kind == "MATCH_SECOND_WORD":
                # "help create" is itself a book-building line; its page is
                # the book's, checked below.
                self.assertEqual(word, "create")
                continue
            if word not in words:
                words.append(word)
        with ThreadPoolExecutor(4) as pool:
            texts = dict(zip(words, pool.map(lambda w: help_text("help " + w), words)))
        for word in words:
            with self.subTest(word=word):
                self.assertIn(word, heading_names(texts[word]), texts[word][:200])

    def test_a_shortened_word_shows_the_page_of_the_command_it_runs(self):
        # "help t" is title's page, as "t" runs title, not the first page
        # whose heading holds a "t" (quit's).
        forms = sorted({(typed, word) for typed, word, *_ in SHORT_FORMS})
        with ThreadPoolExecutor(4) as pool:
            texts = list(pool.map(lambda form: help_text("help " + form[0]), forms))
        for (typed, word), text in zip(forms, texts):
            with self.subTest(typed=typed):
                self.assertIn(word, heading_names(text), text[:200])

    def test_a_shortened_word_runs_its_command(self):
        for typed, word, lines, protocol, exact, holds in SHORT_FORMS:
            with self.subTest(typed=typed, protocol=protocol):
                shown = typed_output(lines, protocol)
                if exact is not None:
                    self.assertEqual(shown, exact)
                else:
                    self.assertIn(holds, shown)

    def test_create_is_on_the_book_page_and_help_create_builds_books(self):
        self.assertIn("create", heading_names(help_text("help book")))
        self.assertIn("usage:  <binfile> create <pgn-filename>", help_text("help create"))

    def test_topics(self):
        cases = [
            ("help level", "level", "level 40 5 0"),
            ("help st", "st", "st <seconds>"),
            ("help mt", "smpmt", "0 to 8"),
            ("help quit", "quit", "closes the book, log and game files"),
            ("help end", "end", "closes the book, log and game files"),
            ("help moves", "moves", "e7e8q"),
            ("help castling", "moves", "O-O-O"),
            ("help ostrel.rc", "ostrel.rc", "two passes"),
            ("help rc", "ostrel.rc", "OSTREL_RC_PATH"),
            ("help fen", "setboard", "bare FEN line"),
        ]
        for line, name, text in cases:
            with self.subTest(line=line):
                shown = help_text(line)
                self.assertIn(name, heading_names(shown))
                self.assertIn(text, shown)
                self.assertNotIn("<end>", shown)

    def test_an_unknown_topic(self):
        self.assertEqual(help_text("help nosuchtopic"),
                         'Sorry, no help available for "nosuchtopic"\n')


class Index(unittest.TestCase):
    def test_help_alone_shows_the_index_in_pages(self):
        pages = (len(INDEX) + PAGE - 1) // PAGE
        self.assertGreater(pages, 2)
        shown = help_text("help")
        self.assertEqual(shown.count(PROMPT), pages - 1)
        self.assertEqual(shown.replace(PROMPT, "").splitlines(), INDEX)
        # Each prompt stands behind a full page of 23 lines.
        for page, text in enumerate(shown.split(PROMPT)[:-1]):
            self.assertEqual(len(text.splitlines()), PAGE, "page %d" % (page + 1))

    def test_a_typed_line_continues_the_index_and_is_not_run(self):
        # "quit" answers the first prompt; the second meets the end of the
        # input, which ends the pages and then the program.
        result = run("help\nquit\n", files={"ostrel.hlp": HELP})
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.count(PROMPT), 2)
        self.assertIn(PROMPT + INDEX[PAGE] + "\n", result.stdout)
        self.assertNotIn(INDEX[2 * PAGE], result.stdout)

    def test_the_index_names_every_command(self):
        # An entry is "  <names> <arguments>   <what it does>"; its names are
        # the first words of the comma-separated parts before the gap.
        names = set()
        for line in INDEX:
            if line.startswith("  ") and not line.startswith("   "):
                for part in re.split(r"\s{2,}", line.strip())[0].split(", "):
                    words = part.split()
                    names.update([words[0], " ".join(words[:2])])
        for word, kind in chain_entries():
            if kind == "MATCH_FEN":
                continue
            with self.subTest(word=word):
                self.assertIn("book " + word if kind == "MATCH_SECOND_WORD" else word, names)


class UsageLines(unittest.TestCase):
    def test_usage_lines_name_the_command_and_what_it_takes(self):
        cases = [
            ("load", "usage:  load <filename> <title>"),
            ("adaptive 1m 16m", "usage:  adaptive <nps> <hmin> <hmax> <pmin> <pmax>"),
            ("list P", "usage:  list AK|B|C|GM|IM|SP +name1 -name2 etc"),
        ]
        result = run("".join(line + "\n" for line, _ in cases) + "quit\n")
        for line, usage in cases:
            with self.subTest(line=line):
                self.assertIn(usage + "\n", result.stdout)

    def test_every_list_the_usage_names_exists(self):
        usage = run("list\nquit\n").stdout.split("usage:  list ", 1)[1].split()[0]
        names = usage.split("|")
        result = run("".join("list %s\n" % name for name in names) + "quit\n")
        self.assertNotIn("usage:", result.stdout)
        for name in names:
            self.assertIn("%s List:" % name, result.stdout)


class FileForm(unittest.TestCase):
    def test_lines_fit_the_reader_and_topics_are_closed(self):
        # The reader takes 127 characters a line, the newline included in
        # a line it reads whole; a longer line would come out in two.
        for number, line in enumerate(LINES, 1):
            self.assertLessEqual(len(line), 126, "line %d" % number)
        # A topic line can only stand behind an "<end>": a text line that
        # began with "<" would be taken for one by the topic search.
        for number, line in enumerate(LINES[1:], 2):
            if line.startswith("<") and line != "<end>":
                self.assertEqual(LINES[number - 2], "<end>", "line %d: %s" % (number, line))
        self.assertEqual(LINES[-1], "<end>")

    def test_lines_fit_a_console(self):
        # Pages are read at an 80-column console, which wraps a longer line
        # into the next one.
        for number, line in enumerate(LINES, 1):
            self.assertLessEqual(len(line), 79, "line %d" % number)


if __name__ == "__main__":
    unittest.main()
