// The glue command table: each command with its parameter count, its
// one-line description, its handler and its help paragraph.
#include "epd/epdglue.h"

// The help paragraphs' bodies, one string per paragraph, lines split at "\n".
static const char help_apgn[] =
    "This command is used to append the current game to a file\n"
    "using Portable Game Notation (PGN) format.  It takes one\n"
    "parameter which is the file name of interest.";
// The compiler joins the adjacent literals into one string, so a line ends only where "\n" is
// written. The last line has none because EGProcessMORE prints the body with EGPL, which adds the
// newline itself; one more here would leave an empty line after the paragraph.
static const char help_bfix[] =
    "This command takes two parameters.  Both are the names of\n"
    "EPD files.  The first is an existing file holding analysis\n"
    "data.  The second is created from the first by removing\n"
    "every operation except the ce and pv operations, keeping\n"
    "the four position fields of each record.  The new file can\n"
    "then be imported into the Bookup program.";
// The text goes to the console through the "%s\n" format in EGPL, as an argument and not as the
// format. A percent sign could therefore be added to a paragraph such as this one without being
// doubled.
static const char help_cert[] =
    "This command takes no parameters.  The current position is\n"
    "first checked for legality.  If it is legal, an attempt is\n"
    "made to find an absolute certain evaluation of it.  Such an\n"
    "evaluation is available for checkmates, stalemates, draws\n"
    "by insufficient material and positions with a mate in one.\n"
    "When only a few men remain on the board, the position is\n"
    "used as an index into an external file chosen by the active\n"
    "color and the distribution of the pieces (a tablebase); the\n"
    "evaluation is then found with a single read of that file.\n"
    "These files belong in the TB subdirectory of the working\n"
    "directory.  They are large and are not part of the program;\n"
    "they may be fetched from the public ftp sites that keep\n"
    "collections of endgame tablebase files, in their endgame\n"
    "tablebase directories.";
// The two parameters are stated in three places that nothing keeps in step: this paragraph, the
// count 2 in the table row, and <hostname> and <portnumber> in the row's one-line description.
// Change them together.
static const char help_cics[] =
    "This command slaves Ostrel to an Internet Chess Server.\n"
    "Ostrel then follows the directions of the server until the\n"
    "server ends slave mode or the user interrupts the program.\n"
    "The command takes two parameters.  The first is the name of\n"
    "the machine that runs the server and the second is the port\n"
    "number that the server uses on that machine.  The server\n"
    "must already be running and must accept the connection.\n"
    "This command is not yet implemented.";
// A line holding just "\n" prints as an empty line and so separates the blocks of a long
// paragraph. The quotes around the pipe suffixes need their backslashes to stay inside the
// literal. As the text puts it, a base name of match makes match.pc0 the pipe Ostrel writes and
// match.pc1 the one it reads.
static const char help_comm[] =
    "This command slaves Ostrel to the simple referee program\n"
    "Duplex.  Duplex must already be running when the command is\n"
    "given.  Ostrel stays slaved to Duplex until Duplex tells it\n"
    "to end the connection or until the user interrupts the\n"
    "program.\n"
    "\n"
    "Duplex plays automatic games between two chess programs on\n"
    "one Unix system.  It talks to each program through a pair of\n"
    "named pipes (FIFO special files), one for each direction.\n"
    "\n"
    "The command takes one parameter: a base name for the pair of\n"
    "pipes.  The output pipe of Ostrel is the base name with\n"
    "\".pc0\" added, and its input pipe is the base name with\n"
    "\".pc1\" added.  Duplex creates both pipe files and removes\n"
    "them again when it ends.\n"
    "\n"
    "Duplex itself takes three parameters: the base name given to\n"
    "the first chess program, the base name given to the second\n"
    "chess program, and the number of games to play between\n"
    "them.";
// The row's count is 0 because the game goes to the display. The commands that put it in a file,
// epdspgn and epdapgn, have a count of 1 for the file name.
static const char help_dpgn[] =
    "This command displays the current game using Portable Game\n"
    "Notation (PGN).  It takes no parameters.";
// epdhelp prints the row's description and epdmore its title, two separate strings that happen to
// be equal for this command. So epdmore gives "epddsml: Display SAN move list", an empty line,
// then this paragraph; rewording one string leaves the other as it was.
static const char help_dsml[] =
    "This command displays the ASCII sorted list of available\n"
    "moves using SAN (Standard Algebraic Notation).  The count\n"
    "of moves is also displayed.  This command takes no\n"
    "parameters.";
