#include <gtest/gtest.h>

#include "tablebases/tbformat.h"

// One byte c leaves the register at table entry c, so single bytes show the table.
TEST(TbChecksum, KnownValues) {
  const uint8_t zero = 0, one = 1;
  EXPECT_EQ(CRC32(&zero, 1, 0), 0x2D02EF8Du);
  EXPECT_EQ(CRC32(&one, 1, 0), 0x5A05DF1Bu);
  EXPECT_EQ(CRC32(reinterpret_cast<const uint8_t *>("abc"), 3, 0), 0xCADBBEC2u);
  EXPECT_EQ(CRC32(nullptr, 0, 0), 0u);
  EXPECT_EQ(CRC32(reinterpret_cast<const uint8_t *>("abc"), 3, 12345), 0xCADBBEC2u);
}
