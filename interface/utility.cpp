#include "interface/utility.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "platform/console.h"
#include "search/search.h"

int xboard;
int ics;
int batch_mode;
int ansi;
std::atomic<int> post;
char channel_title[WORD_SIZE];
int read_source;
// Source of the text now in the pending input.
static int buffer_source;

// Pending raw input. Read is only asked for more when no complete line is
// left, and a partial line is dropped once it passes the line limit, so the
// buffer never holds more than a line plus one block.
static constexpr int INPUT_BUFFER_SIZE = 4 * COMMAND_LINE_SIZE;
static constexpr int INPUT_BLOCK = 512;
static char input_buffer[INPUT_BUFFER_SIZE];
static int input_length;
// The stream just ended after a completed last line; the next Read that
// finds no line reports the end (2: it was standard input, 1: a file).
static int end_pending;
// An over-long line is being thrown away up to its newline.
static int discarding_line;

void SetUtilityDefaults() {
  xboard = 0;
  ics = 0;
  batch_mode = 0;
  ansi = 1;
  post = 0;
  channel_title[0] = 0;
  read_source = LINE_CONSOLE;
  buffer_source = LINE_CONSOLE;
  ReadClear();
}

// Command files nest: "input" sets the running source aside with the text
// it already has pending, and the file's end brings both back, so that
// lines typed ahead of the file still follow it.
struct SavedInput {
  FILE *stream;
  char pending[INPUT_BUFFER_SIZE];
  int length;
  int source;
  int end_pending;
  int discarding_line;
};
static SavedInput saved_inputs[MAX_INPUT_NESTING];
static int saved_input_count = 0;
// The ended file's completed last line is still to be taken before the
// source set aside gets its pending text back.
static int resume_pending = 0;

void Print(int mask, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int display = shared ? shared->display_options.load(std::memory_order_relaxed) : DISPLAY_DEFAULT;
  if (mask == DISPLAY_ALWAYS || (mask & display)) {
    va_list copy;
    va_copy(copy, args);
    vprintf(format, copy);
    va_end(copy);
  }
  fflush(stdout);
  if (log_file && shared &&
      (shared->time_limit > 99 || shared->engine_time_remaining > 6000 || mask == DISPLAY_ALWAYS)) {
    vfprintf(log_file, format, args);
    fflush(log_file);
  }
  va_end(args);
}

