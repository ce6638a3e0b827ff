// The kit's games and PGN text: the roster, movetext numbering and its
// 79-column lines, and games read back by an independent move library.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "tests/unit/epd_fixture.h"

namespace {

// PlayGame hands back a game that the calling test must close with EPDGameClose. After an
// undecodable move it records a failure and returns the game as far as it got, so cleanup still
// works.
class EPDPGN : public EPDKitTest {
 protected:
  // Plays the SAN moves on the kit from its current position into a new
  // game, as the glue replays a game: append, execute, collapse.
  GAM *PlayGame(const std::vector<std::string> &moves) {
    GAM *game = EPDGameOpen();
    for (const std::string &san : moves) {
      // The decoder searches the current move list, and the previous turn of the loop changed the
      // position, so the list is rebuilt before each decode.
      EPDGenMoves();
      const EPDMove *move = EPDSANDecodeFlex(san.c_str());
      if (move == nullptr) {
        ADD_FAILURE() << "no move " << san;
        break;
      }
      // The move pointer leads into the kit's move list. Append and execute both use it before the
      // next EPDGenMoves refills that list.
      EPDGameAppendMove(game, move);
      EPDExecuteUpdate(move);
      EPDCollapse();
    }
    return game;
  }

  // Copies the kit's text and frees the buffer at once, so a comparison can use the result without
  // leaking. The pointer must not be null, since std::string cannot be built from null.
  static std::string Take(char *text) {
    std::string result = text;
    EPDMemoryFree(text);
    return result;
  }
};

TEST_F(EPDPGN, NewGameRosterAndMovetext) {
  GAM *game = EPDGameOpen();
  EXPECT_EQ(Take(EPDPGNGenSTR(game)),
            "[Event \"\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"\"]\n[White \"\"]\n[Black \"\"]\n"
            "[Result \"\"]\n");
  EXPECT_EQ(Take(EPDMoveList(game)), "*\n");
  EPDPGNPutSTR(game, EPD_TAG_WHITE, "Somebody");
  // The result set here ends the movetext as 1/2-1/2, while the Result tag stays empty: the tag is
  // separate text and is not derived from it.
  EPDPutGTIM(game, EPD_GTIM_DRAW);
  EXPECT_EQ(Take(EPDPGNHistory(game)),
            "[Event \"\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"\"]\n[White \"Somebody\"]\n"
            "[Black \"\"]\n[Result \"\"]\n\n1/2-1/2\n\n");
  EXPECT_EQ(EPDPGNFetchTagIndex("Event"), 0);
  EXPECT_EQ(EPDPGNFetchTagIndex("event"), -1);
  EXPECT_EQ(EPDPGNFetchTagIndex("Result"), 6);
  // A roster value longer than any line buffer is written whole.
  const std::string long_value(600, 'v');
  EPDPGNPutSTR(game, EPD_TAG_SITE, long_value.c_str());
  EXPECT_NE(Take(EPDPGNGenSTR(game)).find("[Site \"" + long_value + "\"]\n"), std::string::npos);
  EPDGameClose(game);
}

TEST_F(EPDPGN, MoveNumbersFollowTheFirstMove) {
  GAM *game = PlayGame({"e4", "e5"});
  EXPECT_EQ(EPDGamePlyCount(game), 2);
  EXPECT_EQ(Take(EPDMoveList(game)), "1. e4 e5 *\n");
  EPDGameClose(game);
  // Black is to move at move 12, so the first number is followed by dots for White's absent move.
  // White's e5 then opens number 13, and Nd5 needs no number.
  SetPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - fmvn 12;");
  game = PlayGame({"Nf6", "e5", "Nd5"});
  EPDPutGTIM(game, EPD_GTIM_WHITE_WINS);
  EXPECT_EQ(Take(EPDMoveList(game)), "12. ... Nf6 13. e5 Nd5 1-0\n");
  EPDGameClose(game);
}

TEST_F(EPDPGN, GameListLinksAndRelease) {
  // The three games are linked in the order they were opened. Closing b, a and c in turn unlinks
  // from the middle, from the head, and then the last one left.
  GAM *a = EPDGameOpen(), *b = PlayGame({"d4", "d5", "c4"}), *c = EPDGameOpen();
  EXPECT_EQ(epd_kit.game_head, a);
  EPDGameClose(b);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EPDGameClose(a);
  EXPECT_EQ(epd_kit.game_head, c);
  EXPECT_EQ(epd_kit.game_tail, c);
  EPDGameClose(c);
  EXPECT_EQ(epd_kit.game_head, nullptr);
  EXPECT_EQ(epd_kit.game_tail, nullptr);
}

// The games of tests/data/san_games.txt (an independent library's moves).
std::vector<std::vector<std::string>> FixtureGames() {
  // If the file cannot be opened the loop ends at once and the list is empty, which the line-break
  // test asserts against.
  std::ifstream file(std::string(OSTREL_TEST_DATA) + "/san_games.txt");
  std::vector<std::vector<std::string>> games;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string status, san;
    // The first word of a line is a status and is dropped; the remaining words are the moves.
    words >> status;
    games.emplace_back();
    while (words >> san) games.back().push_back(san);
  }
  return games;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

TEST_F(EPDPGN, MovetextLinesBreakBefore79Columns) {
  const auto games = FixtureGames();
  ASSERT_FALSE(games.empty());
  bool exactly_79 = false;
  for (const auto &moves : games) {
    // PlayGame continues from the current position, so each game needs a reset to the start first.
    EPDReset();
    GAM *game = PlayGame(moves);
    const std::string movetext = Take(EPDMoveList(game));
    const std::vector<std::string> lines = Lines(movetext);
    ASSERT_EQ(movetext.back(), '\n');
    for (size_t i = 0; i < lines.size(); i++) {
      const std::string &line = lines[i];
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_NE(line.front(), ' ');
      EXPECT_NE(line.back(), ' ');
      exactly_79 |= line.size() == 79;
      // A line ends only where its successor's first token would not fit.
      if (i + 1 < lines.size()) {
        const std::string next_token = lines[i + 1].substr(0, lines[i + 1].find(' '));
        // With a line of 75 characters, a next token of four would make 75 + 1 + 4 = 80 and must
        // wrap, while one of three makes 79 and must stay on the line.
        EXPECT_GT(line.size() + 1 + next_token.size(), 79u) << line;
      }
    }
    // If the last line is a lone star, rfind gives npos, and npos + 1 wraps to 0, so the whole
    // line is compared.
    EXPECT_EQ(lines.back().substr(lines.back().rfind(' ') + 1), "*");
    EPDGameClose(game);
  }
  EXPECT_TRUE(exactly_79) << "no line of the fixture games fills all 79 columns";
}

// chess.js, from the linked build-npm folder or the engine test's location.
std::string ChessJsModules() {
  const std::string repo = std::string(OSTREL_TEST_DATA) + "/../..";
  for (const std::string &folder :
       {repo + "/build-npm/node_modules", std::string("/tmp/sanlib/node_modules")}) {
    std::ifstream probe(folder + "/chess.js/package.json");
    if (probe.is_open()) return folder;
  }
  return "";
}

TEST_F(EPDPGN, ReferenceReadsTheGamesBack) {
  const std::string modules = ChessJsModules();
  if (modules.empty() || system("node --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "node with chess.js is not installed";
  const auto games = FixtureGames();
  // mkstemp writes the unique name over the X characters, so the path must be a writable array.
  char path[] = "/tmp/epd_pgn_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *file = fdopen(fd, "w");
  std::string expected;
  for (const auto &moves : games) {
    EPDReset();
    GAM *game = PlayGame(moves);
    // The script splits the file where a line starts with the Event tag, which opens every game's
    // roster.
    EPDPGNPutSTR(game, EPD_TAG_EVENT, "Kit test");
    fputs(Take(EPDPGNHistory(game)).c_str(), file);
    EPDGameClose(game);
    for (const std::string &san : moves) expected += san + " ";
    expected += "\n";
  }
  // Closing flushes the buffered games to disk before node reads them.
  fclose(file);
  // One line of SAN moves per game, as the library reads the file.
  const std::string script =
      "const {Chess}=require('chess.js');"
      "const text=require('fs').readFileSync(process.argv[1],'utf8');"
      "for(const g of text.split(/\\n(?=\\[Event )/)){if(!g.trim())continue;"
      "const c=new Chess();c.loadPgn(g);console.log(c.history().join(' ')+' ');}";
  // The script sits inside double quotes for the shell, so its own strings use single quotes. With
  // node -e, the path arrives as argv[1].
  const std::string command = "NODE_PATH=" + modules + " node -e \"" + script + "\" " + path;
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string got;
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) got += buffer;
  // A nonzero status means node failed, for example because loadPgn threw on a game.
  EXPECT_EQ(pclose(pipe), 0);
  unlink(path);
  EXPECT_EQ(got, expected);
}

}  // namespace
