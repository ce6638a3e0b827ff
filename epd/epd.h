// The EPD kit: EPD records and their text, SAN moves, PGN games and the EPD
// file operations, on a board, move generator and legality test of its own.
// Its codes differ from the engine's (colour 0 is white here); the glue
// converts. Main thread only; the kit's state is the one record epd_kit
// (epd/epdkit.h), set up by EPDInit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// Squares 0-63, a1 = 0, h1 = 7, a8 = 56, h8 = 63; -1 is no square.
inline constexpr int16_t EPD_NO_SQUARE = -1;

// Colours; the last two appear only as table results.
inline constexpr int16_t EPD_WHITE = 0;
inline constexpr int16_t EPD_BLACK = 1;
inline constexpr int16_t EPD_NO_COLOUR = 2;  // a vacant square, or a record without a side
inline constexpr int16_t EPD_BORDER_COLOUR = 3;

// Piece kinds.
inline constexpr int16_t EPD_PAWN = 0;
inline constexpr int16_t EPD_KNIGHT = 1;
inline constexpr int16_t EPD_BISHOP = 2;
inline constexpr int16_t EPD_ROOK = 3;
inline constexpr int16_t EPD_QUEEN = 4;
inline constexpr int16_t EPD_KING = 5;
inline constexpr int16_t EPD_VACANT_PIECE = 6;
inline constexpr int16_t EPD_BORDER_PIECE = 7;

// Coloured-piece codes: colour * 6 + kind for a man, then vacant and border.
inline constexpr int16_t EPD_WP = 0;
inline constexpr int16_t EPD_WN = 1;
inline constexpr int16_t EPD_WB = 2;
inline constexpr int16_t EPD_WR = 3;
inline constexpr int16_t EPD_WQ = 4;
inline constexpr int16_t EPD_WK = 5;
inline constexpr int16_t EPD_BP = 6;
inline constexpr int16_t EPD_BN = 7;
inline constexpr int16_t EPD_BB = 8;
inline constexpr int16_t EPD_BR = 9;
inline constexpr int16_t EPD_BQ = 10;
inline constexpr int16_t EPD_BK = 11;
inline constexpr int16_t EPD_VACANT = 12;
inline constexpr int16_t EPD_BORDER = 13;

// Castling availability bits.
inline constexpr int16_t EPD_CASTLE_WK = 1;
inline constexpr int16_t EPD_CASTLE_WQ = 2;
inline constexpr int16_t EPD_CASTLE_BK = 4;
inline constexpr int16_t EPD_CASTLE_BQ = 8;
inline constexpr int16_t EPD_CASTLE_ALL = 15;

// A move's special kind; the promotions run knight, bishop, rook, queen.
inline constexpr int16_t EPD_SPECIAL_NONE = 0;
inline constexpr int16_t EPD_SPECIAL_EN_PASSANT = 1;
inline constexpr int16_t EPD_SPECIAL_CASTLE_KING = 2;
inline constexpr int16_t EPD_SPECIAL_CASTLE_QUEEN = 3;
inline constexpr int16_t EPD_SPECIAL_PROMOTE_KNIGHT = 4;
inline constexpr int16_t EPD_SPECIAL_PROMOTE_BISHOP = 5;
inline constexpr int16_t EPD_SPECIAL_PROMOTE_ROOK = 6;
inline constexpr int16_t EPD_SPECIAL_PROMOTE_QUEEN = 7;

// Move flags, set by execution and the legal-move pipeline (0x20 unused).
inline constexpr int16_t EPD_FLAG_ILLEGAL = 0x01;  // leaves the mover's own king attacked
inline constexpr int16_t EPD_FLAG_CHECK = 0x02;
inline constexpr int16_t EPD_FLAG_MATE = 0x04;
inline constexpr int16_t EPD_FLAG_DRAW = 0x08;  // set with EPD_FLAG_STALEMATE
inline constexpr int16_t EPD_FLAG_EXECUTED = 0x10;
inline constexpr int16_t EPD_FLAG_NEED_FILE = 0x40;  // SAN needs the from-file
inline constexpr int16_t EPD_FLAG_NEED_RANK = 0x80;  // SAN needs the from-rank
inline constexpr int16_t EPD_FLAG_STALEMATE = 0x100;