void PrintDirect(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

void PrintLog(const char *format, ...) {
  if (!log_file) return;
  va_list args;
  va_start(args, format);
  vfprintf(log_file, format, args);
  va_end(args);
  fflush(log_file);
}

void PrintProtocol(const char *record, const char *format, ...) {
  PrintLog("%s", record);
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
}

// Removes the first length bytes (and the newline after them) from the buffer.
static void DropFront(int length) {
  memmove(input_buffer, input_buffer + length, input_length - length);
  input_length -= length;
  input_buffer[input_length] = 0;
}

static char *FindNewline() { return static_cast<char *>(memchr(input_buffer, '\n', input_length)); }

// Throws away an over-long partial line so that the buffer always has room.
static void DiscardLongLine() {
  if (!discarding_line && input_length >= COMMAND_LINE_SIZE && !FindNewline()) {
    Print(DISPLAY_ALWAYS, "ERROR input line longer than %d characters ignored\n",
          COMMAND_LINE_SIZE - 1);
    discarding_line = 1;
  }
  if (!discarding_line) return;
  char *newline = FindNewline();
  if (newline) {
    DropFront(static_cast<int>(newline - input_buffer) + 1);
    discarding_line = 0;
  } else {
    input_length = 0;
    input_buffer[0] = 0;
  }
}

int InputNesting() { return saved_input_count; }

int InputStreamOpen(FILE *stream) {
  const StreamFile file = DescribeStream(stream);
  auto same = [&](FILE *open) {
    const StreamFile other = DescribeStream(open);
    return other.device == file.device && other.number == file.number;
  };
  if (same(input_stream)) return 1;
  for (int i = 0; i < saved_input_count; i++)
    if (same(saved_inputs[i].stream)) return 1;
  return 0;
}

void PushInputStream(FILE *stream) {
  SavedInput &saved = saved_inputs[saved_input_count++];
  saved.stream = input_stream;
  memcpy(saved.pending, input_buffer, input_length + 1);
  saved.length = input_length;
  saved.source = buffer_source;
  saved.end_pending = end_pending;
  saved.discarding_line = discarding_line;
  input_length = 0;
  input_buffer[0] = 0;
  end_pending = 0;
  discarding_line = 0;
  resume_pending = 0;
  input_stream = stream;
}

// The source set aside by the innermost "input" gets its pending text back.
static void ResumeSavedInput() {
  resume_pending = 0;
  const SavedInput &saved = saved_inputs[--saved_input_count];
  memcpy(input_buffer, saved.pending, saved.length + 1);
  input_length = saved.length;
  buffer_source = saved.source;
  end_pending = saved.end_pending;
  discarding_line = saved.discarding_line;
}

void CloseInputFiles() {
  if (input_stream != stdin) fclose(input_stream);
  input_stream = stdin;
  ReadClear();
  while (saved_input_count > 0) {
    FILE *stream = saved_inputs[saved_input_count - 1].stream;
    if (stream == stdin) {
      ResumeSavedInput();
      break;
    }
    fclose(stream);
    saved_input_count--;
  }
  saved_input_count = 0;
}

int ReadInput() {
  char block[INPUT_BLOCK];
  // Room for the block, a completing newline and the terminator.
  size_t room = INPUT_BUFFER_SIZE - 2 - input_length;
  if (room > sizeof(block)) room = sizeof(block);
  long got;
  do {
    got = ReadStreamBlock(input_stream, block, room);
  } while (got == -1);
  if (got < 0) {
    Print(DISPLAY_ALWAYS, "ERROR!  input I/O stream is unreadable, exiting.\n");
    OstrelExit(1);
  }
  if (got == 0) {
    int was_stdin = input_stream == stdin;
    if (!was_stdin) fclose(input_stream);
    input_stream =
        was_stdin || !saved_input_count ? stdin : saved_inputs[saved_input_count - 1].stream;
    // A last line without its newline is completed here, so that it is
    // obeyed as part of the stream it came from instead of being glued to
    // the first line of the next one.
    if (input_length > 0 && input_buffer[input_length - 1] != '\n' && !discarding_line) {
      input_buffer[input_length++] = '\n';
      input_buffer[input_length] = 0;
      end_pending = was_stdin ? 2 : 1;
      if (!was_stdin && saved_input_count) resume_pending = 1;
      discarding_line = 0;
      return 0;
    }
    discarding_line = 0;
    if (!was_stdin && saved_input_count) ResumeSavedInput();
    return 0;
  }
  buffer_source = input_stream == stdin ? LINE_CONSOLE : LINE_DATA;
  for (long i = 0; i < got; i++) {
    // A NUL would end the text early and hide the rest of the line.
    input_buffer[input_length++] = block[i] ? block[i] : ' ';
  }
  input_buffer[input_length] = 0;
  DiscardLongLine();
  return 1;
}

// A ponder search or an analysis has no end of its own: when standard
// input ends under it, the poller is handed the line "end", which it obeys
// as a command, instead of searching on for an opponent who has gone. A
// search for the engine's own move finishes and plays first.
static int EndsWithInput() { return shared && (shared->pondering || analyze_mode); }

static void AppendEndLine() {
  memcpy(input_buffer + input_length, "end\n", 5);
  input_length += 4;
  buffer_source = LINE_CONSOLE;
}

// Waits for (or polls) a newline in the pending input; 1 when one is
// there, 0 when polling found none, -1 at the end of the stream.
static int AwaitLine(int wait) {
  while (!FindNewline()) {
    if (end_pending) {
      int was_stdin = end_pending == 2;
      end_pending = 0;
      if (resume_pending) ResumeSavedInput();
      if (wait) return -1;
      if (!was_stdin) return 0;
      if (!EndsWithInput()) return -1;
      AppendEndLine();
      break;
    }
    if (!wait && !CheckInput()) return 0;
    FILE *stream = input_stream;
    int more = ReadInput();
    if (!more) {
      if (FindNewline()) break;  // the completed last line of the stream
      if (wait) return -1;
      if (stream != stdin) return 0;
      if (!EndsWithInput()) return -1;
      AppendEndLine();
      break;
    }
    if (!wait && !FindNewline()) return 0;
  }
  return 1;
}

int Read(int wait, char *destination) {
  destination[0] = 0;
  for (;;) {
    int status = AwaitLine(wait);
    if (status != 1) return status;
    int length = static_cast<int>(FindNewline() - input_buffer);
    if (length > COMMAND_LINE_SIZE - 1) {
      // The end of a long line arrived in the same block as its newline.
      Print(DISPLAY_ALWAYS, "ERROR input line longer than %d characters ignored\n",
            COMMAND_LINE_SIZE - 1);
      DropFront(length + 1);
      continue;
    }
    char *carriage = static_cast<char *>(memchr(input_buffer, '\r', length));
    if (carriage) *carriage = ' ';
    memcpy(destination, input_buffer, length);
    destination[length] = 0;
    DropFront(length + 1);
    read_source = buffer_source;
    return 1;
  }
}

int ReadParse(const char *line, char words[][WORD_SIZE], const char *delimiters) {
  char copy[COMMAND_LINE_SIZE];
  snprintf(copy, sizeof(copy), "%s", line);
  for (int i = 0; i < MAX_WORDS - 1; i++) words[i][0] = 0;
  int count = 0;
  char *p = copy;
  while (count < MAX_WORDS - 1) {
    p += strspn(p, delimiters);
    if (!*p) break;
    size_t length = strcspn(p, delimiters);
    if (length > WORD_SIZE - 1) {
      Print(DISPLAY_ALWAYS, "ERROR word longer than %d characters cut to that length\n",
            WORD_SIZE - 1);
      memcpy(words[count], p, WORD_SIZE - 1);
      words[count][WORD_SIZE - 1] = 0;
    } else {
      memcpy(words[count], p, length);
      words[count][length] = 0;
    }
    count++;
    p += length;
  }
  return count;
}

void ReadClear() {
  input_length = 0;
  input_buffer[0] = 0;
  end_pending = 0;
  discarding_line = 0;
}

int CheckInput() {
  // A pipe or a file is how scripts drive the engine: a search with an end
  // of its own (its move, bench, test, annotate) runs to it and the next
  // line waits; a ponder search or an analysis, which has no end of its own,
  // notices the next line (or the end).
  if (!xboard && !ics && StandardInputKind() != INPUT_TERMINAL && shared && shared->thinking)
    return 0;
  if (batch_mode) return 0;
  if (FindNewline() || end_pending) return 1;
  // The stream being read, which is a command file while one runs: its
  // unread lines are waiting input too.
  return StreamInputWaiting(input_stream);
}

void Kibitz(int type, int wtm, int depth, int time, int value, uint64_t nodes, int hits,
            const char *text) {
  unsigned int nps = time ? static_cast<unsigned int>(100 * nodes / static_cast<unsigned>(time))
                          : static_cast<unsigned int>(nodes);
  if (shared && shared->puzzling) return;
  char prefix[WORD_SIZE + 32];
  if (channel && channel_title[0])
    snprintf(prefix, sizeof(prefix), "tell %d (%s) ", channel, channel_title);
  else if (channel)
    snprintf(prefix, sizeof(prefix), "tell %d", channel);
  else if (kibitz_level & 16)
    snprintf(prefix, sizeof(prefix), "whisper");
  else
    snprintf(prefix, sizeof(prefix), "kibitz");
  const char *star = ics ? "*" : "";
  int level = kibitz_level & 15;
  switch (type) {
    case KIBITZ_MATE:
      if (level >= 1) {
        if (value > 0) PrintDirect("%s%s mate in %d moves.\n\n", star, prefix, value);
        if (value < 0) PrintDirect("%s%s mated in %d moves.\n\n", star, prefix, -value);
      }
      break;
    case KIBITZ_RESULT:
      if (level >= 2) {
        PrintDirect("%s%s ply=%d; eval=%s; nps=", star, prefix, depth,
                    DisplayEvaluationKibitz(value, wtm));
        PrintDirect("%s; time=", DisplayKM(nps));
        PrintDirect("%s; egtb=%d\n", DisplayTimeKibitz(time), hits);
      }
      if (level >= 3) PrintDirect("%s%s %s\n", star, prefix, text);
      break;
    case KIBITZ_TEXT:
      if (level >= 3 && nodes > 5000) PrintDirect("%s%s %s\n", star, prefix, text);
      break;
    case KIBITZ_MESSAGE:
      if (level >= 4) PrintDirect("%s%s %s\n", star, prefix, text);
      break;
    case KIBITZ_VARIATION:
    case KIBITZ_RESEARCH:
      if ((type == KIBITZ_VARIATION ? level >= 5 : level >= 6) && nodes > 5000) {
        PrintDirect("%s%s d%d%s %s/s ", star, prefix, depth, type == KIBITZ_VARIATION ? "->" : "+",
                    DisplayKM(nps));
        PrintDirect("%s ", DisplayTimeKibitz(time));
        if (type == KIBITZ_VARIATION) {
          PrintDirect("%s %s ", DisplayEvaluationKibitz(value, wtm), text);
          if (hits) PrintDirect("egtb=%d", hits);
          PrintDirect("\n");
        } else {
          PrintDirect("%s(%s) %s <re-searching>\n", wtm ? ">" : "<",
                      DisplayEvaluationKibitz(value, wtm), text);
        }
      }
      break;
  }
  if (type > KIBITZ_MATE && post) {
    const char *shown = text;
    if (strstr(text, "book") && strlen(text) >= 10) shown = text + 10;
    PrintDirect("\t%2d  %5d %7d %6" PRIu64 " %s\n", depth, wtm ? value : -value, time, nodes,
                shown);
  }
  fflush(stdout);
}

// Board glyphs indexed by board code + 6.
static const char *const board_glyphs[13] = {"<K>", "<Q>", "<R>", "<B>", "<N>", "<P>", "   ",
                                             "-P-", "-N-", "-B-", "-R-", "-Q-", "-K-"};

void DisplayChessBoard(FILE *file, Position position) {
  static const char *const rule = "       +---+---+---+---+---+---+---+---+\n";
  fprintf(file, "\n%s", rule);
  for (int rank = 7; rank >= 0; rank--) {
    fprintf(file, "   %2d  ", rank + 1);
    for (int file_index = 0; file_index < 8; file_index++) {
      int code = position.board[SquareAt(rank, file_index)];
      if (code < -6 || code > 6) code = 0;
      const char *glyph = board_glyphs[code + 6];
      if (code == 0 && (rank & 1) == (file_index & 1)) glyph = " . ";
      fprintf(file, "|%s", glyph);
    }
    fprintf(file, "|\n%s", rule);
  }
  fprintf(file, "         a   b   c   d   e   f   g   h\n\n");
}

void DisplayChessMove(const char *title, int move) {
  Print(DISPLAY_ALWAYS, "%s  piece=%d, from=%d, to=%d, captured=%d, promote=%d\n", title,
        Piece(move), From(move), To(move), Captured(move), Promote(move));
}

void Display2BitBoards(uint64_t board1, uint64_t board2) {
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 7; file >= 0; file--)
      PrintDirect("%s", (board1 >> SquareAt(rank, file)) & 1 ? "X " : "- ");
    PrintDirect("    ");
    for (int file = 7; file >= 0; file--)
      PrintDirect("%s", (board2 >> SquareAt(rank, file)) & 1 ? "X " : "- ");
    PrintDirect("\n");
  }
}