// The seven tag names are typed by hand here and again in help_dtpv and help_stpv. They do not
// follow EPD_TAG_COUNT, which bounds the roster loops in the host glue, so a change to the roster
// means editing all three paragraphs.
static const char help_dstr[] =
    "This command displays the current values of each of the tag\n"
    "pairs of the PGN Seven Tag Roster.  These tags are: Event, \n"
    "Site, Date, Round, White, Black, and Result.  This command\n"
    "takes no parameters.";
// Reading a tag needs just its name, hence the count 1 in the row; epdstpv, which sets one, takes
// the name and a value and has 2.
static const char help_dtpv[] =
    "This command displays the current value of the indicated\n"
    "PGN tag pair.  The available tag names are: Event, Site,\n"
    "Date, Round, White, Black, and Result.  This command takes\n"
    "one parameter which is the name of the tag pair of\n"
    "interest.";
// The order of the parameters matters: depth, input, output, as in "epdenum 4 in.epd out.epd". The
// first line breaks right after the hyphen of "non-negative", so the word still reads correctly
// across the two lines.
static const char help_enum[] =
    "This command takes three parameters.  The first is a non-\n"
    "negative ply depth limit.  The second is the name of an\n"
    "input EPD file whose positions are enumerated, each to the\n"
    "given depth.  The third is the name of the result EPD file,\n"
    "which carries the enumeration data of each position in its\n"
    "acd, acn and acs operations.  The grand total of all the\n"
    "enumerations is printed on the standard output.";
// EGProcessHELP lists the rows in table order, ten to a page: rows 0 to 9, then 10 to 19 starting
// with epdhelp itself, then 20 to 25. It reads one input line before the first page and another
// before each later one. The listing is alphabetical just because the rows are, so a new command
// belongs at its sorted place.
static const char help_help[] =
    "This command takes no parameters.  It displays a list\n"
    "of all the epdglue commands with a single line description\n"
    "of each command.  The epdmore command gives a detailed\n"
    "description of a specified command.";
// Argus is reached by host name and port number, so the row's count is 2, against 1 for epdcomm,
// whose single base name stands for both pipes.
static const char help_link[] =
    "This command slaves Ostrel to the Argus tournament referee\n"
    "program.  It takes two parameters.  The first is the name\n"
    "of the machine that runs Argus and the second is the port\n"
    "number that Argus uses on that machine.  Argus must already\n"
    "be running when this command is given.\n"
    "\n"
    "Argus supervises and mediates a computer chess event for\n"
    "any number of participating programs.  It supplies each of\n"
    "them with everything needed to play a whole tournament.\n"
    "This command is not yet implemented.";
// The one parameter is a file name with no game number beside it, which is why the text has to say
// which game is taken from a file of several.
static const char help_lpgn[] =
    "This command loads a game from a file that uses Portable\n"
    "Game Notation (PGN).  When the file holds more than one\n"
    "game, the first one is loaded.  This command takes one\n"
    "parameter which is the name of the file.  This command is\n"
    "not yet implemented.";
// The record number counts from 1 and equals the line number, the term used in the row's
// description: "epdlrec bench.epd 3" means the third line.
static const char help_lrec[] =
    "This command loads an EPD record from a file and makes it\n"
    "the current position of Ostrel.  It takes two parameters.\n"
    "The first is the name of the file and the second is the\n"
    "number of the record in the file, counting the first line\n"
    "as record one.  This command is meant for selecting the Nth\n"
    "position of a benchmark file.  A record whose position is\n"
    "not legal is not loaded.";
// EGProcessMORE takes token 1 of the command line and looks it up with EGLocateCommand. A negative
// index prints "Unknown command: " with the word as typed and returns EG_FAILURE; otherwise the
// index selects the table row whose name, title and body are printed.
static const char help_more[] =
    "This command takes a single parameter which is the name\n"
    "of one of the available epdglue commands.  A brief paragraph\n"
    "of helpful assistance is displayed.";
// The row has a null handler, yet this text can still be shown, since EGProcessMORE uses the row's
// name, blanks, title and body and does not touch the handler.
static const char help_noop[] =
    "This command performs no operation.  It is provided for\n"
    "development purposes.";
