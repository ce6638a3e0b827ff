// Regenerates tests/data/london1851.finals (and pgn_setup.finals) from the
// public games in tests/data/london1851.pgn (and the small set-up fixture
// tests/data/pgn_setup.pgn) with an independent move library:
//   npm install --prefix build-npm chess.js
//   NODE_PATH=build-npm/node_modules node tests/tools/make_pgn_finals.js
// One line per game: its number of half-moves and the placement and side to
// move of its final position.
const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');

const data = path.join(__dirname, '..', 'data');

function finals(name) {
  const text = fs.readFileSync(path.join(data, name + '.pgn'), 'utf8');
  const games = text.split(/\r?\n(?=\[Event )/).filter(g => g.trim());
  const lines = games.map((game, i) => {
    const board = new Chess();
    board.loadPgn(game);
    const [placement, side] = board.fen().split(' ');
    return `${board.history().length} ${placement} ${side}`;
  });
  fs.writeFileSync(path.join(data, name + '.finals'), lines.join('\n') + '\n');
  console.log(`${name}: ${lines.length} games`);
}

finals('london1851');
finals('pgn_setup');