const char *FormatClock(char *buffer, size_t size, int time, bool wide) {
  if (time < 6000)
    snprintf(buffer, size, wide ? "%6.2f" : "%.2f", time / 100.0);
  else
    snprintf(buffer, size, wide ? "%3u:%02u" : "%u:%02u", unsigned(time / 6000),
             unsigned((time / 100) % 60));
  return buffer;
}

// The texts below are each thread's own (common/console.h): the search
// threads write status and variation lines while the main thread answers
// commands.
char *DisplayTime(unsigned int time) {
  static thread_local char out[32];
  FormatClock(out, sizeof(out), int(time), true);
  return out;
}

char *DisplayTimeKibitz(unsigned int time) {
  static thread_local char out[32];
  FormatClock(out, sizeof(out), int(time), false);
  return out;
}

char *DisplayHHMM(unsigned int time) {
  static thread_local char out[32];
  snprintf(out, sizeof(out), "%3u:%02u", time / 360000, (time / 6000) % 60);
  return out;
}

char *DisplayKM(unsigned int count) {
  static thread_local char out[32];
  if (count < 1000)
    snprintf(out, sizeof(out), "%u", count);
  else if (count < 1000000)
    snprintf(out, sizeof(out), "%uK", count / 1000);
  else
    snprintf(out, sizeof(out), "%.1fM", count / 1000000.0);
  return out;
}

