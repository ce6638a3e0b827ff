"""The EPD kit's boundary check (tests/tools/check_epd_kit.py) on small source
trees: what it reports, through which header, and what it leaves to the glue."""

import os
import subprocess
import sys
import unittest

from harness import make_dir

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "check_epd_kit.py")

HEADERS = {
    "common/records.h": "#pragma once\n",
    "epd/epd.h": "#pragma once\n#include <cstdint>\n",
    "epd/eghost.h": '#pragma once\n#include "common/records.h"\n#include "epd/epd.h"\n',
}


def check(files):
    root = make_dir(dict(HEADERS, **files))
    out = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
    return out.returncode, out.stdout


class TestEPDKitBoundary(unittest.TestCase):
    def test_crossings_named_with_the_header_that_leads_to_them(self):
        cases = [
            # Through one of the kit's own headers, and through two.
            ({"epd/epdkit.h": '#pragma once\n#include "epd/epd.h"\n#include <unistd.h>\n',
              "epd/epdfile.cpp": '#include <cstdio>\n#include "epd/epdkit.h"\n'},
             ['epd/epdfile.cpp:2: includes "epd/epdkit.h", which includes <unistd.h>'
              " (epd/epdkit.h:3), outside the kit and the standard library",
              "epd/epdkit.h:3: includes <unistd.h>, outside the kit and the standard library"]),
            ({"epd/a.h": '#include "epd/b.h"\n', "epd/b.h": '#include "epd/a.h"\n#include "x.h"\n',
              "epd/epdone.cpp": '#include "epd/a.h"\n'},
             ['epd/a.h:1: includes "epd/b.h", which includes "x.h" (epd/b.h:2), outside the kit'
              " and the standard library",
              'epd/b.h:2: includes "x.h", outside the kit and the standard library',
              'epd/epdone.cpp:1: includes "epd/a.h", which includes "epd/b.h" (epd/a.h:1),'
              ' which includes "x.h" (epd/b.h:2), outside the kit and the standard library']),
            # A glue header is no kit header, whatever it includes.
            ({"epd/epdtwo.cpp": '#include "epd/eghost.h"\n'},
             ['epd/epdtwo.cpp:1: includes "epd/eghost.h", the glue\'s, outside the kit']),
        ]
        for files, lines in cases:
            code, out = check(files)
            self.assertEqual(code, 1, out)
            self.assertEqual(out.splitlines()[:-1], lines)
            self.assertEqual(out.splitlines()[-1],
                             "check_epd_kit: %d include(s) leave the EPD kit" % len(lines))

    def test_the_glue_may_reach_the_engine(self):
        code, out = check({
            "epd/epdglue.cpp": '#include "epd/eghost.h"\n#include "common/records.h"\n',
            "epd/epdglue.h": '#include "common/records.h"\n',
            "epd/egcomm.cpp": '#include "common/records.h"\n',
            "epd/epdfile.cpp": '#include <filesystem>\n#include "epd/epd.h"\n',
        })
        self.assertEqual(code, 0, out)
        self.assertEqual(out, "check_epd_kit: 2 kit files include only the kit and the standard"
                         " library (4 glue files not checked)\n")


if __name__ == "__main__":
    unittest.main()
