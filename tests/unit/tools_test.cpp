// The annotator's output pieces (assessments, diagrams, variation text,
// escaping) and the replay of real PGN files against an independent library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/make.h"
#include "interface/annotate.h"
#include "interface/option.h"
#include "interface/pgn.h"
#include "tests/unit/board_fixture.h"

namespace {

// Everything a writer put into a scratch file.
template <typename Writer>
std::string Capture(Writer write) {
  // The writer is run against a real stream, since the annotator's output functions take a FILE
  // pointer, and the result is read back as one string.
  FILE *file = tmpfile();
  write(file);
  std::string text;
  // Besides going back to the start, this is the repositioning that C requires between writing and
  // reading on one stream.
  rewind(file);
  // c is an int so that EOF stays distinct from a byte of 0xFF; it is narrowed only when appended.
  for (int c; (c = fgetc(file)) != EOF;) text += char(c);
  fclose(file);
  return text;
}

// Placement and side of the root position, as the first two FEN fields.
std::string Placement(const Position &position, int side) {
  // Indexed by man + 6, with black men negative and white men positive: -6 gives 'k', -1 gives
  // 'p', 1 gives 'P' and 6 gives 'K'. The dot at index 6 is a filler, because empty squares never
  // reach the lookup.
  static const char letters[] = "kqrbnp.PNBRQK";
  std::string text;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int man = position.board[SquareAt(rank, file)];
      if (man == 0) {
        empty++;
        continue;
      }
      // A run of empty squares is written before the man that ends it, so a rank with one man on
      // the e-file becomes "4P3".
      if (empty) text += char('0' + empty);
      empty = 0;
      text += letters[man + 6];
    }
    // A run that reaches the h-file has no man after it to write it out; a bare rank gives "8".
    if (empty) text += char('0' + empty);
    if (rank) text += '/';
  }
  return text + (side ? " w" : " b");
}

// The value is seen from the side to move, while the symbols name White or Black: 31 with Black to
// move is "=+". The limits 30, 70 and 150 themselves still belong to the milder symbol.
TEST(AnnotateVtoNAG, BoundsAreStrictAndFollowTheSideToMove) {
  struct Case {
    int value, wtm;
    const char *html, *pgn, *tex;
  } cases[] = {
      {151, 1, "+-", "$18", "\\wdecisive"},   {150, 1, "+/-", "$16", "\\wupperhand"},
      {71, 1, "+/-", "$16", "\\wupperhand"},  {70, 1, "+=", "$14", "\\wbetter"},
      {31, 1, "+=", "$14", "\\wbetter"},      {30, 1, "=", "$10", "\\equal"},
      {-30, 1, "=", "$10", "\\equal"},        {-31, 1, "=+", "$15", "\\bbetter"},
      {-71, 1, "-/+", "$17", "\\bupperhand"}, {-151, 1, "-+", "$19", "\\bdecisive"},
      {31, 0, "=+", "$15", "\\bbetter"},      {-151, 0, "+-", "$18", "\\wdecisive"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " wtm " << c.wtm);
    EXPECT_STREQ(AnnotateVtoNAG(c.value, c.wtm, 1, 0), c.html);
    EXPECT_STREQ(AnnotateVtoNAG(c.value, c.wtm, 0, 0), c.pgn);
    EXPECT_STREQ(AnnotateVtoNAG(c.value, c.wtm, 0, 1), c.tex);
    // With both flags set, the TeX form wins over HTML.
    EXPECT_STREQ(AnnotateVtoNAG(c.value, c.wtm, 1, 1), c.tex);
  }
}

using AnnotateBoardTest = BoardTest;

