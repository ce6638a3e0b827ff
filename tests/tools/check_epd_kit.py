#!/usr/bin/env python3
"""The EPD kit's boundary: its files include only epd/ and the standard library.

Usage: check_epd_kit.py [SOURCE_ROOT]. Prints a line for each include that
crosses the boundary, with the file, the line and the include
(epd/epdfile.cpp:12: includes "interface/game.h", outside epd/ and the
standard library), and exits 1 when there is any; else it says how many files
it read and exits 0.
"""
import pathlib
import re
import sys

# The kit: its sources and its two headers. The glue's files (epd/eg*) reach
# the engine; epd/epdglue.cpp, the glue's dispatch, bears the kit's prefix and
# keeps its rule too.
KIT_PATTERNS = ("epd/epd*.cpp", "epd/epd.h", "epd/epdkit.h")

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


def crossings(root, path):
    """(line number, include text) of each include of path that leaves the kit's ground."""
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
            if target is None or (root / "epd") not in target.parents:
                found.append((number, '"%s"' % quoted))
        elif angled is not None:
            if angled not in STANDARD_HEADERS:
                found.append((number, "<%s>" % angled))
        else:
            # An include through a macro could name anything.
            found.append((number, other.strip()))
    return found


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else ".").resolve()
    files = sorted({p for pattern in KIT_PATTERNS for p in root.glob(pattern)})
    if not files:
        print("check_epd_kit: no kit files under %s" % root)
        return 1
    bad = 0
    for path in files:
        for number, include in crossings(root, path):
            print("%s:%d: includes %s, outside epd/ and the standard library"
                  % (path.relative_to(root).as_posix(), number, include))
            bad += 1
    if bad:
        print("check_epd_kit: %d include(s) leave the EPD kit" % bad)
        return 1
    print("check_epd_kit: %d files include only epd/ and the standard library" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
