/*
 * Turns typed move text into a move word by matching it against a candidate list, so nothing
 * outside that list is ever returned. InputMove sends text that starts with two squares to
 * InputMoveICS; other text goes through ParseSan into a MoveText, which Matches compares with each
 * candidate. Candidates come from the ponder list or the generators, and generated ones must also
 * pass LegalAtScratch. Both entry points copy the caller's status to the scratch ply first, and
 * both return a move only when exactly one candidate survives.
 */
#include "interface/input.h"

#include <cstring>

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "interface/utility.h"
#include "search/ponder.h"

// Scratch plies where candidates are made, so the caller's plies stay intact.
static constexpr int SCRATCH_PLY = 65;
// Longest move text we look at; anything longer is no move.
static constexpr int TEXT_SIZE = 128;
// A promotion value that no move has: an unknown promotion letter.
static constexpr int NO_SUCH_PIECE = 99;

// A parsed move text; -1 fields were not given.
struct MoveText {
  // Zero in piece or promote means not given, and Matches then skips that test.
  int piece;
  int from_file, from_rank, to_file, to_rank;
  int capture, promote, check;
};

// Value of a piece letter: its position in the table divided by two.
static int PieceValue(const char *table, char c) {
  // strchr would find the terminating zero at offset 14 and give 7, so the end of a text is turned
  // away first.
  if (c == 0) return -1;
  const char *at = strchr(table, c);
  return at ? static_cast<int>(at - table) / 2 : -1;
}
// Each piece takes two places, upper and lower case: "N" at 4 gives 2, "q" at 11 gives 5. The two
// blanks give 0.
static const char piece_letters[] = "  PpNnBbRrQqKk";
// Has no lower-case "b": a leading "b" is the file, so "bxc3" stays a pawn move.
static const char leading_letters[] = "  PpNnBBRrQqKk";

static bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
static bool IsRank(char c) { return c >= '1' && c <= '8'; }

// Castling words of both notations; with_check adds the "+" forms.
static int CastleSide(const char *text, bool with_check) {
  static const char *const king_side[] = {"o-o", "O-O", "0-0", "o-o+", "O-O+", "0-0+"};
  static const char *const queen_side[] = {"o-o-o", "O-O-O", "0-0-0", "o-o-o+", "O-O-O+", "0-0-0+"};
  // The "+" forms fill the second half of each table, so 3 stops before them.
  const int forms = with_check ? 6 : 3;
  for (int i = 0; i < forms; i++) {
    if (!strcmp(text, king_side[i])) return 1;
    if (!strcmp(text, queen_side[i])) return 2;
  }
  return 0;
}

// The candidates for wtm at the scratch ply: the ponder list, or the
// generated moves. Returns the count; list holds MAX_MOVES * 2 entries.
static int GatherCandidates(SearchTree *tree, int wtm, int use_ponder_list, int *list) {
  if (use_ponder_list) {
    const int count = ponder_move_count < MAX_CANDIDATES ? ponder_move_count : MAX_CANDIDATES;
    for (int i = 0; i < count; i++) list[i] = ponder_moves[i];
    return count;
  }
  int *end = GenerateCaptures(tree, SCRATCH_PLY, wtm, list);
  end = GenerateNonCaptures(tree, SCRATCH_PLY, wtm, end);
  return static_cast<int>(end - list);
}

// 1 when move, made at the scratch ply, does not leave wtm's king attacked
// (and, with check set, attacks the opponent's king).
static int LegalAtScratch(SearchTree *tree, int move, int wtm, int check) {
  MakeMove(tree, SCRATCH_PLY, move, wtm);
  // Read after the move is made, so a king move is tested on its new square.
  int legal = !Attacked(tree, tree->position.king_square[wtm], Flip(wtm));
  if (legal && check) legal = Attacked(tree, tree->position.king_square[Flip(wtm)], wtm);
  UnmakeMove(tree, SCRATCH_PLY, move, wtm);
  return legal;
}

