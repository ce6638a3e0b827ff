// The made tables of the sets of up to four men, read from the plain files
// that the tables.make test wrote with tbmake (made in memory where a file
// is missing), and a reader of them that goes through the registry and the
// calculators alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tablebases/maker/tbsolve.h"
#include "tablebases/tbindex.h"

#ifndef OSTREL_MADE_TABLES
#define OSTREL_MADE_TABLES "made-tables"
#endif

// Reads a whole plain table file; false when it is missing or its size is
// not the table's.
inline bool ReadMadeFile(const std::string &path, std::vector<int8_t> *values, uint64_t entries) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  values->resize(entries);
  bool ok = std::fread(values->data(), 1, entries, f) == entries && std::fgetc(f) == EOF;
  std::fclose(f);
  return ok;
}

// The library of the made sets, each read (or made) on first use.
inline MakerLibrary &MadeTables() {
  static MakerLibrary library{};
  return library;
}

// The made table of set id: its files, or made in memory when they are
// missing.
inline const MakerTable &MadeTable(int id) {
  MakerTable &table = MadeTables().tables[id];
  if (table.made) return table;
  VInitEnumerations();
  const PieceSetMember &m = piece_set_members[id];
  bool ok = true;
  for (int t = 0; t < (m.flags & TB_SYMMETRIC ? 1 : 2); t++)
    ok = ok && ReadMadeFile(std::string(OSTREL_MADE_TABLES) + "/" + m.name + (t ? ".nbb" : ".nbw"),
                            &table.values[t], m.entries[t]);
  if (ok) {
    table.made = true;
    table.longest_win = 0;
    for (int t = 0; t < 2; t++)
      for (int8_t b : table.values[t])
        if (b > 0) table.longest_win = std::max(table.longest_win, 127 - b);
    return table;
  }
  table = MakerTable{};
  char why[256] = "";
  if (!SolveSets(&MadeTables(), {id}, 4, why, sizeof why)) ADD_FAILURE() << why;
  return table;
}

inline const MakerTable &MakeTable(const char *name) {
  int id = FindMakerSet(name);
  EXPECT_NE(id, 0) << name;
  return MadeTable(id);
}

// The stored byte of the board position in set id, colours as the set
// names them (white = the first side), or 127 when the index is out of the
// table: the probe's side and index, the symmetric set's one table.
inline int StoredByte(int id, const int32_t *white, const int32_t *black, int wtm, int ep) {
  const PieceSetMember &m = piece_set_members[id];
  const MakerTable &table = MadeTable(id);
  uint64_t index = (wtm ? m.index_wtm : m.index_btm)(white, black, ep, 0);
  const std::vector<int8_t> &values = table.values[m.flags & TB_SYMMETRIC ? 0 : (wtm ? 0 : 1)];
  return index < values.size() ? values[index] : 127;
}
