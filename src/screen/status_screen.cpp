// The status screen: its frame, labels, title and Pages panel, the field writers,
// the elapsed time and the box around the block being transmitted.
#include "screen/status_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"
#include "screen/cp437.h"

// Draws a fixed text screen once and then updates small parts of it in place as blocks are sent.
// drawScreen lays the frame down first and writes labels, notice, panel and titles over it, so the
// row and column numbers here must agree with the drawn texts. For a block, showBlockStart marks
// its page and puts a box over the strip, and showBlockDone restores both places. The done call
// has to come before the next start, because the boxes of neighbouring blocks share two rows.
// Line-drawing texts pass through cp437 before they reach the console.
int16_t progressRow = 6;

namespace {

constexpr int16_t noticeAttribute = 4;
constexpr int16_t titleBoxAttribute = 14;
constexpr int16_t titleAttribute = 10;
constexpr int16_t subtitleAttribute = 9;
constexpr int16_t markerAttribute = highlightAttribute + 8;
// 0x88 is the brightness bit 8 of markerAttribute plus bit 7, which selects blinking in PC text
// attributes: 3 + 0x88 = 139 against 3 + 8 = 11.
constexpr int16_t sendingMarkerAttribute = highlightAttribute + 0x88;
constexpr int16_t emsWordAttribute = 0x30;

// The box covers columns 60 to 73. The panel's stubs end at column 59 and its vertical lettering
// stands at column 74, so neither is overwritten.
constexpr int16_t boxColumn = 60;
constexpr int16_t panelColumn = 48;
constexpr int16_t panelFirstRow = 6;

// 24 rows of 79 characters. Column 80 stays unused, so the line ends in the strings alone move the
// cursor down.
const char* const frameLines[] = {
    "╔═════════════════════════════════════════════════════════════════════════════╗\n\r",
    "║┌─────────────────────────┐                       ┌─────────────────────────┐║\n\r",
    "║└─────────────────────────┘                       └─────────────────────────┘║\n\r",
    "╠══════════════════════════════════════╦══════════════════════════════════════╣\n\r",
    "║                                      ║                                      ║\n\r",
    "║ Input File:                          ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║ Dimensions:                          ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║      Scale:                          ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║     Status:                          ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║       Time:                          ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "╟──────────────────────────────────────╢                                      ║\n\r",
    "║ Memory:                              ║                                      ║\n\r",
    "╟──────────────────────────────────────╢                                      ║\n\r",
    "║                                      ║                                      ║\n\r",
    "╚══════════════════════════════════════╩══════════════════════════════════════╝\n\r",
};

struct Label {
  int16_t row;
  const char* text;
};

// The frame already holds these words; they are written again at the same places to change their
// colour.
const Label labels[] = {
    {6, "Input File:"}, {8, "Dimensions:"}, {11, "     Scale:"},
    {13, "    Status:"}, {15, "      Time:"}, {21, "Memory:"},
};

// 16 rows of 27 characters, screen rows 6 to 21, one row for each value of n % 16. The solid strip
// falls on columns 65 to 71.
const char* const panelLines[] = {
    "     ┌──────     ███████   ",
    "     ├──────     ███████   ",
    "╔═════════╗─     ███████   ",
    "║  Pages  ║─     ███████  O",
    "║┌─┬─┬─┬─┐║─     ███████  N",
    "║│ │ │ │ │║─     ███████  E",
    "║├─┼─┼─┼─┤║─     ███████   ",
    "║│ │ │ │ │║─     ███████   ",
    "║├─┼─┼─┼─┤║─     ███████  P",
    "║│ │ │ │ │║─     ███████  A",
    "║└─┴─┴─┴─┘║─     ███████  G",
    "╟─────────╢─     ███████  E",
    "║Block ___║─     ███████   ",
    "╚═════════╝─     ███████   ",
    "     ├──────     ███████   ",
    "     └──────     ███████   ",
};

// At most 30 characters: the version must start at column 34.
const char* const noticeText = "Gerber artwork to PCL raster";

const char* const titleTop =
    "┌─────────────────────────┐                       ┌─────────────────────────┐";
const char* const titleBottom =
    "└─────────────────────────┘                       └─────────────────────────┘";

// The box and strip pieces are all 14 characters wide, so one replaces another without remains.
// The two EMS halves have 7 and 4 characters and leave 3 for the word between them.
const char* const boxTop = " ┌──────────┐ ";
const char* const boxMiddle = "─┤   ███████├ ";
const char* const boxMiddleEmsLeft = "─┤   ██";
const char* const boxMiddleEmsRight = "██├ ";
const char* const boxBottom = " └──────────┘ ";
const char* const stripRow = "     ███████  ";
const char* const emptyRow = "              ";

// Uses whatever attribute is current, so callers set the colour first; the text must already be in
// code page 437.
void putAt(int column, int row, const std::string& text) {
  consoleGoto(column, row);
  consolePutText(text.c_str());
}

bool validBlock(int n) { return n >= 0 && n < blockCount; }

// Page cells are two columns and two rows apart because grid lines lie between them: page column
// 2, row 1 is at column 54, row 13.
void gotoPageMarker(const PageBlock& block) {
  consoleGoto(50 + 2 * block.pageColumn, 11 + 2 * block.pageRow);
}

}  // namespace