// The row's help_blanks is 2, so epdmore prints "epdpfdn:  Process file: data normalization" with
// two blanks after the colon. Any value other than 2 gives one blank.
static const char help_pfdn[] =
    "This command takes two parameters.  The first is the name\n"
    "of an input EPD file and the second is the name of the\n"
    "output EPD file produced by normalizing the input.  The\n"
    "normalization gives each record a canonical external form:\n"
    "single blanks and operations sorted by their mnemonics.";
// The six mnemonics are those whose operands are moves. The list is plain text, so it must be
// edited by hand if the set of repaired operations changes.
static const char help_pfdr[] =
    "This command takes two parameters.  The first is the name\n"
    "of an input EPD file and the second is the name of the\n"
    "output EPD file produced by repairing the input.  The\n"
    "repair maps all move data into Standard Algebraic Notation\n"
    "(SAN); it is applied to the am, bm, pm, pv, sm and sv\n"
    "operations.";
// The ce and pv operations named here are also the ones epdbfix keeps and epdpflc examines, so the
// output described here has what those two look for.
static const char help_pfga[] =
    "This command takes two parameters.  The first is the name\n"
    "of an input EPD file and the second is the name of the\n"
    "output EPD file.  Each position of the input is analyzed by\n"
    "Ostrel and the results are written to the output in the\n"
    "acd, acn, acs, ce and pv operations.";
// For the mate test on ce, see EGMapFromHostScore: a score above 32702 is a mate for the side to
// move and is made even, so 32761 becomes 32762, with 32766 as the ceiling.
static const char help_pflc[] =
    "This command scans an EPD file and reports checkmating\n"
    "cooks.  It takes one parameter which is the name of the\n"
    "file.  When the centipawn evaluation (ce) of a record shows\n"
    "a forced mate, the move found by the search (the first move\n"
    "of the pv operation) is looked up among the best moves (the\n"
    "bm operation) of the same record.  A record whose move is\n"
    "not among them is reported as a cook, with its record number\n"
    "and, when it has one, its id.";
static const char help_pfop[] =
    "This command takes three parameters.  The first is the\n"
    "mnemonic of the operation to purge.  The second is the name\n"
    "of an input EPD file and the third is the name of the\n"
    "output EPD file, which is the input with every operation of\n"
    "that mnemonic removed.";
// Nothing wraps these lines; they reach the console exactly as broken here, so an edited sentence
// has to be broken again by hand.
static const char help_scor[] =
    "This command takes one parameter.  It is the name of an input\n"
    "EPD data file containing analysis result data.  The input\n"
    "data analysis is scanned and a brief statistical report is\n"
    "displayed.";
// The four fields are the board, the side to move, castling and en passant. The halfmove and
// fullmove counters are not among them.
static const char help_show[] =
    "This command takes no parameters.  It causes the EPD four\n"
    "data fields for the current position to be displayed.";
// The closing sentence marks the difference from epdapgn, which takes the same single file name
// but adds to the file instead of replacing it.
static const char help_spgn[] =
    "This command is used to save the current game to a file\n"
    "using Portable Game Notation (PGN) format.  It takes one\n"
    "parameter which is the file name of interest.  The previous\n"
    "copy of the file, if any, is overwritten.";
// The underscore rule follows from the command line being split at blanks: a value typed with a
// blank would arrive as two parameters. Quotes and backslashes need no such rule for PGN text, as
// EGEncodeHostHistory escapes them in its own copy of the roster.
static const char help_stpv[] =
    "This command sets the value of the indicated PGN tag pair.\n"
    "The available tag names are: Event, Site, Date, Round,\n"
    "White, Black, and Result.  This command takes two\n"
    "parameters.  The first is the name of the tag pair and the\n"
    "second is its new value.  A value cannot hold a blank, so\n"
    "every underscore in the value is changed into a blank: the\n"
    "value Two_Knights is stored as the two words Two Knights\n"
    "separated by a blank.";
// Adding a command takes a paragraph above the table, a row in it and a matching EG_COMMAND_COUNT.
// Too small a count does not compile; too large a one leaves zeroed rows at the end, which
// EGProcessHELP would still try to print.
static const char help_test[] =
    "This command takes no parameters.  It is used for developer\n"
    "testing purposes.";

