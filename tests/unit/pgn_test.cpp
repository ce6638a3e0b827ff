/*
 * Feeds PGN text to ReadPGN, mostly through temporary files, and checks the result code, the word
 * left in command_line and the tag globals it fills. Results lists the raw outcomes, while Replay
 * goes a step further: it turns the words into moves with ReadNextMove, plays them on the
 * fixture's board and writes the final position of a game as FEN fields. ReadPGN keeps state
 * between calls, so a call with a null file must come before reading from a newly opened one. The
 * move reader is also tested alone, on single words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/make.h"
#include "interface/game.h"
#include "interface/option.h"
#include "interface/pgn.h"
#include "board_fixture.h"

namespace {

// The caller owns the stream and has to close it. After fputs the position is at the end, so
// without the rewind the first read would find nothing.
FILE *TextFile(const std::string &text) {
  FILE *file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  return file;
}

// Every result of a file as "result text" until the end of the file.
std::vector<std::string> Results(const std::string &text, int mode) {
  FILE *file = TextFile(text);
  ReadPGN(nullptr, PGN_NEXT);
  std::vector<std::string> results;
  // The cap of 100 calls keeps a reader that never reports PGN_END from hanging the test.
  for (int i = 0; i < 100; i++) {
    const int result = ReadPGN(file, mode);
    if (result == PGN_END) break;
    // A tag is recorded by kind alone, since its content goes to the tag globals: [Event "x"]
    // becomes "1 tag" and the move e4 becomes "0 e4".
    results.push_back(std::to_string(result) + " " + (result == PGN_TAG ? "tag" : command_line));
  }
  fclose(file);
  return results;
}

std::vector<std::string> Lines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  // getline drops the newline, and a file that cannot be opened gives an empty vector, which then
  // differs from the replayed games.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The position as the first four FEN fields.
std::string Fen(const SearchTree *tree, const PlyStatus &status, int side) {
  // Black men are negative and white ones positive, so adding 6 maps -6..6 to 0..12: -6 gives 'k'
  // and 1 gives 'P'. The dot at index 6 stands for an empty square and is not reached, because
  // empty squares are counted instead.
  static const char glyphs[] = "kqrbnp.PNBRQK";
  std::string fen;
  // FEN starts at the eighth rank, so the loop runs downwards; with rank * 8 + file the first
  // square visited is 56, a8.
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int man = tree->position.board[rank * 8 + file];
      if (!man) {
        empty++;
        continue;
      }
      // A pending run of empty squares must be written before the man that ends it. A rank with
      // just a black king on the e-file gives "4", "k" and, after the loop, "3".
      if (empty) fen += std::to_string(empty);
      empty = 0;
      fen += glyphs[man + 6];
    }
    if (empty) fen += std::to_string(empty);
    if (rank) fen += '/';
  }
  fen += side ? " w " : " b ";
  std::string castle;
  // The sign has to be tested as well as the bit: a negative value has low bits set too, as -1 & 1
  // is 1, and would show castling rights that do not exist.
  if (status.castle[white] > 0 && (status.castle[white] & 1)) castle += 'K';
  if (status.castle[white] > 0 && (status.castle[white] & 2)) castle += 'Q';
  if (status.castle[black] > 0 && (status.castle[black] & 1)) castle += 'k';
  if (status.castle[black] > 0 && (status.castle[black] & 2)) castle += 'q';
  fen += castle.empty() ? "-" : castle;
  // Zero can mean "no en passant square" because square 0 is a1, which a double pawn push never
  // passes over. Square 20 is file 4, rank 2 and prints as "e3".
  if (status.ep_square) {
    fen += ' ';
    fen += static_cast<char>('a' + File(status.ep_square));
    fen += static_cast<char>('1' + Rank(status.ep_square));
  } else {
    fen += " -";
  }
  return fen;
}

}  // namespace

class PgnTest : public BoardTest {
 protected:
  // Replays every game of a file as the book builder does (moves made at
  // ply 2) and gives each game's final position; tokens that are neither a
  // legal move nor a result are collected in rejected.
  std::vector<std::string> Replay(const std::string &path, std::vector<std::string> &rejected) {
    FILE *file = fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr) << path;
    // EXPECT_NE records the failure but does not leave the function, so the null file must be
    // caught here before it is read.
    if (!file) return {};
    return Replay(file, rejected);
  }

  // As above, from an open file, which it closes.
  std::vector<std::string> Replay(FILE *file, std::vector<std::string> &rejected) {
    std::vector<std::string> fens;
    ReadPGN(nullptr, PGN_NEXT);
    int in_game = 0, side = white;
    for (;;) {
      const int result = ReadPGN(file, PGN_NEXT);
      // A result other than a move closes the running game. Several tags in a row add one
      // position, because in_game is cleared by the first, and the last game is stored before
      // PGN_END leaves the loop.
      if (result != PGN_MOVE) {
        if (in_game) fens.push_back(Fen(tree_, tree_->status[2], side));
        in_game = 0;
        if (result == PGN_END) break;
        continue;
      }
      // The board is set up at the first move word, when the tags before it have been read. The
      // side comes from wtm and not from a constant, since a game with a FEN tag may start with
      // black.
      if (!in_game) {
        InitializeChessBoard(&tree_->status[1]);
        tree_->status[2] = tree_->status[1];
        side = wtm;
        in_game = 1;
      }
      char token[WORD_SIZE];
      snprintf(token, sizeof(token), "%.*s", int(sizeof(token)) - 1, command_line);
      const int move = ReadNextMove(tree_, token, 2, side);
      if (move > 0) {
        // The final FEN fields do not depend on the repetition history, so a long game may drop it
        // once the index reaches REPETITION_SIZE; both sides restart together.
        if (tree_->repetition_index[side] >= REPETITION_SIZE)
          tree_->repetition_index[0] = tree_->repetition_index[1] = 0;
        MakeMove(tree_, 2, move, side);
        // The move made at ply 2 leaves its status at ply 3. Copying it back lets the next move
        // use ply 2 again, so the length of a game is not bound by the number of plies.
        tree_->status[2] = tree_->status[3];
        side = Flip(side);
      } else if (token[strspn(token, "0123456789/-.*")]) {
        // strspn skips digits and result characters: in "/2-1/2" it reaches the terminator and the
        // word is passed over, while in "Ke9" it stops at the K and the word is collected.
        rejected.push_back(token);
      }
    }
    fclose(file);
    return fens;
  }
};

TEST_F(PgnTest, RealCollectionsReachTheIndependentFinalPositions) {
  for (const char *name : {"london1851", "tatamast22", "pgn_special"}) {
    const std::string base = std::string(OSTREL_TEST_DATA) + "/" + name;
    std::vector<std::string> rejected;
    const std::vector<std::string> fens = Replay(base + ".pgn", rejected);
    const std::vector<std::string> expected = Lines(base + ".fens");
    EXPECT_TRUE(rejected.empty()) << name << ": first rejected token "
                                  << (rejected.empty() ? "" : rejected[0]);
    // This must be an ASSERT, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(fens.size(), expected.size()) << name;
    for (size_t i = 0; i < fens.size(); i++)
      EXPECT_EQ(fens[i], expected[i]) << name << " game " << i + 1;
  }
}

// The games of a collection with each game's movetext on one line, as many
// programs write them.
std::string MovetextOnOneLine(const std::string &path) {
  std::string text, movetext;
  for (const std::string &line : Lines(path)) {
    if (line.empty() || line[0] == '[') {
      // A tag or an empty line ends the movetext gathered so far, so "1. e4 e5" and "2. Nf3" on
      // two lines come out as "1. e4 e5 2. Nf3" on one.
      if (!movetext.empty()) text += movetext + "\n";
      movetext.clear();
      text += line + "\n";
    } else {
      movetext += (movetext.empty() ? "" : " ") + line;
    }
  }
  // The last game has no line after it to flush its movetext, so it is added here.
  return text + movetext + "\n";
}

TEST_F(PgnTest, AMoveAtTheEdgeOfAPieceOfALongLineIsReadWhole) {
  // The reader takes a long line in pieces of 511 characters: the word at
  // a piece's edge must not come out as two tokens.
  for (const char *name : {"london1851", "tatamast22"}) {
    const std::string base = std::string(OSTREL_TEST_DATA) + "/" + name;
    const std::string text = MovetextOnOneLine(base + ".pgn");
    size_t longest = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      longest = std::max(longest, end - start);
    // A line of more than 1000 characters is sure to cross the edge at 511; without one the test
    // would prove nothing.
    ASSERT_GT(longest, 1000u) << name;
    std::vector<std::string> rejected;
    const std::vector<std::string> fens = Replay(TextFile(text), rejected);
    EXPECT_TRUE(rejected.empty()) << name << ": first rejected token "
                                  << (rejected.empty() ? "" : rejected[0]);
    EXPECT_EQ(fens, Lines(base + ".fens")) << name;
  }
  // A word as long as a piece cannot be held back whole; reading goes on.
  const std::string text = "1. e4 " + std::string(700, 'x') + " e5\n";
  // How the 700 characters are split is left open; the check is that the word behind them still
  // arrives.
  EXPECT_EQ(Results(text, PGN_NEXT).back(), "0 e5");
}

TEST_F(PgnTest, Tokens) {
  // The results are "code text" strings as Results builds them. Leading digits are dropped like a
  // move number, which is why "1-0" is expected as "-0" and "1/2-1/2" as "/2-1/2". With
  // PGN_WITH_GROUPS a comment or variation gives one result, shown by its first word.
  struct Case {
    const char *text;
    int mode;
    std::vector<std::string> results;
  } cases[] = {
      {"1. e4 e5 2. Nf3 Nc6\n", PGN_NEXT, {"0 e4", "0 e5", "0 Nf3", "0 Nc6"}},
      {"12...Nf6 0-0 0-0-0 13.O-O\n", PGN_NEXT, {"0 Nf6", "0 0-0", "0 0-0-0", "0 O-O"}},
      // Castling with zeros keeps its zeros behind a check or comment mark.
      {"0-0+ 0-0-0# 0-0!? 0-0-0+!\n", PGN_NEXT, {"0 0-0+", "0 0-0-0#", "0 0-0!?", "0 0-0-0+!"}},
      {"e4 {good} (1. d4 d5) e5\n", PGN_WITH_GROUPS, {"0 e4", "2 good", "2 d4", "0 e5"}},
      {"e4 {good} (1. d4 d5) e5\n", PGN_NEXT, {"0 e4", "0 e5"}},
      {"e4 $14 * e5 1-0\n", PGN_NEXT, {"0 e4", "0 e5", "0 -0"}},
      {"e4 { (0-0 x) } {} e5 0-1 1/2-1/2\n",
       PGN_WITH_GROUPS,
       {"0 e4", "2 0-0", "0 e5", "0 -1", "0 /2-1/2"}},
      {"e4 {a comment\nover (two) lines} e5\n", PGN_WITH_GROUPS, {"0 e4", "2 a", "0 e5"}},
      {"[Event \"x\"]\n1. d4\n", PGN_NEXT, {"1 tag", "0 d4"}},
      {"", PGN_NEXT, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(Results(c.text, c.mode), c.results) << c.text;
}

TEST_F(PgnTest, PlayCommentsGiveTheirNumberToTheMoveBefore) {
  FILE *file = TextFile("e4 {play 3} e5 {no number here} Nf3\n");
  ReadPGN(nullptr, PGN_NEXT);
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_MOVE);
  EXPECT_STREQ(command_line, "e4");
  // The comment stands behind the move, so the reader has to look past e4 before it returns it.
  EXPECT_EQ(play_value, 3);
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_MOVE);
  EXPECT_STREQ(command_line, "e5");
  // A comment without a play number leaves 0, and the 3 of the move before is not carried over.
  EXPECT_EQ(play_value, 0);
  fclose(file);
}

TEST_F(PgnTest, TagNamesAreMatchedExactly) {
  FILE *file = TextFile(
      "[Event \"Masters\"]\n[EventDate \"2022.01.15\"]\n[White \"Esipenko\"]\n[WhiteTitle \"GM\"]\n"
      "[WhiteElo \"2714\"]\n[BlackFideId \"1503014\"]\n[Black \"Carlsen\"]\n[Result \"1/2-1/2\"]\n"
      "[Site \"Wijk aan Zee\"]\n[Round \"1.1\"]\n[Date \"2022.01.15\"]\n[BlackElo "
      "\"2865\"]\n[NoValue]\n");
  ReadPGN(nullptr, PGN_NEXT);
  // Longer names such as EventDate and WhiteTitle follow the shorter ones they begin with, so
  // matching by prefix would overwrite pgn_event and pgn_white. [NoValue] still counts as a tag,
  // which makes 13.
  for (int i = 0; i < 13; i++) EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_TAG);
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_END);
  EXPECT_STREQ(pgn_event, "Masters");
  EXPECT_STREQ(pgn_white, "Esipenko");
  EXPECT_STREQ(pgn_white_elo, "2714");
  EXPECT_STREQ(pgn_black, "Carlsen");
  EXPECT_STREQ(pgn_black_elo, "2865");
  EXPECT_STREQ(pgn_result, "1/2-1/2");
  EXPECT_STREQ(pgn_site, "Wijk aan Zee");
  EXPECT_STREQ(pgn_round, "1.1");
  EXPECT_STREQ(pgn_date, "2022.01.15");
  fclose(file);

  char name[PGN_TAG_SIZE];
  EXPECT_EQ(PGNTagName("[WhiteTitle \"GM\"]", name, sizeof(name)), 1);
  EXPECT_STREQ(name, "WhiteTitle");
}

TEST_F(PgnTest, LongValuesAreCutToFit) {
  const std::string event(400, 'e');
  FILE *file =
      TextFile("[Event \"" + event + "\"]\n[FEN \"" + std::string(490, 'r') + " w - -\"]\n1. e4\n");
  ReadPGN(nullptr, PGN_NEXT);
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_TAG);
  EXPECT_EQ(strlen(pgn_event), size_t(PGN_TAG_SIZE - 1));
  // The FEN is refused, the start position stands, and nothing overflows.
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_MOVE);
  EXPECT_STREQ(command_line, "e4");
  EXPECT_LT(strlen(initial_position), size_t(INITIAL_POSITION_SIZE));
  // A white king on e1 shows that the board still holds a usable position after the overlong FEN.
  EXPECT_EQ(tree_->position.board[E1], king);
  fclose(file);
}

TEST_F(PgnTest, AFenPositionBelongsToItsOwnGame) {
  FILE *file = TextFile(
      "[Event \"one\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1... Kd7 *\n\n"
      "[Event \"two\"]\n\n1. e4 *\n");
  ReadPGN(nullptr, PGN_NEXT);
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_TAG);
  // The FEN tag gives no result of its own: the next one is the first move.
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_MOVE);
  EXPECT_STREQ(command_line, "Kd7");
  EXPECT_EQ(wtm, black);
  EXPECT_EQ(tree_->position.board[E8], -king);
  // In the normal start position the queen stands on d1, so an empty square proves that the FEN
  // reached the board.
  EXPECT_EQ(tree_->position.board[D1], 0);
  EXPECT_STRNE(initial_position, "");
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_TAG);
  EXPECT_STREQ(initial_position, "") << "the next game starts from the normal position";
  fclose(file);
}

TEST_F(PgnTest, LineNumbersForgettingALineAndRunawayComments) {
  FILE *file = TextFile("e4 e5 Nf3\nd4\n");
  ReadPGN(nullptr, PGN_NEXT);
  EXPECT_EQ(ReadPGN(file, PGN_NEXT), PGN_MOVE);
  EXPECT_EQ(ReadPGN(file, PGN_SKIP_LINE), PGN_MOVE);
  EXPECT_STREQ(command_line, "d4");
  EXPECT_EQ(ReadPGN(file, PGN_LINE_NUMBER), 2);
  fclose(file);

  // An unclosed comment ends 100 lines after it began; reading goes on.
  std::string text = "e4 {never closed\n";
  // The 120 lines run past the 100-line limit. Those behind it hold digits alone, which give no
  // word, so Nf3 is the next result.
  for (int i = 0; i < 120; i++) text += "123\n";
  text += "Nf3\n";
  EXPECT_EQ(Results(text, 0), (std::vector<std::string>{"0 e4", "0 Nf3"}));
}

TEST_F(PgnTest, ReadNextMove) {
  // ReadNextMove gives a move word for a legal move, 0 for a result, a number or an impossible
  // move such as Ke3 from e1, and -1 for "exit". Replay relies on this when it tests for values
  // above 0.
  char e4[] = "e4", result[] = "-0", number[] = "12.", exit_word[] = "exit", glyphs[] = "Nf3!?",
       bad[] = "Ke3";
  EXPECT_EQ(ReadNextMove(tree_, e4, 0, white), MakeMoveWord(E2, E4, pawn));
  EXPECT_EQ(ReadNextMove(tree_, result, 0, white), 0);
  EXPECT_EQ(ReadNextMove(tree_, number, 0, white), 0);
  EXPECT_EQ(ReadNextMove(tree_, exit_word, 0, white), -1);
  EXPECT_EQ(ReadNextMove(tree_, glyphs, 0, white), MakeMoveWord(G1, F3, knight));
  EXPECT_STREQ(glyphs, "Nf3!?") << "the caller's text is not changed";
  EXPECT_EQ(ReadNextMove(tree_, bad, 0, white), 0);
}