char *PrintKM(size_t size, int binary) {
  static thread_local char out[32];
  size_t mega = binary ? size_t(1) << 20 : 1000000;
  size_t kilo = binary ? 1024 : 1000;
  if (size < kilo)
    snprintf(out, sizeof(out), "%5zu", size);
  else if (size >= mega && size % mega == 0)
    snprintf(out, sizeof(out), "%4zuM", size / mega);
  else
    snprintf(out, sizeof(out), "%4zuK", size / kilo);
  return out;
}

// Shared by both score formatters; kibitz drops the padding.
static char *FormatEvaluation(char *out, size_t size, int score, int wtm, int kibitz) {
  int magnitude = score < 0 ? -score : score;
  int white_view = wtm ? score : -score;
  int n = (32768 - magnitude) / 2;
  // A mate in favour of white shows no minus sign, one for black shows one.
  const char *win = kibitz ? "" : "  ";
  const char *loss = kibitz ? "-" : " -";
  if (magnitude < 32468)
    snprintf(out, size, kibitz ? "%+.2f" : "%7.2f", white_view / 100.0);
  else if (magnitude > 32768)
    snprintf(
        out, size, "%s",
        white_view < 0 ? (kibitz ? "-infnty" : " -infnty") : (kibitz ? "+infnty" : " +infnty"));
  else if (score == 32766 || score == -32767)
    snprintf(out, size, "%s",
             (score == 32766) == (wtm != 0) ? (kibitz ? "Mate" : "   Mate")
                                            : (kibitz ? "-Mate" : "  -Mate"));
  else if ((score > 0) == (wtm != 0))
    snprintf(out, size, "%sMat%.2d", win, n);
  else
    snprintf(out, size, "%sMat%.2d", loss, n);
  return out;
}