// Parses a SAN copy (already cut at "#") into parts; 0 when unrecognisable.
static int ParseSan(char *text, int wtm, MoveText *parts) {
  *parts = {0, -1, -1, -1, -1, 0, 0, 0};
  // A "+" here is part of the matched word: check stays 0 and is not tested for castling.
  if (const int side = CastleSide(text, true)) {
    parts->piece = king;
    parts->from_file = 4;
    parts->to_file = side == 1 ? 6 : 2;
    parts->from_rank = parts->to_rank = wtm ? 0 : 7;
    return 1;
  }
  // A pawn cannot go from the b-file to the b-file with both named, so "bb5" is read as "Bb5".
  if (text[0] == 'b' && text[1] == 'b') text[0] = 'B';
  if (char *plus = strchr(text, '+')) {
    *plus = 0;
    parts->check = 1;
  }
  size_t length = strlen(text);
  if (char *equal = strchr(text, '=')) {
    const int value = PieceValue(piece_letters, equal[1]);
    // NO_SUCH_PIECE makes "e8=X" match nothing; a 0 would drop the test and accept any promotion.
    parts->promote = value < 0 ? NO_SUCH_PIECE : value;
    *equal = 0;
    length = strlen(text);
  } else if (length > 0 && text[length - 1] != ' ' &&
             PieceValue(piece_letters, text[length - 1]) > 0) {
    parts->promote = PieceValue(piece_letters, text[length - 1]);
    text[--length] = 0;
  }
  // The text is eaten from its end: promotion letter, then rank, then file. "Ng1f3" leaves "Ng1"
  // here, and "exd5" leaves "ex".
  if (length > 0 && IsRank(text[length - 1])) {
    parts->to_rank = text[length - 1] - '1';
    text[--length] = 0;
  }
  if (length > 0 && IsFile(text[length - 1])) {
    parts->to_file = text[length - 1] - 'a';
    text[--length] = 0;
  }
  if (length == 0) {
    parts->piece = pawn;
    return 1;
  }
  const char *rest = text;
  const int leading = PieceValue(leading_letters, rest[0]);
  if (leading >= 0) {
    parts->piece = leading;
    rest++;
    length--;
  }
  // With the target square gone, an "x" can only be the last character left.
  if (length > 0 && rest[length - 1] == 'x') {
    parts->capture = 1;
    length--;
  }
  if (length > 0) {
    if (IsFile(rest[0])) {
      parts->from_file = rest[0] - 'a';
      // Two characters are a full origin square, as "g1" in "Ng1f3"; one is only a file or a rank.
      if (length == 2) {
        if (!IsRank(rest[1])) return 0;
        parts->from_rank = rest[1] - '1';
      }
    } else if (IsRank(rest[0])) {
      parts->from_rank = rest[0] - '1';
    } else {
      return 0;
    }
  }
  if (parts->piece == 0) parts->piece = pawn;
  return 1;
}

// Tests only what the text gave. "Nf3" therefore also matches a capture on f3, while "Nxf3" needs
// one, and "e8" without a letter fits every promotion there, which InputMove then reports as
// ambiguous.
static bool Matches(int move, const MoveText &parts) {
  if (parts.piece && Piece(move) != parts.piece) return false;
  if (parts.from_file >= 0 && File(From(move)) != parts.from_file) return false;
  if (parts.from_rank >= 0 && Rank(From(move)) != parts.from_rank) return false;
  if (parts.to_file >= 0 && File(To(move)) != parts.to_file) return false;
  if (parts.to_rank >= 0 && Rank(To(move)) != parts.to_rank) return false;
  if (parts.promote && Promote(move) != parts.promote) return false;
  if (parts.capture && !Captured(move)) return false;
  return true;
}

