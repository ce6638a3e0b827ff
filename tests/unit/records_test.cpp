/*
 * Checks that the fields packed by MakeMoveWord read back unchanged, for a quiet push and a
 * capturing promotion.
 */
#include <gtest/gtest.h>

#include "common/records.h"

TEST(Records, MoveWordFields) {
  const int move = MakeMoveWord(E2, E4, pawn);
  EXPECT_EQ(From(move), E2);
  EXPECT_EQ(To(move), E4);
  EXPECT_EQ(Piece(move), pawn);
  EXPECT_EQ(CaptureOrPromote(move), 0);
  EXPECT_EQ(Promote(MakeMoveWord(A7, B8, pawn, knight, queen)), queen);
  EXPECT_EQ(Captured(MakeMoveWord(A7, B8, pawn, knight, queen)), knight);
}
