// A fresh EPD kit for each test, and a position set from EPD text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epd/epdkit.h"

class EPDKitTest : public ::testing::Test {
 protected:
  void SetUp() override { EPDInit(); }
  void TearDown() override { EPDTerm(); }

  // Makes the four-field (or longer) EPD text the current position with its
  // legal moves; fails the test when it does not decode.
  void SetPosition(const std::string &epd) {
    EPDRecord *record = EPDDecode(epd.c_str());
    ASSERT_NE(record, nullptr) << epd;
    EPDRealize(record);
    EPDReleaseEPD(record);
    EPDGenMoves();
  }

  // Canonical SAN of every move of the current list, in list order.
  static std::vector<std::string> ListSAN() {
    std::vector<std::string> sans;
    for (int16_t i = 0; i < EPDFetchMoveCount(); i++) {
      char san[EPD_SAN_SIZE];
      EPDSANEncode(EPDFetchMove(i), san);
      sans.push_back(san);
    }
    return sans;
  }

  // The list entry whose canonical SAN is san (the test fails without one).
  static EPDMove *ListMove(const std::string &san) {
    for (int16_t i = 0; i < epd_kit.list_count; i++) {
      char text[EPD_SAN_SIZE];
      EPDSANEncode(&epd_kit.list_first[i], text);
      if (san == text) return &epd_kit.list_first[i];
    }
    ADD_FAILURE() << "no move " << san;
    return nullptr;
  }

  // Executes the listed move san and generates the next legal list.
  static void Play(const std::string &san) {
    EPDMove *move = ListMove(san);
    if (move == nullptr) return;
    EPDExecuteUpdate(move);
    EPDGenMoves();
  }

  static std::string Current() {
    char *text = EPDGenBasicCurrent();
    std::string result = text;
    EPDMemoryFree(text);
    return result;
  }
};
