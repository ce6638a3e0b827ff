#include "interface/analyze.h"

#include "interface/option.h"

void Analyze() {}

int OptionAnalyze(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  Analyze();
  return OPTION_DONE;
}
