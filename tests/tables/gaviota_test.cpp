// Every legal position of the five 3-man sets, either side to move, valued
// alike by our made tables and by the independent 3-man tables of Debian's
// gaviotatb package, probed through its own library.
#include <sys/stat.h>

#include <string>

#include "tests/tables/made_tables.h"

#ifdef OSTREL_HAVE_GAVIOTATB
#include <gtb-probe.h>
#endif

#ifdef OSTREL_HAVE_GAVIOTATB
namespace {

const char *const gaviota_dir = "/usr/share/gaviotatb/gtb4";

bool Adjacent(int a, int b) { return std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1; }

// Our byte from their distance to mate in plies, for the side to move.
int ByteFromPlies(unsigned info, unsigned plies, int wtm) {
  if (info == tb_DRAW) return 0;
  bool mover_wins = (info == tb_WMATE) == (wtm == 1);
  return mover_wins ? 127 - int(plies + 1) / 2 : -126 + int(plies) / 2;
}

}  // namespace
#endif

TEST(GaviotaReference, EveryThreeManPositionAgrees) {
#ifndef OSTREL_HAVE_GAVIOTATB
  GTEST_SKIP() << "libgaviotatb-dev is not installed: the 3-man reference check is skipped";
#else
  struct stat st;
  if (stat(gaviota_dir, &st) != 0)
    GTEST_SKIP() << gaviota_dir
                 << " is missing (package gaviotatb): the 3-man reference check is skipped";
  const char **paths = tbpaths_init();
  paths = tbpaths_add(paths, gaviota_dir);
  tb_init(0, tb_CP4, paths);
  tbcache_init(32 * 1024 * 1024, 0);
  ASSERT_TRUE(tb_is_initialized());
  const struct {
    const char *name;
    int type;  // of the white man
  } sets[] = {{"kpk", 1}, {"knk", 2}, {"kbk", 3}, {"krk", 4}, {"kqk", 5}};
  for (const auto &set : sets) {
    MakeTable(set.name);
    int id = FindMakerSet(set.name);
    long compared = 0, differ = 0;
    for (int wk = 0; wk < 64; wk++)
      for (int bk = 0; bk < 64; bk++)
        for (int man = 0; man < 64; man++) {
          if (wk == bk || wk == man || bk == man || Adjacent(wk, bk)) continue;
          if (set.type == 1 && (man < 8 || man >= 56)) continue;
          for (int wtm = 0; wtm < 2; wtm++) {
            unsigned wsq[3] = {unsigned(wk), unsigned(man), tb_NOSQUARE},
                     bsq[2] = {unsigned(bk), tb_NOSQUARE};
            unsigned char wpc[3] = {tb_KING, (unsigned char)set.type, tb_NOPIECE},
                          bpc[2] = {tb_KING, tb_NOPIECE};
            unsigned info = 0, plies = 0;
            // Their probe refuses positions whose side not to move is in check.
            if (!tb_probe_hard(wtm ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE,
                               wsq, bsq, wpc, bpc, &info, &plies))
              continue;
            if (info == tb_FORBID || info == tb_UNKNOWN) continue;
            int32_t white[16] = {}, black[16] = {};
            white[15] = wk;
            black[15] = bk;
            const int slot[6] = {
                0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT, TB_QUEEN_SLOT};
            white[slot[set.type]] = man;
            int ours = StoredByte(id, white, black, wtm, TB_NO_EP);
            int theirs = ByteFromPlies(info, plies, wtm);
            compared++;
            if (ours != theirs && differ++ < 5)
              ADD_FAILURE() << set.name << " wk " << wk << " man " << man << " bk " << bk << " wtm "
                            << wtm << ": ours " << ours << ", theirs " << theirs;
          }
        }
    EXPECT_EQ(differ, 0) << set.name;
    EXPECT_GT(compared, 40000) << set.name;
  }
  tbcache_done();
  tb_done();
  tbpaths_done(paths);
#endif
}