TEST_F(AnnotateBoardTest, DiagramsOfTheStartPosition) {
  std::string html = Capture([&](FILE *f) { AnnotatePositionHTML(tree_, 1, f); });
  // a8 is light (7 + 0 odd), b8 dark; e1 is dark, h1 light.
  size_t a8 = html.find("<TD><IMG ALT=\"*R\" SRC=\"bitmaps/wbr.gif\"></TD>\n");
  size_t b8 = html.find("<TD><IMG ALT=\"*N\" SRC=\"bitmaps/bbn.gif\"></TD>\n");
  ASSERT_NE(a8, std::string::npos);
  // b8 must start exactly where a8's cell ends, which proves the order of the files as well as the
  // contents.
  EXPECT_EQ(b8, a8 + strlen("<TD><IMG ALT=\"*R\" SRC=\"bitmaps/wbr.gif\"></TD>\n"));
  EXPECT_NE(html.find("<TD><IMG ALT=\"K\" SRC=\"bitmaps/bwk.gif\"></TD>\n"), std::string::npos);
  EXPECT_NE(html.find("<TD><IMG ALT=\"R\" SRC=\"bitmaps/wwr.gif\"></TD>\n</TR>"),
            std::string::npos);
  EXPECT_NE(html.find("<TD><IMG ALT=\" \" SRC=\"bitmaps/wsq.gif\"></TD>"), std::string::npos);
  size_t cells = 0;
  for (size_t at = html.find("<TD>"); at != std::string::npos; at = html.find("<TD>", at + 1))
    cells++;
  EXPECT_EQ(cells, 64u);
  EXPECT_NE(html.find("</TABLE>\n<H2>White to move.</H2>\n<BR>\n"), std::string::npos);

  std::string tex = Capture([&](FILE *f) { AnnotatePositionTeX(tree_, 0, f); });
  // Position 0 means that nothing comes before the diagram. In the empty sixth rank, light squares
  // are blanks and dark ones stars, starting with light a6.
  EXPECT_EQ(tex.find("\\begin{diagram}\n\\board\n   {rnbqkbnr}\n   {pppppppp}\n   { * * * *}\n"),
            0u);
  EXPECT_NE(tex.find("   {PPPPPPPP}\n   {RNBQKBNR}\n\\end{diagram}\n"), std::string::npos);
  EXPECT_NE(tex.find("{\\small Black to move.\n}"), std::string::npos);
}

TEST_F(AnnotateBoardTest, FormatPVNumbersMovesAndLeavesThePositionAlone) {
  SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  const Position before = tree_->position;
  // The line starts at ply 1, so that ply needs the root's status before the moves can be
  // followed.
  tree_->status[1] = tree_->status[0];
  Path pv = {};
  pv.path[1] = MakeMoveWord(G8, F6, knight);
  pv.path[2] = MakeMoveWord(E4, E5, pawn);
  pv.path[3] = MakeMoveWord(F6, D5, knight);
  // pathl is the index of the last move, not a count from zero: path[0] stays unused.
  pv.pathl = 3;
  shared->move_number = 12;
  shared->display_options |= DISPLAY_MOVENUM;
  EXPECT_STREQ(FormatPV(tree_, 0, pv), " 12. ... Nf6 13. e5 Nd5");
  shared->display_options &= ~DISPLAY_MOVENUM;
  EXPECT_STREQ(FormatPV(tree_, 0, pv), " Nf6 e5 Nd5");
  // The root position must be byte for byte what it was before both calls.
  EXPECT_EQ(memcmp(&before, &tree_->position, sizeof(Position)), 0);
}