char *DisplayEvaluation(int score, int wtm) {
  static thread_local char out[32];
  return FormatEvaluation(out, sizeof(out), score, wtm, 0);
}

char *DisplayEvaluationKibitz(int score, int wtm) {
  static thread_local char out[32];
  return FormatEvaluation(out, sizeof(out), score, wtm, 1);
}

void DisplayArray(const int *items, int count) {
  if (count > 0) {
    int width = count % 10 == 0 ? 10 : count % 8 == 0 ? 8 : 16;
    if (count % 16 == 0 && width == 8) width = 16;
    PrintDirect("    ");
    for (int i = 0; i < count; i++) {
      PrintDirect("%3d ", items[i]);
      if ((i + 1) % width == 0) {
        PrintDirect("\n");
        if (i < count - 1) PrintDirect("    ");
      }
    }
    if (count % width) PrintDirect("\n");
  } else if (count < 0) {
    for (int rank = 7; rank >= 0; rank--) {
      PrintDirect("    ");
      for (int file = 0; file < 8; file++) PrintDirect("%3d ", items[SquareAt(rank, file)]);
      PrintDirect(" | %d\n", rank + 1);
    }
    PrintDirect("    ---------------------------------\n");
    PrintDirect("      a   b   c   d   e   f   g   h\n");
  }
}

const char *Normal() {
  if (ansi) SetConsoleColour(7);
  return "";
}

const char *Reverse() {
  if (ansi) SetConsoleColour(240);
  return "";
}

bool FinishSaveReporting(SaveFile *save, const char *what) {
  if (FinishSaveFile(save)) return true;
  Print(DISPLAY_ALWAYS, "ERROR, unable to write %s (%s), %s save failed.\n",
        save->path[0] ? save->path : "standard output", strerror(save->error), what);
  return false;
}
