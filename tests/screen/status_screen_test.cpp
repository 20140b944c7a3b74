// Status screen: the cells drawScreen leaves, the field writers, the elapsed time,
// and the block box with its restoration.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "raster/block_grid.h"
#include "run/run_state.h"
#include "screen/status_screen.h"
#include "support/test_support.h"

namespace {

// Calls the screen functions directly, without a run, and reads the result back from the console
// cells: cells gives the text and attr the colour. Each test starts from a reset state. The
// version text is set by hand because drawScreen shows it in row 23, where its six characters fill
// columns 34 to 39.
class StatusScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    std::snprintf(runState.versionText, sizeof runState.versionText, "X2.14 ");
  }

  // Columns first..first+count-1 of a row, as UTF-8.
  static std::string cells(int first, int row, int count) {
    std::string text = consoleRowText(row);
    // consoleRowText gives one glyph per column; walk the UTF-8 to find the columns.
    std::string out;
    // Columns count from 1 and advance once per glyph, while i advances by bytes: "║ I" is three
    // columns but five bytes.
    int column = 1;
    for (size_t i = 0; i < text.size();) {
      size_t len = 1;
      unsigned char lead = static_cast<unsigned char>(text[i]);
      // The first byte of a UTF-8 sequence tells its length, so the highest limit has to be tested
      // first. A box character such as "█" begins with 0xE2 and takes three bytes.
      if (lead >= 0xF0) len = 4;
      else if (lead >= 0xE0) len = 3;
      else if (lead >= 0xC0) len = 2;
      if (column >= first && column < first + count) out += text.substr(i, len);
      i += len;
      ++column;
    }
    return out;
  }
  static int attr(int column, int row) { return consoleCell(column, row).attr; }
};

struct RowCase {
  int row;
  const char* text;  // all 80 columns
};

// The frame ends at column 79; the blank that closes each string is column 80 and is compared too.
const RowCase drawnRows[] = {
    {1, "╔═════════════════════════════════════════════════════════════════════════════╗ "},
    {2, "║┌─────────────────────────┐ G E R B E R - P L O T ┌─────────────────────────┐║ "},
    {3, "║└─────────────────────────┘  HP LaserJet/DeskJet  └─────────────────────────┘║ "},
    {6, "║ Input File:                          ║            ┌──────     ███████       ║ "},
    {9, "║                                      ║       ║  Pages  ║─     ███████  O    ║ "},
    {18, "║                                      ║       ║Block ___║─     ███████       ║ "},
    {21, "║ Memory:                              ║            └──────     ███████       ║ "},
    {23, "║ Gerber artwork to PCL raster   X2.14 ║                                      ║ "},
    {24, "╚══════════════════════════════════════╩══════════════════════════════════════╝ "},
};

TEST_F(StatusScreenTest, DrawScreenLeavesTheLayout) {
  drawScreen();
  for (const RowCase& c : drawnRows) EXPECT_EQ(consoleRowText(c.row), c.text) << "row " << c.row;
  // Drawing goes through several colours, but later output must start from the normal one.
  EXPECT_EQ(consoleAttribute(), normalAttribute);
}

struct AttrCase {
  int column, row, attribute;
  const char* what;
};

// Several entries sit on either side of a colour change: the version starts at column 34, and the
// divider at column 40 is back in the frame colour.
const AttrCase drawnAttributes[] = {
    {1, 1, frameAttribute, "frame corner"},
    {15, 6, frameAttribute, "empty field keeps the frame's blank"},
    {3, 6, normalAttribute, "label"},
    {3, 23, 4, "notice"},
    {33, 23, 4, "notice padding"},
    {34, 23, 4, "version"},
    {40, 23, frameAttribute, "divider after the version"},
    {48, 9, highlightAttribute, "Pages panel"},
    {74, 21, highlightAttribute, "Pages panel end"},
    {2, 2, 14, "title box"},
    {78, 3, 14, "title box"},
    {30, 2, 10, "title"},
    {31, 3, 9, "subtitle"},
};

