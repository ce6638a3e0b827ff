// The diagram images that the HTML annotation's pages show: GIF files,
// compiled in so that the annotator can write them wherever a page goes.
#pragma once

#include <cstddef>

struct AnnotateBitmap {
  const char *name;  // file name in bitmaps/, as the diagrams give it
  const unsigned char *bytes;
  size_t size;
};

inline constexpr int ANNOTATE_BITMAP_COUNT = 26;

// The empty square and the twelve men, on a light square ("w...") and on a dark one ("b...").
extern const AnnotateBitmap annotate_bitmaps[ANNOTATE_BITMAP_COUNT];