// Operation codes: the index of each mnemonic in EPDOpcodeTable, which is in
// byte order so that sorting by mnemonic sorts known operations by code.
// clang-format off
enum EPDOpcode : int16_t {
  EPD_OP_ACD, EPD_OP_ACN, EPD_OP_ACS, EPD_OP_AM, EPD_OP_BM,
  EPD_OP_C0, EPD_OP_C1, EPD_OP_C2, EPD_OP_C3, EPD_OP_C4,
  EPD_OP_C5, EPD_OP_C6, EPD_OP_C7, EPD_OP_C8, EPD_OP_C9,
  EPD_OP_CC, EPD_OP_CE, EPD_OP_DM,
  EPD_OP_DRAW_ACCEPT, EPD_OP_DRAW_CLAIM, EPD_OP_DRAW_OFFER, EPD_OP_DRAW_REJECT,
  EPD_OP_ECO, EPD_OP_FMVN, EPD_OP_HMVC, EPD_OP_ID, EPD_OP_NIC, EPD_OP_NOOP,
  EPD_OP_PM, EPD_OP_PTP, EPD_OP_PV, EPD_OP_RC, EPD_OP_REFCOM, EPD_OP_REFREQ, EPD_OP_RESIGN,
  EPD_OP_SM, EPD_OP_SV, EPD_OP_TCGS, EPD_OP_TCRI, EPD_OP_TCSI, EPD_OP_TS,
  EPD_OP_V0, EPD_OP_V1, EPD_OP_V2, EPD_OP_V3, EPD_OP_V4,
  EPD_OP_V5, EPD_OP_V6, EPD_OP_V7, EPD_OP_V8, EPD_OP_V9,
  EPD_OPCODE_COUNT
};
// clang-format on

// An operand's kind.
inline constexpr int16_t EPD_EOV_UNSET = -1;  // a fresh node
inline constexpr int16_t EPD_EOV_QUOTED = 0;
inline constexpr int16_t EPD_EOV_SYMBOL = 1;

// Game termination markers, indices into gtim_strings.
inline constexpr int16_t EPD_GTIM_WHITE_WINS = 0;  // "1-0"
inline constexpr int16_t EPD_GTIM_BLACK_WINS = 1;  // "0-1"
inline constexpr int16_t EPD_GTIM_DRAW = 2;        // "1/2-1/2"
inline constexpr int16_t EPD_GTIM_UNKNOWN = 3;     // "*"
inline constexpr int EPD_GTIM_COUNT = 4;

// The Seven Tag Roster, indices into tag_names.
inline constexpr int16_t EPD_TAG_EVENT = 0;
inline constexpr int16_t EPD_TAG_SITE = 1;
inline constexpr int16_t EPD_TAG_DATE = 2;
inline constexpr int16_t EPD_TAG_ROUND = 3;
inline constexpr int16_t EPD_TAG_WHITE = 4;
inline constexpr int16_t EPD_TAG_BLACK = 5;
inline constexpr int16_t EPD_TAG_RESULT = 6;
inline constexpr int EPD_TAG_COUNT = 7;

// Referee commands and requests, indices into refcom_words and refreq_words.
inline constexpr int16_t EPD_REFCOM_CONCLUDE = 0;
inline constexpr int16_t EPD_REFCOM_DISCONNECT = 1;
inline constexpr int16_t EPD_REFCOM_EXECUTE = 2;
inline constexpr int16_t EPD_REFCOM_FAULT = 3;
inline constexpr int16_t EPD_REFCOM_INFORM = 4;
inline constexpr int16_t EPD_REFCOM_RESPOND = 5;
inline constexpr int16_t EPD_REFCOM_RESET = 6;
inline constexpr int EPD_REFCOM_COUNT = 7;
inline constexpr int16_t EPD_REFREQ_FAULT = 0;
inline constexpr int16_t EPD_REFREQ_REPLY = 1;
inline constexpr int16_t EPD_REFREQ_SIGN_ON = 2;
inline constexpr int16_t EPD_REFREQ_SIGN_OFF = 3;
inline constexpr int EPD_REFREQ_COUNT = 4;