int InputMove(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list) {
  if (char *mark = strchr(text, '!')) *mark = 0;
  if (char *mark = strchr(text, '?')) *mark = 0;
  if (!text[0]) return 0;
  // The tests stop at the first failure, so a short text is not read past its terminating zero.
  if (IsFile(text[0]) && IsRank(text[1]) && IsFile(text[2]) && IsRank(text[3]))
    return InputMoveICS(tree, text, ply, wtm, silent, use_ponder_list);
  tree->status[SCRATCH_PLY] = tree->status[ply];
  // A text that does not fit the work copy is no move (never a cut-down one).
  MoveText parts;
  char copy[TEXT_SIZE];
  int recognised = strlen(text) < sizeof(copy);
  if (recognised) {
    // ParseSan overwrites what it reads; the copy keeps text whole for the error messages.
    strcpy(copy, text);
    if (char *mate = strchr(copy, '#')) *mate = 0;
    recognised = ParseSan(copy, wtm, &parts);
  }
  if (!recognised) {
    if (!silent) Print(DISPLAY_ALWAYS, "Illegal move (unrecognizable): %s\n", text);
    return 0;
  }
  int list[2 * MAX_MOVES];
  const int count = GatherCandidates(tree, wtm, use_ponder_list, list);
  int found = 0, matches = 0;
  for (int i = 0; i < count; i++) {
    if (!Matches(list[i], parts)) continue;
    // Ponder replies are not made on the board, since Interrupt asks for them while a search is
    // using it; a "+" in the text goes unchecked then.
    if (!use_ponder_list && !LegalAtScratch(tree, list[i], wtm, parts.check)) continue;
    found = list[i];
    matches++;
  }
  if (matches == 1) return found;
  if (!silent) {
    if (matches == 0)
      Print(DISPLAY_ALWAYS, "Illegal move: %s\n", text);
    else
      Print(DISPLAY_ALWAYS, "Illegal move (ambiguous): %s\n", text);
  }
  return 0;
}

int InputMoveICS(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list) {
  if (!text[0]) return 0;
  tree->status[SCRATCH_PLY] = tree->status[ply];
  char copy[TEXT_SIZE];
  // from stays -1 for text that is too long or not understood, which skips the matching and ends
  // in the error line.
  int from = -1, to = -1, promote = 0, castling = 0;
  if (strlen(text) < sizeof(copy)) {
    strcpy(copy, text);
    if (const int side = CastleSide(copy, false)) {
      castling = 1;
      from = SquareAt(wtm ? 0 : 7, 4);
      to = SquareAt(wtm ? 0 : 7, side == 1 ? 6 : 2);
    } else if (IsFile(copy[0]) && IsRank(copy[1]) && IsFile(copy[2]) && IsRank(copy[3])) {
      from = SquareAt(copy[1] - '1', copy[0] - 'a');
      to = SquareAt(copy[3] - '1', copy[2] - 'a');
      // Accepts "e7e8q" and "e7e8=q" alike; both give 5.
      const char letter = copy[4] == '=' ? copy[5] : copy[4];
      if (copy[4] != 0 && copy[4] != ' ') {
        const int value = PieceValue(piece_letters, letter);
        // Other trailing characters match no move, so "e2e4+" is refused. With no letter promote
        // stays 0, and unlike in SAN it must equal the move's own value.
        promote = value <= 0 ? NO_SUCH_PIECE : value;
      }
    }
  }
  int found = 0, matches = 0;
  if (from >= 0) {
    int list[2 * MAX_MOVES];
    const int count = GatherCandidates(tree, wtm, use_ponder_list, list);
    for (int i = 0; i < count; i++) {
      const int move = list[i];
      if (!move || From(move) != from || To(move) != to || Promote(move) != promote) continue;
      // A rook going from e1 to g1 has the same squares as "O-O", so the castling words insist on
      // the king.
      if (castling && Piece(move) != king) continue;
      if (!use_ponder_list && !LegalAtScratch(tree, move, wtm, 0)) continue;
      found = move;
      matches++;
    }
  }
  if (matches == 1) return found;
  if (!silent) Print(DISPLAY_ALWAYS, "Illegal move: %s\n", text);
  return 0;
}
