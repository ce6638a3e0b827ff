#!/usr/bin/env python3
"""The EPD kit's boundary: its files include only the kit's own headers and
the standard library, also through the headers that they include.

Usage: check_epd_kit.py [SOURCE_ROOT]. Prints a line for each include that
crosses the boundary, with the file, the line and the include, and through
which of the kit's headers it is reached (epd/epdfile.cpp:12: includes
"epd/x.h", which includes "common/records.h" (epd/x.h:9), outside the kit
and the standard library), and exits 1 when there is any; else it says how
many files it read and exits 0.
"""
import pathlib
import re
import sys

# The glue joins the kit to the engine and may include anything; every other
# file of epd/ is the kit's. epd/epdglue.cpp and epd/epdglue.h, the glue's
# dispatch, bear the kit's prefix but are the glue's.
GLUE_PATTERNS = ("epd/eg*.cpp", "epd/eg*.h", "epd/epdglue.cpp", "epd/epdglue.h")
SOURCE_SUFFIXES = (".cpp", ".h")

# The headers of the C++ standard library, with the C library's in both forms.
C_LIBRARY = (
    "assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal "
    "stdalign stdarg stdatomic stdbool stddef stdint stdio stdlib string tgmath time uchar "
    "wchar wctype"
).split()
STANDARD_HEADERS = set(
    (
        "algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex "
        "concepts condition_variable coroutine deque exception execution expected filesystem "
        "format forward_list fstream functional future initializer_list iomanip ios iosfwd "
        "iostream istream iterator latch limits list locale map memory memory_resource mutex new "
        "numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator "
        "semaphore set shared_mutex source_location span spanstream sstream stack stacktrace "
        "stdexcept stdfloat stop_token streambuf string string_view strstream syncstream "
        "system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set "
        "utility valarray variant vector version"
    ).split()
    + ["c" + name for name in C_LIBRARY]
    + [name + ".h" for name in C_LIBRARY]
)

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]*)"|<([^>]*)>|(.*))')


def includes(root, path):
    """(line number, include text, resolved file or None, standard) of each include of path."""
    found = []
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match is None:
            continue
        quoted, angled, other = match.groups()
        if quoted is not None:
            # As the compiler looks: beside the including file, then from the root.
            places = [path.parent / quoted, root / quoted]
            target = next((p.resolve() for p in places if p.is_file()), None)
            found.append((number, '"%s"' % quoted, target, False))
        elif angled is not None:
            found.append((number, "<%s>" % angled, None, angled in STANDARD_HEADERS))
        else:
            # An include through a macro could name anything.
            found.append((number, other.strip(), None, False))
    return found


def crossings(root, path, kit, glue):
    """(line number, description) of each include of path that leaves the kit's ground,
    following the kit's own headers; each crossing is named once, by its shortest path."""
    best = {}
    for number, include, target, standard in includes(root, path):
        # Through the kit's headers, each read once from this include.
        stack = [(include, target, standard, [])]
        seen = set()
        while stack:
            text, file, standard, via = stack.pop()
            if standard:
                continue
            if file is not None and file in kit:
                if file not in seen:
                    seen.add(file)
                    here = file.relative_to(root).as_posix()
                    for n, t, f, s in includes(root, file):
                        stack.append((t, f, s, via + ["%s (%s:%d)" % (t, here, n)]))
                continue
            key = (None, text) if file is None else (file, "")
            rank = (len(via), number)
            if key not in best or rank < best[key][0]:
                best[key] = (rank, number, include, via, file is not None and file in glue)
    found = []
    for _, number, include, via, in_glue in sorted(best.values(), key=lambda b: b[0][::-1]):
        chain = "".join(", which includes " + step for step in via)
        why = "the glue's, outside the kit" if in_glue else "outside the kit and the standard library"
        found.append((number, "includes %s%s, %s" % (include, chain, why)))
    return found


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else ".").resolve()
    glue = {p.resolve() for pattern in GLUE_PATTERNS for p in root.glob(pattern)}
    kit = {p.resolve() for p in (root / "epd").glob("*") if p.is_file()} - glue
    sources = sorted(p for p in kit if p.suffix in SOURCE_SUFFIXES)
    if not sources:
        print("check_epd_kit: no kit files under %s" % root)
        return 1
    bad = 0
    for path in sources:
        for number, description in crossings(root, path, kit, glue):
            print("%s:%d: %s" % (path.relative_to(root).as_posix(), number, description))
            bad += 1
    if bad:
        print("check_epd_kit: %d include(s) leave the EPD kit" % bad)
        return 1
    print("check_epd_kit: %d kit files include only the kit and the standard library (%d glue"
          " files not checked)" % (len(sources), len(glue)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