// Sizes.
inline constexpr int EPD_MOVE_TREE_SIZE = 16384;  // stacked move lists of all plies
inline constexpr int EPD_MOVE_TREE_MARGIN = 256;  // room kept free for one more list
inline constexpr int EPD_STACK_SIZE = 512;        // executed-move history
inline constexpr int EPD_SAN_SIZE = 16;           // one SAN text, 15 characters and a NUL
inline constexpr int EPD_STYLE_SLOTS = 12;        // slots of a SAN style vector
inline constexpr int EPD_LINE_BUFFER = 4096;      // file lines are read 4094 characters at a time
inline constexpr int EPD_LINE_LIMIT = 4095;       // the fgets limit that gives those 4094
// Deepest enumeration accepted from outside: far beyond any count that ends
// in reasonable time, far below what the move tree and the stacks hold.
inline constexpr int EPD_ENUMERATE_MAX_DEPTH = 20;

// The side to move, castling, en passant and clocks of a position, with both
// king squares (-1 when that king is missing). The field order is fixed: it
// is saved before every executed move and kept in played-move records.
struct EPDEnvironment {
  int16_t active_colour;
  int16_t castling;
  int16_t ep_square;
  int16_t halfmove_clock;
  int16_t fullmove_number;
  int16_t white_king;
  int16_t black_king;
};

// One move: squares and coloured-piece codes of the kit; captured is
// EPD_VACANT for a quiet move, castling and an en passant capture; for a
// promotion moving is the pawn.
struct EPDMove {
  int16_t flags;
  int16_t from;
  int16_t to;
  int16_t moving;
  int16_t captured;
  int16_t special;
};

// The current move list's state, saved on the ply stack by each execution.
struct EPDListState {
  int16_t count;
  EPDMove *first;
  EPDMove *current;
};

// One token of a command line.
struct TKN {
  char *text;
  TKN *prev;
  TKN *next;
};

// One operand of an operation: its kind and its text without quotes.
struct EOV {
  int16_t kind;
  char *value;
  EOV *prev;
  EOV *next;
};

// One operation: mnemonic and operands in order.
struct EOP {
  char *mnemonic;
  EOV *first_operand;
  EOV *last_operand;
  EOP *prev;
  EOP *next;
};

// One EPD position with its operations. The board is packed: square s in
// byte s / 2, the low nibble for even s and the high one for odd s.
struct EPDRecord {
  uint8_t board[32];
  int16_t active_colour;  // EPD_NO_COLOUR when never given
  int16_t castling;
  int16_t ep_square;
  EOP *first_operation;
  EOP *last_operation;
};

// One played move: the move with its flags, and the environment and packed
// board before it was played.
struct GPM {
  EPDMove move;
  EPDEnvironment env;
  uint8_t board[32];
  GPM *prev;
  GPM *next;
};

// One game: the Seven Tag Roster values, the termination marker and the
// played moves; linked into the kit's game list.
struct GAM {
  char *tags[EPD_TAG_COUNT];
  int16_t termination;
  GPM *first_move;
  GPM *last_move;
  GAM *prev;
  GAM *next;
};

// A SAN text being written: the caller's EPD_SAN_SIZE-byte field and how
// many of its bytes the encoder has filled.
struct EPDSANText {
  char *text;
  int16_t length;
};

// The figures of EPDScoreFile. Counts and sums are 64-bit: node counts of a
// long test run overflow 32 bits.
struct EPDScoreStats {
  int16_t acd_present;  // 1 while every counted record had an "acd" with an operand
  int16_t acn_present;
  int16_t acs_present;
  int64_t total;
  int64_t solved;
  int64_t unsolved;
  int64_t acd_total, acd_solved, acd_unsolved;
  int64_t acn_total, acn_solved, acn_unsolved;
  int64_t acs_total, acs_solved, acs_unsolved;
};

// The kit's fixed word tables (epd/epdinit.cpp).
extern const char *const EPDOpcodeTable[EPD_OPCODE_COUNT];
extern const char *const refcom_words[EPD_REFCOM_COUNT];
extern const char *const refreq_words[EPD_REFREQ_COUNT];
extern const char *const tag_names[EPD_TAG_COUNT];
extern const char *const gtim_strings[EPD_GTIM_COUNT];
// The mnemonic of an operation code; "" for a code outside the table.
const char *EPDFetchOpsym(int16_t code);

