#include "tablebases/tbformat.h"

static uint32_t crc_table[256];
static bool crc_table_built = false;

void CRC32_init() {
  if (crc_table_built) return;
  // The table of the complemented byte: entry i is the usual reflected
  // entry of 255 - i, so the update needs no XOR of its own.
  for (int i = 0; i < 256; i++) {
    uint32_t r = uint32_t(255 - i);
    for (int bit = 0; bit < 8; bit++) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    crc_table[i] = r;
  }
  crc_table_built = true;
}

uint32_t CRC32(const uint8_t *data, size_t length, uint32_t start) {
  CRC32_init();
  uint32_t r = 0;
  for (size_t i = 0; i < length; i++) r = crc_table[(r ^ data[i]) & 0xFF] ^ (r >> 8);
  return r;
}