TEST(AnnotateEscape, OutsideTextCannotBreakTheOutputForm) {
  EXPECT_STREQ(EscapeHTML("<script>a & \"b\" 'c'</script>"),
               "&lt;script&gt;a &amp; &quot;b&quot; &#39;c&#39;&lt;/script&gt;");
  EXPECT_STREQ(EscapeTeX("50% of $x_1$ & {#} \\ ^~"),
               "50\\% of \\$x\\_1\\$ \\& \\{\\#\\} \\textbackslash{} \\^{}\\~{}");
  EXPECT_STREQ(EscapePGN("a \"b\" \\ {c}"), "a \\\"b\\\" \\\\ {c}");
  // Escapes the file already held stay as they are; a lone one is completed.
  EXPECT_STREQ(EscapePGN("Back \\\\ room \\\" x \\"), "Back \\\\ room \\\" x \\\\");
  EXPECT_STREQ(EscapePGNComment("x} {y"), "x) (y");
  // Long text is cut to the buffer, never written past it.
  std::string lots(5000, '&');
  // Each ampersand grows to five characters, so the full result would need 25000; the length must
  // leave room for the terminator within 1024.
  EXPECT_LT(strlen(EscapeHTML(lots.c_str())), 1024u);
  std::string percent(5000, '%');
  EXPECT_LT(strlen(EscapeTeX(percent.c_str())), 1024u);
  std::string quotes(5000, '"');
  EXPECT_LT(strlen(EscapePGN(quotes.c_str())), 1024u);
}

using PgnReplayTest = BoardTest;

// Replays every game of file as the annotator does, each from the standard
// array or its own FEN position, and returns "half-moves placement side"
// for each game's final position.
std::vector<std::string> ReplayGames(SearchTree *tree, const std::string &name) {
  // ReadPGN works one item ahead: result tells what was just read, and a move's text waits in
  // command_line for ReadNextMove. Tags are skipped first, then moves are played until something
  // else turns up.
  std::vector<std::string> finals;
  FILE *input = fopen(name.c_str(), "r");
  if (!input) return finals;
  ReadPGN(nullptr, PGN_NEXT);
  int result = ReadPGN(input, PGN_NEXT);
  while (result != PGN_END) {
    while (result == PGN_TAG) result = ReadPGN(input, PGN_NEXT);
    // Tags with no game after them add no entry.
    if (result == PGN_END) break;
    InitializeChessBoard(&tree->status[0]);
    // A game with its own FEN takes its side from the global wtm; without one, White starts.
    int side = initial_position[0] ? wtm : 1;
    int plies = 0;
    for (;;) {
      int move = ReadNextMove(tree, command_line, 0, side);
      // A move that can't be read ends the replay here, but result is still PGN_MOVE; the loop
      // after push_back then skips the rest of that game's moves, so they aren't taken for a new
      // game.
      if (move <= 0) break;
      MakeMoveRoot(tree, move, side);
      side = Flip(side);
      plies++;
      result = ReadPGN(input, PGN_NEXT);
      if (result != PGN_MOVE) break;
    }
    // side has already been flipped after the last move, so it is the side to move in the final
    // position.
    finals.push_back(std::to_string(plies) + " " + Placement(tree->position, side));
    while (result == PGN_MOVE) result = ReadPGN(input, PGN_NEXT);
  }
  fclose(input);
  return finals;
}

std::vector<std::string> ReadLines(const std::string &name) {
  std::vector<std::string> lines;
  std::ifstream in(name);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(PgnReplayTest, PublicCollectionReachesTheIndependentFinalPositions) {
  const std::string data = OSTREL_TEST_DATA;
  std::vector<std::string> expected = ReadLines(data + "/london1851.finals");
  // A missing or shortened list fails here, before the comparison by index.
  ASSERT_EQ(expected.size(), 251u);
  std::vector<std::string> finals = ReplayGames(tree_, data + "/london1851.pgn");
  ASSERT_EQ(finals.size(), expected.size());
  for (size_t i = 0; i < finals.size(); i++) EXPECT_EQ(finals[i], expected[i]) << "game " << i + 1;
}

TEST_F(PgnReplayTest, SetUpPositionsStayWithTheirOwnGame) {
  const std::string data = OSTREL_TEST_DATA;
  std::vector<std::string> expected = ReadLines(data + "/pgn_setup.finals");
  std::vector<std::string> finals = ReplayGames(tree_, data + "/pgn_setup.pgn");
  EXPECT_EQ(finals, expected);
  // The FEN is global and would otherwise set the start for a later test's games.
  initial_position[0] = 0;
}

}  // namespace