// Memory, strings and fatal errors (epd/epdmemory.cpp).

// "EPD Fatal error: <message>." on standard error, then exit status 1.
[[noreturn]] void EPDFatal(const char *message);
// "Switch fault detected." on standard error, then EPDFatal(message).
[[noreturn]] void EPDSwitchFault(const char *message);
// A block of size bytes (0 taken as 1), never null: failure is fatal.
void *EPDMemoryGrab(size_t size);
// Frees a block; null is ignored.
void EPDMemoryFree(void *block);
// A heap copy of text.
char *EPDStringGrab(const char *text);
// Returns text with c appended; text is freed.
char *EPDStringAppendChar(char *text, char c);
// Returns text with more appended; text is freed, more stays with its owner.
char *EPDStringAppendStr(char *text, const char *more);
// A signed decimal integer at the start of text: leading whitespace, an
// optional sign, the digits; 0 when there are none.
int64_t EPDStringToInteger(const char *text);

// Tokens and character classes (epd/epdtoken.cpp).

// Replaces the token chain by the whitespace-separated words of line.
void EPDTokenize(const char *line);
int16_t EPDTokenCount();
// Token index (from 0), or null past the last; owned by the chain.
const char *EPDTokenFetch(int16_t index);
void EPDReleaseTokenChain();
TKN *EPDNewTKN(const char *text);
int16_t EPDCICharEqual(char a, char b);
int16_t EPDCheckPiece(char c);
int16_t EPDCheckColor(char c);
int16_t EPDCheckFile(char c);
int16_t EPDCheckRank(char c);
// The code of c in its class, or -1.
int16_t EPDEvaluatePiece(char c);
int16_t EPDEvaluateColor(char c);
int16_t EPDEvaluateFile(char c);
int16_t EPDEvaluateRank(char c);

// Start-up (epd/epdinit.cpp).

// Builds the kit's state: stacks, move tree, empty lists, the start position
// with its legal moves. Runs once before any other kit operation.
void EPDInit();
// Frees what EPDInit and later work allocated (games, tokens, stacks).
void EPDTerm();

// EPD records (epd/epdrecord.cpp).

EPDRecord *EPDNewEPD();
EPDRecord *EPDCloneEPDBase(const EPDRecord *record);
EOP *EPDNewEOP();
EOP *EPDCreateEOP(const char *mnemonic);
EOP *EPDCreateEOPCode(int16_t code);
EOV *EPDNewEOV();
EOV *EPDCreateEOVSym(const char *text);
// A symbol operand holding n in decimal (64-bit: node counts).
EOV *EPDCreateEOVInt(int64_t n);
EOP *EPDCloneEOP(const EOP *operation);
EOV *EPDCloneEOV(const EOV *operand);
void EPDAppendEOP(EPDRecord *record, EOP *operation);
void EPDAppendEOV(EOP *operation, EOV *operand);
void EPDUnthreadEOP(EPDRecord *record, EOP *operation);
void EPDUnthreadEOV(EOP *operation, EOV *operand);
EOP *EPDLocateEOP(const EPDRecord *record, const char *mnemonic);
EOP *EPDLocateEOPCode(const EPDRecord *record, int16_t code);
EOV *EPDLocateEOV(const EOP *operation, const char *value);
int EPDCountOperations(const EPDRecord *record);
int EPDCountOperands(const EOP *operation);
void EPDReplaceEOVStr(EOV *operand, const char *text);
void EPDDropIfLocEOPCode(EPDRecord *record, int16_t code);
// Puts operation code with the one operand n (or text) at the tail, after
// dropping the first operation of that name.
void EPDAddOpInt(EPDRecord *record, int16_t code, int64_t n);
void EPDAddOpSym(EPDRecord *record, int16_t code, const char *text);
void EPDSortOperations(EPDRecord *record);
void EPDSortOperands(EOP *operation);
// Operations by mnemonic, then the operands of am and bm.
void EPDNormalize(EPDRecord *record);
void EPDReleaseEOV(EOV *operand);
void EPDReleaseEOP(EOP *operation);
void EPDReleaseOperations(EPDRecord *record);
void EPDReleaseEPD(EPDRecord *record);

