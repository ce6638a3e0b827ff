// EPD records: a packed position with a list of operations, each with a
// list of operands; creation, linking, lookup, sorting and release.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "epd/epdkit.h"

// Builds and edits records as a two-level structure: a record owns a doubly linked list of
// operations, and each operation owns its mnemonic and a list of operands with their text. Nodes
// are created unlinked, filled with copies of the caller's strings and then appended, which hands
// them to their owner. Unthreading gives a node back without freeing it, and the release functions
// work down from owner to owned. Lookups compare mnemonics as text, with operation codes first
// turned into their mnemonic.
EPDRecord *EPDNewEPD() {
  EPDRecord *record = static_cast<EPDRecord *>(EPDMemoryGrab(sizeof(EPDRecord)));
  // Each board byte holds two squares, one in each half, so both halves are set to vacant.
  memset(record->board, EPD_VACANT | (EPD_VACANT << 4), sizeof(record->board));
  record->active_colour = EPD_NO_COLOUR;
  record->castling = 0;
  record->ep_square = EPD_NO_SQUARE;
  record->first_operation = record->last_operation = nullptr;
  return record;
}

// Copies the position only; the clone starts with no operations, whatever the source holds.
EPDRecord *EPDCloneEPDBase(const EPDRecord *record) {
  EPDRecord *clone = EPDNewEPD();
  memcpy(clone->board, record->board, sizeof(clone->board));
  clone->active_colour = record->active_colour;
  clone->castling = record->castling;
  clone->ep_square = record->ep_square;
  return clone;
}

EOP *EPDNewEOP() {
  EOP *operation = static_cast<EOP *>(EPDMemoryGrab(sizeof(EOP)));
  operation->mnemonic = nullptr;
  operation->first_operand = operation->last_operand = nullptr;
  operation->prev = operation->next = nullptr;
  return operation;
}

EOP *EPDCreateEOP(const char *mnemonic) {
  EOP *operation = EPDNewEOP();
  operation->mnemonic = EPDStringGrab(mnemonic);
  return operation;
}

EOP *EPDCreateEOPCode(int16_t code) { return EPDCreateEOP(EPDFetchOpsym(code)); }

EOV *EPDNewEOV() {
  EOV *operand = static_cast<EOV *>(EPDMemoryGrab(sizeof(EOV)));
  operand->kind = EPD_EOV_UNSET;
  operand->value = nullptr;
  operand->prev = operand->next = nullptr;
  return operand;
}

EOV *EPDCreateEOVSym(const char *text) {
  EOV *operand = EPDNewEOV();
  operand->kind = EPD_EOV_SYMBOL;
  operand->value = EPDStringGrab(text);
  return operand;
}

EOV *EPDCreateEOVInt(int64_t n) {
  // The longest value, -9223372036854775808, takes 20 characters and a NUL, so 24 bytes hold any
  // int64_t.
  char text[24];
  snprintf(text, sizeof(text), "%" PRId64, n);
  return EPDCreateEOVSym(text);
}

// A deep copy that shares no strings or operands with the source. Operands are appended in walking
// order, so their order is kept, and the clone belongs to no record yet.
EOP *EPDCloneEOP(const EOP *operation) {
  EOP *clone = EPDNewEOP();
  if (operation->mnemonic != nullptr) clone->mnemonic = EPDStringGrab(operation->mnemonic);
  for (const EOV *operand = operation->first_operand; operand != nullptr; operand = operand->next)
    EPDAppendEOV(clone, EPDCloneEOV(operand));
  return clone;
}

EOV *EPDCloneEOV(const EOV *operand) {
  EOV *clone = EPDNewEOV();
  clone->kind = operand->kind;
  if (operand->value != nullptr) clone->value = EPDStringGrab(operand->value);
  return clone;
}

void EPDAppendEOP(EPDRecord *record, EOP *operation) {
  EPDListAppend(record->first_operation, record->last_operation, operation);
}

void EPDAppendEOV(EOP *operation, EOV *operand) {
  EPDListAppend(operation->first_operand, operation->last_operand, operand);
}

// The operation stays allocated and passes to the caller, who releases it or appends it elsewhere.
void EPDUnthreadEOP(EPDRecord *record, EOP *operation) {
  EPDListUnlink(record->first_operation, record->last_operation, operation);
}

void EPDUnthreadEOV(EOP *operation, EOV *operand) {
  EPDListUnlink(operation->first_operand, operation->last_operand, operand);
}

// Returns the first match, still owned by the record. Operations without a mnemonic are passed
// over, as strcmp cannot take a null pointer.
EOP *EPDLocateEOP(const EPDRecord *record, const char *mnemonic) {
  for (EOP *operation = record->first_operation; operation != nullptr; operation = operation->next)
    if (operation->mnemonic != nullptr && strcmp(operation->mnemonic, mnemonic) == 0)
      return operation;
  return nullptr;
}

EOP *EPDLocateEOPCode(const EPDRecord *record, int16_t code) {
  return EPDLocateEOP(record, EPDFetchOpsym(code));
}

EOV *EPDLocateEOV(const EOP *operation, const char *value) {
  for (EOV *operand = operation->first_operand; operand != nullptr; operand = operand->next)
    if (operand->value != nullptr && strcmp(operand->value, value) == 0) return operand;
  return nullptr;
}

int EPDCountOperations(const EPDRecord *record) {
  int count = 0;
  for (const EOP *operation = record->first_operation; operation != nullptr;
       operation = operation->next)
    count++;
  return count;
}