TEST_F(StatusScreenTest, DrawScreenColours) {
  drawScreen();
  for (const AttrCase& c : drawnAttributes)
    EXPECT_EQ(attr(c.column, c.row), c.attribute) << c.what << " at " << c.column << "," << c.row;
}

// The field writers blank nothing beyond their own text, so the redraw has to clear the old name
// and status.
TEST_F(StatusScreenTest, DrawScreenForgetsThePreviousFile) {
  drawScreen();
  writeField(15, 6, valueAttribute, "OLD.GBR");
  showStatus("Printing  ");
  drawScreen();
  EXPECT_EQ(cells(15, 6, 7), "       ");
  EXPECT_EQ(cells(15, 13, 10), "          ");
}

TEST_F(StatusScreenTest, WritersSetPlaceAndColourAndRestoreTheAttribute) {
  writeField(10, 4, valueAttribute, "abc");
  EXPECT_EQ(cells(10, 4, 3), "abc");
  EXPECT_EQ(attr(10, 4), valueAttribute);
  // Three letters from column 10 leave the cursor at 13, which is where writeText continues.
  EXPECT_EQ(consoleColumn(), 13);
  EXPECT_EQ(consoleRow(), 4);
  EXPECT_EQ(consoleAttribute(), normalAttribute);

  writeText(warningAttribute, "de");  // goes on at the cursor
  EXPECT_EQ(cells(10, 4, 5), "abcde");
  EXPECT_EQ(attr(13, 4), warningAttribute);
  EXPECT_EQ(consoleAttribute(), normalAttribute);
}

// "Terminated" covers ten of the fourteen cells, so " EMS" stays behind in the status colour. A
// shorter word therefore needs trailing blanks to cover a longer one, as in "Printing  ".
TEST_F(StatusScreenTest, ShorterStatusWordLeavesTheTailStanding) {
  showStatus("Allocating EMS");
  showStatus("Terminated");
  EXPECT_EQ(cells(statusColumn, statusRow, 14), "Terminated EMS");
  EXPECT_EQ(attr(statusColumn, statusRow), statusAttribute);
  EXPECT_EQ(attr(statusColumn + 13, statusRow), statusAttribute);
}

struct ElapsedCase {
  int32_t seconds;
  const char* shown;
};

// 3725 is 1 * 3600 + 2 * 60 + 5, shown as 01:02:05. Hours do not wrap at 24, and from 360000
// seconds on they take a third digit.
const ElapsedCase elapsedCases[] = {
    {0, "00:00:00"},      {3599, "00:59:59"},    {3600, "01:00:00"},
    {3725, "01:02:05"},   {359999, "99:59:59"},  {360000, "100:00:00"},
};

TEST_F(StatusScreenTest, ElapsedTime) {
  runState.startTime = 660000000;
  for (const ElapsedCase& c : elapsedCases) {
    // The clock is set relative to startTime, so each case gets its exact difference without
    // waiting.
    platformSetClock(int64_t(runState.startTime) + c.seconds);
    showElapsed();
    std::string shown = c.shown;
    EXPECT_EQ(cells(15, 15, int(shown.size())), shown) << c.seconds;
    EXPECT_EQ(attr(15, 15), valueAttribute);
    EXPECT_EQ(consoleAttribute(), normalAttribute);
  }
}

// Block n of page (column, row); k = n % 16 picks the box rows.
struct BoxCase {
  int n;
  int16_t pageColumn, pageRow;
  int16_t inEms;
  // The box starts at row 5 + k: block 21 has k = 5 and starts at row 10, block 100 has k = 4 and
  // starts at row 9.
  int topRow;
  // The 14 cells from column 60 on. For a block in EMS the letters stand in columns 67 to 69, the
  // cells whose colour is checked separately.
  const char* middle;
};

