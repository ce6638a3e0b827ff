// The checked readers of numbers in command words: the whole word is the
// number, nothing wraps, and a refusal leaves the value alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/numbers.h"

namespace {

// No case spells this number, so finding it afterwards shows that the reader stored nothing.
constexpr int64_t UNTOUCHED = -424242;

struct NumberCase {
  const char *text;
  int64_t low, high;
  int ok;
  int64_t value;  // what *value holds afterwards
};

// Both bounds are inclusive, hence the pairs 60 and 61, or 2147483647 and 2147483648. The value
// 99999999999 is there because its low 32 bits, 99999999999 - 23 * 4294967296 = 1215752191, would
// pass the range check if the number were narrowed first.
const NumberCase number_cases[] = {
    {"0", 0, 60, 1, 0},
    {"60", 0, 60, 1, 60},
    {"+7", 0, 60, 1, 7},
    {"-5", -10, 10, 1, -5},
    {"007", 0, 60, 1, 7},
    // Just outside the range, on either side.
    {"61", 0, 60, 0, UNTOUCHED},
    {"-1", 0, 60, 0, UNTOUCHED},
    {"-5", 0, 60, 0, UNTOUCHED},
    // Once read as 1215752191 by an int conversion.
    {"99999999999", 0, INT32_MAX, 0, UNTOUCHED},
    {"2147483647", 0, INT32_MAX, 1, INT32_MAX},
    {"2147483648", 0, INT32_MAX, 0, UNTOUCHED},
    {"-2147483648", INT32_MIN, INT32_MAX, 1, INT32_MIN},
    // Beyond 64 bits, read as no number rather than the largest one.
    {"99999999999999999999", INT64_MIN, INT64_MAX, 0, UNTOUCHED},
    {"9223372036854775807", INT64_MIN, INT64_MAX, 1, INT64_MAX},
    // A leading number with anything after it is no number.
    {"5x", 0, 60, 0, UNTOUCHED},
    {"1e300", 0, 60, 0, UNTOUCHED},
    {"1.5", 0, 60, 0, UNTOUCHED},
    {"10k", 0, 100000, 0, UNTOUCHED},
    {" 5", 0, 60, 0, UNTOUCHED},
    {"0x10", 0, 60, 0, UNTOUCHED},
    {"", 0, 60, 0, UNTOUCHED},
    {"-", -10, 10, 0, UNTOUCHED},
    {"+", 0, 10, 0, UNTOUCHED},
    {"--5", -10, 10, 0, UNTOUCHED},
    {"abc", 0, 60, 0, UNTOUCHED},
};

TEST(ReadNumber, WholeWordWithinItsRange) {
  for (const auto &c : number_cases) {
    // Set afresh for each case, so a value stored by an earlier case cannot satisfy a later one.
    int64_t value = UNTOUCHED;
    EXPECT_EQ(ReadNumber(c.text, c.low, c.high, &value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// The refused forms include some that strtod would accept. "0x1p3" is 8 and lies within 0 to 10,
// so only its spelling rules it out; "1e400" overflows a double; "nan" compares false with both
// bounds, so a check that only looks for values outside them would let it through.
TEST(ReadDecimal, WholeWordWithinItsRange) {
  const struct {
    const char *text;
    double low, high;
    int ok;
    double value;
  } cases[] = {
      {"0.5", 0, 10, 1, 0.5},     {"2", 0, 10, 1, 2.0},     {"-1.25", -2, 2, 1, -1.25},
      {".5", 0, 1, 1, 0.5},       {"1e1", 0, 10, 1, 10.0},  {"10", 0, 10, 1, 10.0},
      {"10.01", 0, 10, 0, -9.0},  {"-0.1", 0, 10, 0, -9.0}, {"1e300", 0, 1e6, 0, -9.0},
      {"1e400", 0, 1e6, 0, -9.0}, {"inf", 0, 1e9, 0, -9.0}, {"nan", -1e9, 1e9, 0, -9.0},
      {"0x1p3", 0, 10, 0, -9.0},  {"0.5s", 0, 10, 0, -9.0}, {"1e", 0, 10, 0, -9.0},
      {".", 0, 10, 0, -9.0},      {"", 0, 10, 0, -9.0},     {"1..2", 0, 10, 0, -9.0},
  };
  for (const auto &c : cases) {
    double value = -9.0;
    EXPECT_EQ(ReadDecimal(c.text, c.low, c.high, &value), c.ok) << '"' << c.text << '"';
    // Exact comparison works because the accepted values, such as 0.5 and -1.25, have exact binary
    // forms.
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// K and M may each appear once, in either case and either order, so "1KM" and "1mk" both give 1024
// * 1048576 = 1073741824. The range applies to the multiplied size: "65K" is 66560 and exceeds
// 64K, while "16383" is one short of 16K. Unlike ReadNumber, a leading plus sign is refused.
TEST(ReadSize, SuffixesMultiplyAndNothingWraps) {
  // UNSET plays the part of UNTOUCHED: no accepted case yields 77.
  constexpr uint64_t KB = 1024, MB = 1048576, UNSET = 77;
  const struct {
    const char *text;
    uint64_t low, high;
    int ok;
    uint64_t value;
  } cases[] = {
      {"49152", 0, UINT64_MAX, 1, 49152},
      {"48K", 0, UINT64_MAX, 1, 48 * KB},
      {"48k", 0, UINT64_MAX, 1, 48 * KB},
      {"64M", 0, UINT64_MAX, 1, 64 * MB},
      {"1KM", 0, UINT64_MAX, 1, KB * MB},
      {"1mk", 0, UINT64_MAX, 1, KB * MB},
      {"0", 0, UINT64_MAX, 1, 0},
      {"16K", 16 * KB, 64 * KB, 1, 16 * KB},
      {"16383", 16 * KB, 64 * KB, 0, UNSET},
      {"65K", 16 * KB, 64 * KB, 0, UNSET},
      // Once read as 0 bytes, or as the largest size.
      {"-1", 0, UINT64_MAX, 0, UNSET},
      {"99999999999999999999M", 0, UINT64_MAX, 0, UNSET},
      {"18446744073709551615", 0, UINT64_MAX, 1, UINT64_MAX},
      {"17592186044416M", 0, UINT64_MAX, 0, UNSET},  // 2^44 x 2^20 wraps 64 bits
      {"1MM", 0, UINT64_MAX, 0, UNSET},
      {"1KK", 0, UINT64_MAX, 0, UNSET},
      {"1.5M", 0, UINT64_MAX, 0, UNSET},
      {"1G", 0, UINT64_MAX, 0, UNSET},
      {"1e300", 0, UINT64_MAX, 0, UNSET},
      {"64MB", 0, UINT64_MAX, 0, UNSET},
      {"M", 0, UINT64_MAX, 0, UNSET},
      {"", 0, UINT64_MAX, 0, UNSET},
      {"+5", 0, UINT64_MAX, 0, UNSET},
  };
  for (const auto &c : cases) {
    uint64_t value = UNSET;
    EXPECT_EQ(ReadSize(c.text, c.low, c.high, &value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// The one wording, with the range as the user would type it.
TEST(ReadArgument, RefusalNamesTheRange) {
  // Five calls are captured but four lines are expected, because the accepted "12" must print
  // nothing.
  int value = 3;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadIntArgument("sd", "-5", 0, 60, &value), 0);
  EXPECT_EQ(ReadIntArgument("sd", "12", 0, 60, &value), 1);
  double seconds = 1.0;
  EXPECT_EQ(ReadDecimalArgument("st", "1e300", 0, 2592000, &seconds), 0);
  uint64_t bytes = 5;
  // The upper bound is 2^40 bytes, and 2^40 / 2^20 = 1048576, which is why it prints as 1048576M.
  EXPECT_EQ(ReadSizeArgument("cache", "-1", 0, uint64_t(1) << 40, &bytes), 0);
  // A bound is shortened only when it divides evenly: 49152 is 48 * 1024 and prints as 48K, while
  // 100 stays as it is. The low bound exceeds the high one here, which does not matter as the two
  // are only printed.
  PrintSizeRangeError("hash", 49152, 100);
  // Capture ends before the checks, so that a failure message goes to the real output and not into
  // the captured text.
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(value, 12);
  EXPECT_EQ(seconds, 1.0);
  EXPECT_EQ(bytes, 5u);
  EXPECT_EQ(printed,
            "ERROR: sd takes 0 to 60\n"
            "ERROR: st takes 0 to 2592000\n"
            "ERROR: cache takes 0 to 1048576M\n"
            "ERROR: hash takes 48K to 100\n");
}

}  // namespace