int EPDCountOperands(const EOP *operation) {
  int count = 0;
  for (const EOV *operand = operation->first_operand; operand != nullptr; operand = operand->next)
    count++;
  return count;
}

// A null text leaves the operand without a value, a state that the lookup, clone and sort
// functions allow for.
void EPDReplaceEOVStr(EOV *operand, const char *text) {
  EPDMemoryFree(operand->value);
  operand->value = text == nullptr ? nullptr : EPDStringGrab(text);
}

// Removes just the first operation with this code; any later duplicate stays.
void EPDDropIfLocEOPCode(EPDRecord *record, int16_t code) {
  EOP *operation = EPDLocateEOPCode(record, code);
  if (operation == nullptr) return;
  EPDUnthreadEOP(record, operation);
  EPDReleaseEOP(operation);
}

// Replaces rather than adds: the first operation with the same code is dropped, and the new one
// goes to the end of the list, not to the old one's place.
void EPDAddOpInt(EPDRecord *record, int16_t code, int64_t n) {
  EOP *operation = EPDCreateEOPCode(code);
  EPDAppendEOV(operation, EPDCreateEOVInt(n));
  EPDDropIfLocEOPCode(record, code);
  EPDAppendEOP(record, operation);
}

void EPDAddOpSym(EPDRecord *record, int16_t code, const char *text) {
  // The new operation is built before the old one is dropped, so text may point into the operand
  // being replaced: it is copied before that memory is freed.
  EOP *operation = EPDCreateEOPCode(code);
  EPDAppendEOV(operation, EPDCreateEOVSym(text));
  EPDDropIfLocEOPCode(record, code);
  EPDAppendEOP(record, operation);
}

// A bubble sort on the linked list itself, by the byte order of key; equal
// keys are never swapped, so they keep their order.
template <typename Node, typename Key>
static void SortNodes(Node *&head, Node *&tail, Key key) {
  int count = 0;
  for (Node *node = head; node != nullptr; node = node->next) count++;
  if (count < 2) return;
  // Each pass carries the largest remaining key to the end, so count - 1 passes are enough: c b a
  // becomes b a c, then a b c.
  for (int pass = 0; pass < count - 1; pass++) {
    bool swapped = false;
    Node *node = head;
    while (node != nullptr && node->next != nullptr) {
      Node *next = node->next;
      const char *a = key(node), *b = key(next);
      if (strcmp(a == nullptr ? "" : a, b == nullptr ? "" : b) <= 0) {
        node = next;
        continue;
      }
      // Swap node and next in the list; node is then compared with its new successor.
      Node *before = node->prev, *after = next->next;
      // The pair's outer neighbours are relinked first; where there is none, the list's own head
      // or tail moves instead. This keeps both ends right for later appends.
      if (before == nullptr)
        head = next;
      else
        before->next = next;
      if (after == nullptr)
        tail = node;
      else
        after->prev = node;
      next->prev = before;
      next->next = node;
      node->prev = next;
      node->next = after;
      swapped = true;
    }
    if (!swapped) break;
  }
}

// A missing mnemonic sorts as an empty text, so it comes first.
void EPDSortOperations(EPDRecord *record) {
  SortNodes(record->first_operation, record->last_operation,
            [](const EOP *operation) { return operation->mnemonic; });
}

// Values compare as text, even those made from integers: "10" sorts before "9".
void EPDSortOperands(EOP *operation) {
  SortNodes(operation->first_operand, operation->last_operand,
            [](const EOV *operand) { return operand->value; });
}

// Puts the record in a standard order, so the order in which operations were added no longer
// shows. Operands are sorted for these two mnemonics alone, so "bm Nf3 Bc4" becomes "bm Bc4 Nf3";
// other operations keep theirs, where order may carry meaning, as in a line of moves.
void EPDNormalize(EPDRecord *record) {
  EPDSortOperations(record);
  const char *am = EPDFetchOpsym(EPD_OP_AM), *bm = EPDFetchOpsym(EPD_OP_BM);
  for (EOP *operation = record->first_operation; operation != nullptr; operation = operation->next)
    if (operation->mnemonic != nullptr &&
        (strcmp(operation->mnemonic, am) == 0 || strcmp(operation->mnemonic, bm) == 0))
      EPDSortOperands(operation);
}

void EPDReleaseEOV(EOV *operand) {
  if (operand == nullptr) return;
  EPDMemoryFree(operand->value);
  EPDMemoryFree(operand);
}

// The operation must already be off its record's list, because its links are not mended here. Each
// operand is unthreaded before it is freed, which moves first_operand on and ends the loop.
void EPDReleaseEOP(EOP *operation) {
  if (operation == nullptr) return;
  EPDMemoryFree(operation->mnemonic);
  while (operation->first_operand != nullptr) {
    EOV *operand = operation->first_operand;
    EPDUnthreadEOV(operation, operand);
    EPDReleaseEOV(operand);
  }
  EPDMemoryFree(operation);
}

// The record itself survives with its position intact and an empty list, ready for new operations.
void EPDReleaseOperations(EPDRecord *record) {
  if (record == nullptr) return;
  while (record->first_operation != nullptr) {
    EOP *operation = record->first_operation;
    EPDUnthreadEOP(record, operation);
    EPDReleaseEOP(operation);
  }
}

void EPDReleaseEPD(EPDRecord *record) {
  if (record == nullptr) return;
  EPDReleaseOperations(record);
  EPDMemoryFree(record);
}
