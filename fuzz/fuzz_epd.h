// The EPD kit started once per fuzz process, and the checks its targets
// share. The kit needs nothing of the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "epd/epdkit.h"

inline void FuzzStartKit() {
  static const bool started = [] {
    EPDInit();
    return true;
  }();
  (void)started;
}

// A check that failed: the input is a finding.
inline void FuzzFail(const char *what) {
  fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}

// The input as text, up to its first NUL, cut to length bytes.
inline std::string FuzzText(const uint8_t *data, size_t size, size_t length) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, strlen(text.c_str()));
  return text.substr(0, length);
}

// Every legal move's canonical SAN decodes back to that move.
inline void FuzzCheckSANRoundTrip() {
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    char san[EPD_SAN_SIZE];
    EPDSANEncode(&epd_kit.list_first[i], san);
    const EPDMove *back = EPDSANDecodeFlex(san);
    if (back == nullptr || !EPDSameMoveRef(back, &epd_kit.list_first[i]))
      FuzzFail("canonical SAN does not decode to its move");
  }
}