// EPD text (epd/epdtext.cpp).

// A new normalised record, or null for text that is no valid EPD line.
EPDRecord *EPDDecode(const char *text);
// The record as one canonical line (no line end); normalises the record.
char *EPDEncode(EPDRecord *record);
EPDRecord *EPDSet(const int16_t board[64], int16_t active_colour, int16_t castling,
                  int16_t ep_square);
// The four position fields as text.
char *EPDGenBasic(const int16_t board[64], int16_t active_colour, int16_t castling,
                  int16_t ep_square);
char *EPDGenBasicCurrent();
// Makes the record the current position (clocks from hmvc and fmvn).
void EPDRealize(const EPDRecord *record);
// The current position as a new record without operations.
EPDRecord *EPDGetCurrentPosition();

// Board and current position (epd/epdboard.cpp).

void EPDSetKings();
void EPDSetCurrentPosition(const int16_t board[64], int16_t active_colour, int16_t castling,
                           int16_t ep_square, int16_t halfmove_clock, int16_t fullmove_number);
void EPDInitArray();
// A copy of the board, valid until the next call.
const int16_t *EPDFetchBoard();
int16_t EPDFetchCP(int16_t square);
int16_t EPDFetchACTC();
int16_t EPDFetchCAST();
int16_t EPDFetchEPSQ();
int16_t EPDFetchHMVC();
int16_t EPDFetchFMVN();
void EPDCensus();

// Move generation and attacks (epd/epdmovgen.cpp).

// The current list becomes the pseudo-legal moves of the side to move.
void EPDGeneratePL();
int16_t EPDAttack(int16_t colour, int16_t square);
int16_t EPDWhiteAttacks(int16_t square);
int16_t EPDBlackAttacks(int16_t square);
// The side to move's king is attacked.
int16_t EPDTestAKIC();
// The king of the side not to move is attacked.
int16_t EPDTestPKIC();
int16_t EPDFetchMoveCount();
// A copy of list entry index, valid until the next call.
EPDMove *EPDFetchMove(int16_t index);
int16_t EPDSameMoveRef(const EPDMove *a, const EPDMove *b);
// The list entry that is the same move, or null; valid until the list changes.
EPDMove *EPDFindMove(const EPDMove *move);
// Copies the flags of the same move in the list into move.
void EPDSetMoveFlags(EPDMove *move);

// Execution, retraction and legality (epd/epdexec.cpp).

void EPDExecute(EPDMove *move);
void EPDRetract(EPDMove *move);
void EPDRetractUpdate();
void EPDRetractAll();
void EPDCollapse();
void EPDReset();
// Executes the list entry that is the same move; a missing one is fatal.
void EPDExecuteUpdate(const EPDMove *move);
void EPDMLExec();
void EPDMLPolice();
void EPDMLDisambiguate();
void EPDMLScanMate();
void EPDGenClean();
// The legal moves with check, mate, stalemate and disambiguation flags.
void EPDGenMoves();
int16_t EPDIsLegal();

// SAN (epd/epdsan.cpp).

// Canonical SAN of move into san (EPD_SAN_SIZE bytes, NUL-padded).
void EPDSANEncode(const EPDMove *move, char san[EPD_SAN_SIZE]);
// SAN of move in the given style, written straight into san.
void EPDSANEncodeAux(const EPDMove *move, char san[EPD_SAN_SIZE],
                     const int16_t style[EPD_STYLE_SLOTS]);
void EPDSANEncodeChar(EPDSANText &out, char c);
void EPDSANEncodeStr(EPDSANText &out, const char *text);
void EPDSANEncodeFile(EPDSANText &out, int16_t square);
void EPDSANEncodeRank(EPDSANText &out, int16_t square);
void EPDSANEncodeSq(EPDSANText &out, int16_t square);
void EPDSANEncodeCI(EPDSANText &out, int16_t index);
// Advances style as an odometer; 1 when every slot has wrapped.
int16_t EPDSANDecodeBump(int16_t style[EPD_STYLE_SLOTS], const int16_t limit[EPD_STYLE_SLOTS]);
// The current list's entry that text names in some style, or null.
EPDMove *EPDSANDecodeFlex(const char *text);
EPDMove *EPDSANDecodeAux(const char *text, int16_t flag);
// Sorts the current list by canonical SAN.
void EPDSortSAN();

