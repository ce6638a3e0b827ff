// The table maker's set handling: names as the registry spells them, and
// the sets it refuses with a reason instead of making a wrong table.
#include <gtest/gtest.h>

#include <cstring>

#include "tablebases/maker/tbsolve.h"

TEST(TableMakerSets, NamesAreTheRegistrysExactly) {
  EXPECT_EQ(FindMakerSet("kqk"), 5);
  EXPECT_EQ(FindMakerSet("krkp"), 12);
  EXPECT_EQ(FindMakerSet("KQK"), 0);   // case matters, as for the file names
  EXPECT_EQ(FindMakerSet("kpkr"), 0);  // the weaker side is never first
  EXPECT_EQ(FindMakerSet("kqkrx"), 0);
  EXPECT_EQ(FindMakerSet(""), 0);
}

TEST(TableMakerSets, RefusesWhatItCannotMake) {
  const struct {
    const char *name;
    const char *reason;  // part of the message
  } refused[] = {
      {"krnknn", "16-bit"},       // 16-bit entries
      {"krbkbn", "split"},        // split into extents
      {"knnknn", "more than 5"},  // six men
  };
  for (const auto &r : refused) {
    int id = FindMakerSet(r.name);
    ASSERT_NE(id, 0) << r.name;
    MakerSet set;
    char why[200] = "";
    EXPECT_FALSE(DescribeMakerSet(id, &set, why, sizeof why)) << r.name;
    EXPECT_NE(std::strstr(why, r.reason), nullptr) << r.name << ": " << why;
    MakerLibrary library{};
    why[0] = 0;
    EXPECT_EQ(SolveSet(&library, id, why, sizeof why), nullptr) << r.name;
    EXPECT_NE(why[0], 0) << r.name;
  }
  MakerSet set;
  char why[200] = "";
  ASSERT_TRUE(DescribeMakerSet(FindMakerSet("kppkp"), &set, why, sizeof why)) << why;
  EXPECT_EQ(set.men, 5);
  EXPECT_TRUE(set.en_passant);
  EXPECT_EQ(set.tables, 2);
  ASSERT_TRUE(DescribeMakerSet(FindMakerSet("kbnkp"), &set, why, sizeof why)) << why;
  EXPECT_FALSE(set.en_passant);  // a pawn on one side only
  ASSERT_TRUE(DescribeMakerSet(FindMakerSet("krkr"), &set, why, sizeof why)) << why;
  EXPECT_EQ(set.tables, 1);
}
