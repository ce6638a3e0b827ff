// Regenerates the PGN and book fixtures from the public games in tests/data,
// using an independent move library:
//   npm install --prefix /tmp/booklib chess.js
//   NODE_PATH=/tmp/booklib/node_modules node tests/tools/make_book_fixtures.js
// <name>.fens: for each game of <name>.pgn the final position, as FEN with
//   four fields (an en passant square whenever an enemy pawn stands beside
//   the pawn that made the double step, legal capture or not).
// book_fixture.txt: per file and ply limit the number of games, of moves
//   entered and of distinct (position, move) pairs a book built from it holds,
//   then each distinct first move with the number of games that begin with it.
const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');

const data = path.join(__dirname, '..', 'data');
const files = ['london1851', 'tatamast22', 'pgn_special'];
const plyLimits = [20, 200];

function splitGames(text) {
  const games = [];
  let current = [];
  let inMoves = false;
  for (const line of text.split(/\r?\n/)) {
    if (line.startsWith('[') && inMoves) {
      games.push(current.join('\n'));
      current = [];
      inMoves = false;
    }
    if (!line.startsWith('[') && line.trim() !== '') inMoves = true;
    current.push(line);
  }
  if (current.join('').trim() !== '') games.push(current.join('\n'));
  return games;
}

// The first four FEN fields, with the en passant square as the book keys see it.
function bookFen(board, lastMove) {
  const fields = board.fen().split(' ');
  let ep = '-';
  if (lastMove && lastMove.piece === 'p' && Math.abs(lastMove.from[1] - lastMove.to[1]) === 2) {
    const file = lastMove.to.charCodeAt(0) - 97;
    const enemy = lastMove.color === 'w' ? 'b' : 'w';
    for (const df of [-1, 1]) {
      const f = file + df;
      if (f < 0 || f > 7) continue;
      const square = String.fromCharCode(97 + f) + lastMove.to[1];
      const man = board.get(square);
      if (man && man.type === 'p' && man.color === enemy)
        ep = lastMove.from[0] + (lastMove.color === 'w' ? '3' : '6');
    }
  }
  return [fields[0], fields[1], fields[2], ep].join(' ');
}

const summary = [];
for (const name of files) {
  const text = fs.readFileSync(path.join(data, name + '.pgn'), 'utf8');
  const games = splitGames(text);
  const fens = [];
  const replays = [];
  for (const game of games) {
    const board = new Chess();
    board.loadPgn(game);
    const moves = board.history({ verbose: true });
    const header = board.getHeaders();
    const replay = header.FEN ? new Chess(header.FEN) : new Chess();
    const pairs = [];
    let last = null;
    for (const move of moves) {
      pairs.push(bookFen(replay, last) + '|' + move.from + move.to + (move.promotion || ''));
      last = replay.move(move.san, { strict: false });
    }
    fens.push(bookFen(replay, last));
    replays.push({ pairs, first: moves.length ? moves[0].san : null, fen: header.FEN });
  }
  fs.writeFileSync(path.join(data, name + '.fens'), fens.join('\n') + '\n');
  for (const limit of plyLimits) {
    const distinct = new Set();
    let entered = 0;
    for (const r of replays)
      for (const p of r.pairs.slice(0, limit)) {
        distinct.add(p);
        entered++;
      }
    summary.push(`${name} maxply ${limit} games ${games.length} moves ${entered} unique ${distinct.size}`);
  }
  const firsts = new Map();
  for (const r of replays)
    if (r.first && !r.fen) firsts.set(r.first, (firsts.get(r.first) || 0) + 1);
  for (const [san, count] of [...firsts].sort())
    summary.push(`${name} first ${san} ${count}`);
}
fs.writeFileSync(path.join(data, 'book_fixture.txt'), summary.join('\n') + '\n');