// Writes just the given characters; the rest of an older, longer text in the field stays unless
// the caller pads with blanks.
void writeField(int16_t column, int16_t row, int16_t attribute, const char* text) {
  consoleGoto(column, row);
  consoleSetAttribute(attribute);
  consolePutText(text);
  consoleSetAttribute(normalAttribute);
}

void writeText(int16_t attribute, const char* text) {
  consoleSetAttribute(attribute);
  consolePutText(text);
  consoleSetAttribute(normalAttribute);
}

void showStatus(const char* text) { writeField(statusColumn, statusRow, statusAttribute, text); }

void drawScreen() {
  consoleSetAttribute(normalAttribute);
  consoleClear();
  // No cursor move precedes the frame: its first line must land on row 1 for the later row numbers
  // to fit.
  for (const char* line : frameLines) writeText(frameAttribute, cp437(line).c_str());
  for (const Label& label : labels) writeField(3, label.row, normalAttribute, label.text);

  // Blanks up to column 33 keep the version at column 34 whatever the notice's length.
  std::string notice = noticeText;
  notice.resize(31, ' ');
  // strnlen keeps the read inside the array even if all 7 bytes are filled and no NUL is present.
  notice.append(runState.versionText, strnlen(runState.versionText, sizeof runState.versionText));
  writeField(3, 23, noticeAttribute, cp437(notice).c_str());

  int16_t row = panelFirstRow;
  for (const char* line : panelLines) writeField(panelColumn, row++, highlightAttribute, cp437(line).c_str());

  // These repeat frame rows 2 and 3 from column 2 in another colour. Their middle blanks cover
  // columns 29 to 51, so the titles must be written afterwards.
  writeField(2, 2, titleBoxAttribute, cp437(titleTop).c_str());
  writeField(2, 3, titleBoxAttribute, cp437(titleBottom).c_str());
  writeField(30, 2, titleAttribute, "G E R B E R - P L O T");
  writeField(31, 3, subtitleAttribute, "HP LaserJet/DeskJet");
}

void showElapsed() {
  int32_t e = platformSeconds() - runState.startTime;
  char text[48];
  // 3725 seconds give 01:02:05. Hours are not wrapped at 24 and take a third digit from 100 on.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(e / 3600), int(e % 3600 / 60), int(e % 60));
  writeField(15, 15, valueAttribute, text);
}

// The time is refreshed even for a block number outside the table; everything else, the
// expanded-memory mapping included, is then skipped.
void showBlockStart(int n) {
  showElapsed();
  if (!validBlock(n)) return;
  const PageBlock& block = blockTable[n];
  gotoPageMarker(block);
  consoleSetAttribute(sendingMarkerAttribute);
  consolePutText(cp437("█").c_str());
  consoleSetAttribute(highlightAttribute);

  // The position within the page picks the strip row, and the box reaches one row above and below
  // it: n = 37 gives k = 5 and box rows 10 to 12.
  int k = n % 16;
  putAt(boxColumn, 5 + k, cp437(boxTop));
  if (block.inEms == 1) {
    putAt(boxColumn, 6 + k, cp437(boxMiddleEmsLeft));
    consoleSetAttribute(emsWordAttribute);
    consolePutText("EMS");
    consoleSetAttribute(highlightAttribute);
    consolePutText(cp437(boxMiddleEmsRight).c_str());
  } else {
    putAt(boxColumn, 6 + k, cp437(boxMiddle));
  }
  putAt(boxColumn, 7 + k, cp437(boxBottom));
  // The bottom line ends at column 73, so the cursor is still on row 7 + k and one less is the
  // middle row, 11 for k = 5.
  progressRow = int16_t(consoleRow() - 1);
  consoleSetAttribute(normalAttribute);
  if (block.inEms == 1) mapEmsBlock(n);
}

void showBlockDone(int n) {
  if (!validBlock(n)) return;
  consoleSetAttribute(markerAttribute);
  gotoPageMarker(blockTable[n]);
  consolePutText(cp437("■").c_str());
  consoleSetAttribute(highlightAttribute);

  int k = n % 16;
  const std::string strip = cp437(stripRow);
  // The box of the first strip row began on row 5, above the panel, so that row gets blanks
  // instead of strip.
  if (k == 0) {
    putAt(boxColumn, 5, emptyRow);
    putAt(boxColumn, 6, strip);
    putAt(boxColumn, 7, strip);
  } else if (k == 15) {
    // Likewise the last box ended on row 22, one below the panel's last row 21.
    putAt(boxColumn, 20, strip);
    putAt(boxColumn, 21, strip);
    putAt(boxColumn, 22, emptyRow);
  } else {
    for (int row = 5 + k; row <= 7 + k; ++row) putAt(boxColumn, row, strip);
  }
  consoleSetAttribute(normalAttribute);
}
