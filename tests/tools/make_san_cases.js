// Regenerates tests/data/san_cases.txt and tests/data/san_games.txt from the
// public games in tests/data/san_games.pgn and the positions in
// tests/data/san_positions.epd, using an independent move library:
//   npm install --prefix /tmp/sanlib chess.js
//   NODE_PATH=/tmp/sanlib/node_modules node tests/tools/make_san_cases.js
// san_cases.txt: one position a line, the FEN, then for every legal move a
// tab and "SAN coordinates" (coordinates with a lower-case promotion letter).
// san_games.txt: one game a line, its final status and then its SAN moves.
const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');

const data = path.join(__dirname, '..', 'data');

function caseLine(board) {
  const moves = board.moves({ verbose: true });
  return [board.fen(), ...moves.map(m => `${m.san} ${m.from}${m.to}${m.promotion || ''}`)].join('\t');
}

// A position is kept when some move is out of the ordinary: a mate, castling,
// en passant, a promotion or a disambiguated piece move.
function interesting(board) {
  return board.moves({ verbose: true }).some(m =>
    m.san.endsWith('#') || m.flags.includes('e') || m.flags.includes('k') ||
    m.flags.includes('q') || m.promotion || /^[NBRQK][a-h1-8]x?[a-h][1-8]/.test(m.san));
}

function status(board) {
  if (board.isCheckmate()) return 'mate';
  if (board.isStalemate()) return 'stalemate';
  if (board.isInsufficientMaterial()) return 'material';
  if (board.isThreefoldRepetition()) return 'repetition';
  return 'none';
}

const cases = [];
const games = [];
const pgn = fs.readFileSync(path.join(data, 'san_games.pgn'), 'utf8');
for (const text of pgn.split(/\n(?=\[Event )/)) {
  if (!text.trim()) continue;
  const game = new Chess();
  game.loadPgn(text);
  const sans = game.history();
  const board = new Chess();
  sans.forEach((san, ply) => {
    if (ply % 10 === 0 || interesting(board)) cases.push(caseLine(board));
    board.move(san);
  });
  cases.push(caseLine(board));
  games.push([status(board), ...sans].join(' '));
}
for (const line of fs.readFileSync(path.join(data, 'san_positions.epd'), 'utf8').split('\n')) {
  if (!line.trim()) continue;
  cases.push(caseLine(new Chess(line.trim() + ' 0 1')));
}
fs.writeFileSync(path.join(data, 'san_cases.txt'), cases.join('\n') + '\n');
fs.writeFileSync(path.join(data, 'san_games.txt'), games.join('\n') + '\n');
