// Tables made in memory by the maker's solver, once per process, and a
// reader of them that goes through the registry and the calculators alone.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "tablebases/maker/tbsolve.h"
#include "tablebases/tbindex.h"

// The library of every set made so far in this process.
inline MakerLibrary &MadeTables() {
  static MakerLibrary library{};
  return library;
}

// Makes the set of that name (and its sub-endings) unless made already.
inline const MakerTable &MakeTable(const char *name) {
  VInitEnumerations();
  int id = FindMakerSet(name);
  EXPECT_NE(id, 0) << name;
  char why[256] = "";
  const MakerTable *table = SolveSet(&MadeTables(), id, why, sizeof why);
  EXPECT_NE(table, nullptr) << why;
  static MakerTable none{};
  return table ? *table : none;
}

// The stored byte of the board position in set id, colours as the set
// names them (white = the first side), or 127 when the index is out of the
// table: the probe's side and index, the symmetric set's one table.
inline int StoredByte(int id, const int32_t *white, const int32_t *black, int wtm, int ep) {
  const PieceSetMember &m = piece_set_members[id];
  const MakerTable &table = MadeTables().tables.at(id);
  uint64_t index = (wtm ? m.index_wtm : m.index_btm)(white, black, ep, 0);
  const std::vector<int8_t> &values = table.values[m.flags & TB_SYMMETRIC ? 0 : (wtm ? 0 : 1)];
  return index < values.size() ? values[index] : 127;
}
