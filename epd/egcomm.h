// The referee link: the engine as the slave of the Duplex referee, one EPD
// record per line through a pair of pipe files.
#pragma once

#include <cstdint>

#include "epd/epd.h"

// Answers one referee record; sets *flag to 0 when the link must end.
// Returns the record to send back, or null.
using EGRefereeHandler = EPDRecord *(*)(EPDRecord *record, int16_t *flag);

// The message loop on base ".pc0" (output) and base ".pc1" (input); the
// continue flag at its end: 1 after "disconnect", 0 after any failure.
int16_t EPDComm(EGRefereeHandler handler, const char *base);
EPDRecord *EGCommHandler(EPDRecord *record, int16_t *flag);
// Index of the record's refcom word, -1 when it has none or an unknown one.
int16_t EPDExtractRefcomIndex(const EPDRecord *record);
int16_t EPDFetchRefcomIndex(const char *word);
const char *EPDFetchRefcomStr(int16_t index);
const char *EPDFetchRefreqStr(int16_t index);
// Copies the record's ptp tag pairs of the Seven Tag Roster into game.
void EPDCopyOutPTP(GAM *game, const EPDRecord *record);