const BoxCase boxCases[] = {
    {0, 0, 0, 0, 5, "─┤   ███████├ "},
    {15, 0, 0, 0, 20, "─┤   ███████├ "},
    {21, 0, 1, 1, 10, "─┤   ██EMS██├ "},
    {100, 2, 0, 0, 9, "─┤   ███████├ "},
};

TEST_F(StatusScreenTest, BlockBoxIsDrawnAndTheScreenRestored) {
  platformSetEmsPages(4);
  runState.emsHandle = emsAllocatePages(4);
  // With the clock standing at the start time, the elapsed field reads the same before and after
  // the box and cannot upset the row comparison.
  platformSetClock(1000);
  runState.startTime = 1000;
  for (const BoxCase& c : boxCases) {
    SCOPED_TRACE("block " + std::to_string(c.n));
    drawScreen();
    PageBlock& block = blockTable[c.n];
    block.pageColumn = c.pageColumn;
    block.pageRow = c.pageRow;
    block.inEms = c.inEms;
    block.emsPageHandle = runState.emsHandle;
    block.buffer = emsPageFrame();
    // -1 means that no block is mapped, so a changed value after showBlockStart shows that it
    // mapped this one.
    runState.emsMappedBlock = -1;
    showElapsed();  // the time the box start writes as well
    // Pages lie two cells apart in both directions: page (0, 1) has its marker at column 50, row
    // 13, and page (2, 0) at column 54, row 11.
    const int markerColumn = 50 + 2 * c.pageColumn, markerRow = 11 + 2 * c.pageRow;
    // One extra element lets the index be the row number, which starts at 1.
    std::string before[consoleRows + 1];
    for (int row = 1; row <= consoleRows; ++row) before[row] = consoleRowText(row);

    showBlockStart(c.n);
    EXPECT_EQ(cells(60, c.topRow, 14), " ┌──────────┐ ");
    EXPECT_EQ(cells(60, c.topRow + 1, 14), c.middle);
    EXPECT_EQ(cells(60, c.topRow + 2, 14), " └──────────┘ ");
    EXPECT_EQ(progressRow, c.topRow + 1);
    EXPECT_EQ(attr(60, c.topRow + 1), highlightAttribute);
    EXPECT_EQ(attr(67, c.topRow + 1), c.inEms ? 48 : highlightAttribute);
    EXPECT_EQ(attr(69, c.topRow + 1), c.inEms ? 48 : highlightAttribute);
    EXPECT_EQ(attr(70, c.topRow + 1), highlightAttribute);
    EXPECT_EQ(cells(markerColumn, markerRow, 1), "█");
    EXPECT_EQ(attr(markerColumn, markerRow), 139);
    EXPECT_EQ(runState.emsMappedBlock, c.inEms ? c.n : -1);
    EXPECT_EQ(consoleAttribute(), normalAttribute);

    showBlockDone(c.n);
    EXPECT_EQ(cells(markerColumn, markerRow, 1), "■");
    EXPECT_EQ(attr(markerColumn, markerRow), 11);
    for (int row = 1; row <= consoleRows; ++row) {
      // The marker stays on the screen as a small square after the block is done, so its row
      // differs from the saved one.
      if (row == markerRow) continue;
      EXPECT_EQ(consoleRowText(row), before[row]) << "row " << row;
    }
    EXPECT_EQ(consoleAttribute(), normalAttribute);
    // block refers into the global blockTable, so the entry is cleared for whatever uses the grid
    // next.
    block = PageBlock{};
  }
}

TEST_F(StatusScreenTest, BlockNumberOutsideTheGridDrawsNoBox) {
  drawScreen();
  // Row 5 is where a box for 192 would begin, since 192 % 16 is 0. The 6 expected in progressRow
  // is likewise the middle row for k = 0.
  std::string before = consoleRowText(5);
  showBlockStart(192);
  showBlockDone(-1);
  EXPECT_EQ(consoleRowText(5), before);
  EXPECT_EQ(progressRow, 6);
}

}  // namespace