// PGN games (epd/epdpgn.cpp).

GAM *EPDGameOpen();
GAM *EPDNewGAM();
void EPDAppendGAM(GAM *game);
void EPDGameClose(GAM *game);
void EPDUnthreadGAM(GAM *game);
void EPDReleaseGAM(GAM *game);
void EPDReleaseGPMoveChain(GAM *game);
void EPDUnthreadGPM(GAM *game, GPM *played);
void EPDReleaseGPM(GPM *played);
// Appends move with a snapshot of the current position (before the move).
void EPDGameAppendMove(GAM *game, const EPDMove *move);
GPM *EPDNewGPM(const EPDMove *move);
void EPDAppendGPM(GAM *game, GPM *played);
int16_t EPDGamePlyCount(const GAM *game);
int16_t EPDPGNFetchTagIndex(const char *name);
const char *EPDPGNFetchTagName(int16_t index);
const char *EPDPGNGetSTR(const GAM *game, int16_t index);
void EPDPGNPutSTR(GAM *game, int16_t index, const char *text);
int16_t EPDGetGTIM(const GAM *game);
void EPDPutGTIM(GAM *game, int16_t marker);
// New heap strings: the roster, the movetext, the whole game.
char *EPDPGNGenSTR(const GAM *game);
char *EPDMoveList(const GAM *game);
char *EPDPGNHistory(const GAM *game);

// EPD file operations (epd/epdfile.cpp): the record walk that every file
// command shares, then the operations, each of which returns 1 or 0.

// One record's work in a walk: the decoded record (released after the step)
// and its line number from 1. False ends the walk with failure, and the
// record is not written.
using EPDRecordStep = std::function<bool(EPDRecord *record, long number)>;

// What ended a walk.
enum EPDWalkResult : int16_t {
  EPD_WALK_FAILED,     // a line did not decode, a step refused, or a read, write or close failed
  EPD_WALK_DONE,       // every line went through; the output is complete
  EPD_WALK_NO_INPUT,   // the input did not open; the output was not touched
  EPD_WALK_NO_OUTPUT,  // the output did not open
  EPD_WALK_SAME_FILE,  // the output is the input file; neither was touched
};

// Opens a walk's output once its input is open: the output created or
// emptied, or null when it cannot be opened; null with *same set when it is
// the input file under any name, which is then left as it was.
using EPDOutputOpener = FILE *(*)(FILE *input, const char *output, bool *same);
// The opener of every walk until the next EPDInit. The host hands the kit
// one that compares the two files as opened; without one (null) the kit
// compares them by name, once the input is open.
void EPDSetOutputOpener(EPDOutputOpener opener);
// Reads the input line by line and hands each decoded record to step; with
// an output name (null for none) the output is created or emptied and each
// record that step kept is written to it as one line, in normal form. An
// input that opens but cannot be read fails before the output is opened.
EPDWalkResult EPDWalkFile(const char *input, const char *output, const EPDRecordStep &step);
// What ended the last walk, for the reason of a file operation's 0.
EPDWalkResult EPDFetchWalkResult();

int EPDScoreFile(const char *name, EPDScoreStats *stats);
int EPDPurgeOpFile(const char *mnemonic, const char *input, const char *output);
int EPDRepairFile(const char *input, const char *output);
int16_t EPDRepairEPD(EPDRecord *record);
void EPDRepairMoveset(EOP *operation);
void EPDRepairMove(EOP *operation);
void EPDRepairVariation(EOP *operation);
int EPDNormalizeFile(const char *input, const char *output);
// Fails (0) for a depth outside 0..EPD_ENUMERATE_MAX_DEPTH.
int EPDEnumerateFile(int16_t depth, const char *input, const char *output, uint64_t *total);
// Legal move paths of exactly depth plies from the current position.
uint64_t EPDEnumerate(int16_t depth);
