// The evaluation symmetry test over a file of positions.
#pragma once

// Evaluates each position of the file as read, flopped, flipped and flopped
// again, and reports every position whose four scores differ.
void EVTest(const char *filename);