// clang-format off
const EGCommandEntry EGCommandTable[EG_COMMAND_COUNT] = {
  {"epdapgn", 1,                 "Append PGN game to <file>",                      EGProcessAPGN, 1, "Append the game to a PGN file",                help_apgn},
  {"epdbfix", 2,                 "Fix <file1> data for Bookup input <file2>",      EGProcessBFIX, 1, "Fix an EPD file for import into Bookup",       help_bfix},
  {"epdcert", EG_ANY_PARAMETERS, "Display certain score for the current position", nullptr,       1, "Try to display a certain evaluation",          help_cert},
  {"epdcics", 2,                 "Slave to ICS at <hostname> and <portnumber>",    EGProcessCICS, 1, "Slave to an Internet Chess Server",            help_cics},
  {"epdcomm", 1,                 "Slave to Duplex using <pipefile-basename>",      EGProcessCOMM, 1, "Slave to the Duplex referee program",          help_comm},
  {"epddpgn", 0,                 "Display game using PGN",                         EGProcessDPGN, 1, "Display the game using PGN",                   help_dpgn},
  {"epddsml", 0,                 "Display SAN move list",                          EGProcessDSML, 1, "Display SAN move list",                        help_dsml},
  {"epddstr", 0,                 "Display PGN Seven Tag Roster",                   EGProcessDSTR, 1, "Display the PGN Seven Tag Roster",             help_dstr},
  {"epddtpv", 1,                 "Display PGN tag pair <tag-name> value",          EGProcessDTPV, 1, "Display a PGN tag pair value",                 help_dtpv},
  {"epdenum", 3,                 "Enumerate to <depth> from <file1> to <file2>",   EGProcessENUM, 1, "Enumerate positions in an EPD file",           help_enum},
  {"epdhelp", 0,                 "Display EPD glue command descriptions",          EGProcessHELP, 1, "Display available epdglue commands",           help_help},
  {"epdlink", 2,                 "Slave to Argus at <hostname> and <portnumber>",  EGProcessLINK, 1, "Slave to the Argus moderator program",         help_link},
  {"epdlpgn", 1,                 "Load PGN game from <file>",                      EGProcessLPGN, 1, "Load the game from a PGN file",                help_lpgn},
  {"epdlrec", 2,                 "Load EPD record from <file> <line-number>",      EGProcessLREC, 1, "Load a selected EPD record from a file",       help_lrec},
  {"epdmore", 1,                 "Display more help for <command>",                EGProcessMORE, 1, "Display detailed help for a given command",    help_more},
  {"epdnoop", EG_ANY_PARAMETERS, "No operation",                                   nullptr,       1, "No operation",                                 help_noop},
  {"epdpfdn", 2,                 "Normalize EPD data from <file1> to <file2>",     EGProcessPFDN, 2, "Process file: data normalization",             help_pfdn},
  {"epdpfdr", 2,                 "Repair EPD data from <file1> to <file2>",        EGProcessPFDR, 2, "Process file: data repair",                    help_pfdr},
  {"epdpfga", 2,                 "Analyze EPD data from <file1> to <file2>",       EGProcessPFGA, 2, "Process file: general analysis",               help_pfga},
  {"epdpflc", 1,                 "Locate mating cooks in result <file>",           EGProcessPFLC, 2, "Process file: locate cooks",                   help_pflc},
  {"epdpfop", 3,                 "Purge EPD <opcode> from <file1> to <file2>",     EGProcessPFOP, 2, "Process file: operation purge",                help_pfop},
  {"epdscor", 1,                 "Score benchmark EPD results from <file>",        EGProcessSCOR, 2, "Score EPD analysis file",                      help_scor},
  {"epdshow", 0,                 "Show EPD four fields for the current position",  EGProcessSHOW, 2, "Show EPD four fields for the current position", help_show},
  {"epdspgn", 1,                 "Save PGN game to <file>",                        EGProcessSPGN, 1, "Save the game to a PGN file",                  help_spgn},
  {"epdstpv", 2,                 "Set PGN tag pair <tag-name> to <value>",         EGProcessSTPV, 1, "Set a PGN tag pair value",                     help_stpv},
  {"epdtest", 0,                 "EPD glue developer testing",                     EGProcessTEST, 2, "Developer testing",                            help_test},
};
// clang-format on
