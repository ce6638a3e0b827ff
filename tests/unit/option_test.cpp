/*
 * Tests how a command line finds its entry in option_chain, and what is refused on the way.
 * ChainFixture swaps each handler for one that only notes its index, so a whole line can go
 * through Option without the command taking effect. Run fills the global command_line, calls
 * Option and leaves the index in recorded for the test to compare. The tests outside the fixture
 * use the real table: they cover word matching, leaving the program, and the sorting of startup
 * lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "interface/init.h"
#include "interface/option.h"

namespace {

// Index of the handler that ran last, or -1 when none has run since the last reset.
int recorded = -1;

// A handler is a plain function pointer with no room for data, so the index is a template argument
// and each entry gets a function of its own.
template <int I>
int Recorder(SearchTree *) {
  recorded = I;
  return 1;
}

template <int... I>
constexpr std::array<OptionHandler, sizeof...(I)> MakeRecorders(std::integer_sequence<int, I...>) {
  // Expands to one pointer per index: the sequence 0, 1, 2 would give Recorder<0>, Recorder<1>,
  // Recorder<2>.
  return {Recorder<I>...};
}
constexpr auto recorders = MakeRecorders(std::make_integer_sequence<int, OPTION_CHAIN_SIZE>{});

// Every entry gets a handler that records its index; the real table comes back after.
struct ChainFixture : ::testing::Test {
  // The chain is global, so the real handlers must return to it before tests outside the fixture
  // run.
  OptionHandler saved[OPTION_CHAIN_SIZE];
  SharedState *saved_shared = nullptr;
  // Stands in for the real shared state, so a test can set thinking or pondering without a search
  // running.
  SharedState state{};
  void SetUp() override {
    for (int i = 0; i < OPTION_CHAIN_SIZE; i++) {
      saved[i] = option_chain[i].handler;
      option_chain[i].handler = recorders[i];
    }
    saved_shared = shared;
    shared = &state;
    recorded = -1;
  }
  void TearDown() override {
    for (int i = 0; i < OPTION_CHAIN_SIZE; i++) option_chain[i].handler = saved[i];
    shared = saved_shared;
  }
  int Run(const std::string &line, int source = LINE_DATA) {
    // Cleared first, so that a line reaching no handler cannot pass on the index left by the line
    // before it.
    recorded = -1;
    snprintf(command_line, sizeof(command_line), "%s", line.c_str());
    // The null tree is harmless here because the recorders ignore their argument.
    return Option(nullptr, source);
  }
};

// Entry number (from 1, in chain order) and the shortest line that reaches it.
struct Shortest {
  // Counted from 1, while recorded and option_chain count from 0, hence the entry - 1 in the
  // comparisons.
  int entry;
  const char *line;
};
// clang-format off
const Shortest shortest_forms[] = {
    {1, "."},          {2, "a"},          {3, "ad"},        {4, "al"},        {5, "an"},
    {6, "ann"},        {7, "annotateh"},  {8, "annotatet"}, {9, "ans"},       {10, "b"},
    {11, "be"},        {12, "ben"},       {13, "bk"},       {14, "white"},    {15, "black"},
    {16, "bo"},        {17, "bookw"},     {18, "book"},     {19, "books create"},
    {20, "c"},         {21, "ca"},        {22, "cl"},       {23, "co"},       {24, "d"},
    {25, "depth"},     {26, "dr"},        {27, "draws"},    {28, "e"},        {29, "ec"},
    {30, "t"},         {31, "edi"},       {32, "eg"},       {33, "en"},       {34, "q"},
    {35, "eo"},        {36, "ev"},        {37, "evt"},      {38, "ex"},       {39, "ext"},
    {40, "flag"},      {41, "f"},         {42, "flo"},      {43, "fo"},       {44, "g"},
    {45, "m"},         {46, "h"},         {47, "ha"},       {48, "has"},      {49, "hashp"},
    {50, "he"},        {51, "hint"},      {52, "i"},        {53, "in"},       {54, "inf"},
    {55, "k"},         {56, "l"},         {57, "lev"},      {58, "li"},       {59, "lo"},
    {60, "log"},       {61, "s"},         {62, "smpm"},     {63, "smpmt"},    {64, "mt"},
    {65, "smpn"},      {66, "smpr"},      {67, "mn"},       {68, "mod"},      {69, "n"},
    {70, "ne"},        {71, "no"},        {72, "o"},        {73, "ot"},       {74, "ou"},
    {75, "logp"},      {76, "p"},         {77, "boo"},      {78, "tb"},       {79, "perf"},
    {80, "perft"},     {81, "perso"},     {82, "pg"},       {83, "ping"},     {84, "playother"},
    {85, "po"},        {86, "post"},      {87, "nopost"},   {88, "protover"}, {89, "r"},
    {90, "rat"},       {91, "re"},        {92, "remove"},   {93, "res"},      {94, "rea"},
    {95, "reada"},     {96, "rej"},       {97, "resi"},     {98, "resu"},     {99, "sa"},
    {100, "savep"},    {101, "se"},       {102, "sel"},     {103, "set"},     {104, "setb"},
    {105, "8/8/8/8/8/8/8/8 w"},           {106, "sc"},      {107, "sd"},      {108, "sh"},
    {109, "sn"},       {110, "sp"},       {111, "st"},      {112, "su"},      {113, "sw"},
    {114, "ta"},       {115, "te"},       {116, "tim"},     {117, "timeb"},   {118, "timel"},
    {119, "tr"},       {120, "tt"},       {121, "undo"},    {122, "u"},       {123, "v"},
    {124, "w"},        {125, "wi"},       {126, "whit"},    {127, "x"},       {128, "win"},
    {129, "?"},
};
// clang-format on

// The same line one letter short of its shortest form.
std::string OneShorter(const Shortest &form) {
  std::string line = form.line;
  if (form.entry == 19) return "books creat";
  // Dropping the final "w" would leave all eight ranks in the first word, which would still look
  // like a board, so the board itself is broken up instead.
  if (form.entry == 105) return "8/8/8/8 8/8/8/8";  // seven "/", but only three in word 0
  // One-letter forms become an empty line, which reaches no entry.
  return line.substr(0, line.size() - 1);
}

TEST_F(ChainFixture, EveryEntryIsReachedByItsShortestFormAndNotByOneLetterLess) {
  // Makes an entry added to the chain fail here until it has a shortest form in the table.
  ASSERT_EQ(sizeof(shortest_forms) / sizeof(shortest_forms[0]), size_t(OPTION_CHAIN_SIZE));
  for (const Shortest &form : shortest_forms) {
    EXPECT_EQ(Run(form.line), 1) << form.line;
    EXPECT_EQ(recorded, form.entry - 1) << form.line;
    EXPECT_EQ(OptionLookup(form.line), form.entry - 1) << form.line;
    std::string shorter = OneShorter(form);
    Run(shorter);
    // The shorter word may well reach a different entry: "hashp" cut to "hash" lands on entry 48
    // instead of 49. Only reaching the same entry is wrong, since the listed form would then not
    // be the shortest.
    EXPECT_NE(recorded, form.entry - 1) << "\"" << shorter << "\" still reaches " << form.line;
  }
}

// The result depends on each entry's minimum length as well as its place in the chain. "boo" is
// too short for "book" and goes on to "bookpath", while the full "book" stops at the earlier
// entry. "ed" finds nothing, because that entry needs at least "edi".
TEST_F(ChainFixture, AbbreviationsFollowTheChainNotTheAlphabet) {
  struct Case {
    const char *line;
    const char *word;  // entry expected, "" for none
  } cases[] = {
      {"per", "perspath"},
      {"boo", "bookpath"},
      {"book", "book"},
      {"e", "easy"},
      {"ed", ""},
      {"pi", ""},
      {"un", ""},
      {"reada", "reada"},
      {"rea", "read"},
      {"hash=16m", "hash"},
      {"hash = 16m", "hash"},
      {"extension/onerep=3", "extensions"},
      {"input catalog.txt", "input"},
      {"annotate blog/g.pgn", "annotate"},
      {"Quit", ""},
      {"e2e4", ""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", ""},
  };
  for (const Case &c : cases) {
    Run(c.line);
    std::string reached = recorded >= 0 ? option_chain[recorded].word : "";
    // The board entry is recognised by its match kind, so it gets a label of its own in place of
    // its word.
    if (recorded >= 0 && option_chain[recorded].match == MATCH_FEN) reached = "(fen)";
    // rfind with position 0 tests whether the line starts with "rnbq". For that line the word
    // column of the table is not used.
    if (std::string(c.line).rfind("rnbq", 0) == 0)
      EXPECT_EQ(reached, "(fen)");
    else
      EXPECT_EQ(reached, c.word) << c.line;
  }
  // A FEN line keeps its board as one word; other lines split at "/" too.
  Run("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // The four words are the board, the side to move, the castling rights and the en passant field.
  EXPECT_EQ(command_word_count, 4);
  EXPECT_STREQ(command_words[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  Run("extension/onerep=3");
  // Splitting at both "/" and "=" gives "extension", "onerep" and "3".
  EXPECT_EQ(command_word_count, 3);
  EXPECT_STREQ(command_words[2], "3");
}

TEST_F(ChainFixture, AbsentHandlersLetTheWordFallThrough) {
  for (auto &entry : option_chain) entry.handler = nullptr;
  // Index 61 is entry 62 of the table above. "s" matches "smpgroup" at index 60 first, but a null
  // handler counts as no match and the search goes on to "smpmin". "smpg" fits only the absent
  // entry, so Option returns 0. TearDown puts the handlers back.
  option_chain[61].handler = recorders[61];  // "smpmin"
  EXPECT_EQ(Run("s"), 1);                    // "smpgroup" is absent
  EXPECT_EQ(recorded, 61);
  EXPECT_EQ(Run("smpg"), 0);
  EXPECT_EQ(recorded, -1);
}

// A line without a command counts as handled: Option returns 1, not the 0 of an unknown word, and
// no handler runs.
TEST_F(ChainFixture, CommentsAndEmptyLinesAreDone) {
  for (const char *line : {"", "   \t ", "#hash 64", "# anything", ";;;"}) {
    EXPECT_EQ(Run(line), 1) << line;
    EXPECT_EQ(recorded, -1) << line;
  }
}

TEST_F(ChainFixture, BusyEntriesRefuseBeforeTheirHandler) {
  // Entry numbers as in shortest_forms, counted from 1. Moving an entry in the chain means
  // renumbering this list too.
  const int refused[] = {5,  6,  7,  8,   12,  14,  15,  18,  19,  21,  28,  31, 32,
                         37, 41, 42, 44,  45,  48,  49,  53,  59,  79,  80,  85, 92,
                         93, 94, 95, 101, 103, 104, 105, 106, 115, 121, 123, 126};
  for (int searching : {1, 2}) {
    // Just one of the two flags is set in each pass, so each has to cause the refusals on its own.
    state.thinking = searching == 1;
    state.pondering = searching == 2;
    for (const Shortest &form : shortest_forms) {
      int expected = 1;
      // Once an entry is found in the list, later rounds keep the 2. An entry that is not listed
      // stays at 1, meaning its handler ran.
      for (int r : refused) expected = r == form.entry ? 2 : expected;
      // Also turned away without running its handler, but with a return value that sets it apart
      // from the plain refusals.
      if (form.entry == 43) expected = 3;  // "force"
      EXPECT_EQ(Run(form.line), expected) << form.line;
      // Both refusal codes must leave recorded at -1; a handler that ran before the refusal would
      // show up here.
      EXPECT_EQ(recorded, expected == 1 ? form.entry - 1 : -1) << form.line;
    }
  }
}

// Each line tries to create a marker file, and the file's existence tells whether the shell ran.
// Console lines lose the right when xboard is set, as the last case shows.
TEST_F(ChainFixture, ShellLinesRunOnlyFromTheConsoleAndTheRcFile) {
  char directory[] = "/tmp/ostrel-shell-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  struct Case {
    int source, in_xboard;
    bool runs;
  } cases[] = {{LINE_CONSOLE, 0, true},
               {LINE_RC, 0, true},
               {LINE_DATA, 0, false},
               {LINE_ARGUMENT, 0, false},
               {LINE_CONSOLE, 1, false}};
  int saved_xboard = xboard;
  int n = 0;
  for (const Case &c : cases) {
    // A new name for each case, so a file left by one case cannot count for the next.
    std::string marker = std::string(directory) + "/ran" + std::to_string(n++);
    xboard = c.in_xboard;
    // The return value is 1 whether or not the command ran, so only the marker can tell the two
    // apart.
    EXPECT_EQ(Run("!touch " + marker, c.source), 1);
    EXPECT_EQ(access(marker.c_str(), F_OK) == 0, c.runs) << c.source << " " << c.in_xboard;
    EXPECT_EQ(recorded, -1);
    unlink(marker.c_str());
  }
  xboard = saved_xboard;
  // rmdir removes only an empty directory, so the markers have to be unlinked first.
  rmdir(directory);
}

// The first argument is the full word and the second what was typed. The typed text may be
// shorter, even empty, but never longer: "hashp" does not match "hash".
TEST(OptionMatch, LeadingPartsOnlyAndCaseMatters) {
  EXPECT_EQ(OptionMatch("hash", "h"), 1);
  EXPECT_EQ(OptionMatch("hash", "hash"), 1);
  EXPECT_EQ(OptionMatch("hash", ""), 1);
  EXPECT_EQ(OptionMatch("hash", "hashp"), 0);
  EXPECT_EQ(OptionMatch("hash", "ash"), 0);
  EXPECT_EQ(OptionMatch("hash", "Hash"), 0);
}

TEST(OptionEnd, QuitAndEndLeaveWithStatusZero) {
  SharedState *saved = shared;
  static SharedState state{};
  shared = &state;
  // EXPECT_EXIT runs Option in a child process, which lets one test try four lines that each end
  // the program. The real handlers are in place, as this test does not use ChainFixture.
  for (const char *line : {"quit", "q", "end", "en"}) {
    snprintf(command_line, sizeof(command_line), "%s", line);
    EXPECT_EXIT(Option(nullptr), ::testing::ExitedWithCode(0), "") << line;
  }
  shared = saved;
}

// The first word is resolved as a command, abbreviations included, so "boo=/books" counts as a
// path through "bookpath". A path name elsewhere does not count: "echo logpath" and "hash=path"
// are ordinary lines, and so are comments and shell lines.
TEST(StartupKind, TheCommandWordNotTheTextChoosesThePass) {
  struct Case {
    const char *line;
    int kind;
  } cases[] = {
      {"logpath=/tmp/x", STARTUP_PATH},
      {"bookpath /b", STARTUP_PATH},
      {"tbpath=./TB", STARTUP_PATH},
      {"perspath .", STARTUP_PATH},
      {"boo=/books", STARTUP_PATH},
      {"log 5", STARTUP_LOG},
      {"log=off", STARTUP_LOG},
      {"input catalog.txt", STARTUP_OTHER},
      {"annotate blog/g.pgn", STARTUP_OTHER},
      {"hash=path", STARTUP_OTHER},
      {"echo logpath", STARTUP_OTHER},
      {"#logpath=x", STARTUP_OTHER},
      {"", STARTUP_OTHER},
      {"!logpath", STARTUP_OTHER},
  };
  for (const Case &c : cases) EXPECT_EQ(StartupKind(c.line), c.kind) << c.line;
}

}  // namespace
