// The 80 x 25 console kept in memory, drawn on the terminal with ANSI sequences
// when standard output is one; messages to standard output and standard error.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437_table.h"
#include "platform/platform.h"

static ConsoleCell cells[consoleRows][consoleColumns];
static int cursorColumn = 1, cursorRow = 1;
static int currentAttribute = 7;
static int terminalState = -1;  // -1 not yet decided, 0 plain output, 1 terminal
static bool screenUsed = false;

static bool onTerminal() {
  if (terminalState < 0) terminalState = isatty(STDOUT_FILENO) ? 1 : 0;
  return terminalState == 1;
}

static void appendUtf8(std::string& out, char16_t cp) {
  if (cp < 0x80) out.push_back(char(cp));
  else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

static std::string utf8Of(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n' || *p == '\r' || *p == '\t' || *p == '\a' || *p == '\b') out.push_back(char(*p));
    else appendUtf8(out, cp437Unicode[*p]);
  }
  return out;
}

// PC colour number to ANSI colour index (the PC orders blue and red the other way).
static const int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static std::string sgrFor(int attribute) {
  char text[48];
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  std::snprintf(text, sizeof text, "\x1b[0;%d;%d%sm", fg >= 8 ? 90 + ansiColour[fg - 8] : 30 + ansiColour[fg],
                40 + ansiColour[bg], (attribute & 0x80) ? ";5" : "");
  return text;
}

static void terminalWrite(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

static void drawCell(std::string& out, int column, int row) {
  char move[24];
  std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, column);
  out += move;
  out += sgrFor(cells[row - 1][column - 1].attr);
  appendUtf8(out, cp437Unicode[cells[row - 1][column - 1].ch]);
}

static void putChar(std::string& out, unsigned char ch) {
  switch (ch) {
    case '\n': if (cursorRow < consoleRows) ++cursorRow; return;
    case '\r': cursorColumn = 1; return;
    case '\b': if (cursorColumn > 1) --cursorColumn; return;
    case '\a': return;
    default: break;
  }
  if (cursorColumn > consoleColumns) {
    cursorColumn = 1;
    if (cursorRow < consoleRows) ++cursorRow;
  }
  cells[cursorRow - 1][cursorColumn - 1] = ConsoleCell{ch, uint8_t(currentAttribute)};
  if (onTerminal()) drawCell(out, cursorColumn, cursorRow);
  ++cursorColumn;
}

void consoleClear() {
  platformCheckBreak();
  for (auto& row : cells)
    for (auto& cell : row) cell = ConsoleCell{' ', uint8_t(currentAttribute)};
  cursorColumn = cursorRow = 1;
  screenUsed = true;
  if (onTerminal()) terminalWrite(sgrFor(currentAttribute) + "\x1b[2J\x1b[H");
}

void consoleGoto(int column, int row) {
  platformCheckBreak();
  cursorColumn = column < 1 ? 1 : column > consoleColumns ? consoleColumns : column;
  cursorRow = row < 1 ? 1 : row > consoleRows ? consoleRows : row;
}

void consoleSetAttribute(int attribute) { currentAttribute = attribute & 0xFF; }

void consolePutText(const char* text) {
  platformCheckBreak();
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) putChar(out, *p);
  if (!out.empty()) terminalWrite(out);
}

int consoleColumn() { return cursorColumn; }
int consoleRow() { return cursorRow; }
int consoleAttribute() { return currentAttribute; }

ConsoleCell consoleCell(int column, int row) { return cells[row - 1][column - 1]; }

std::string consoleRowText(int row) {
  std::string out;
  for (int c = 0; c < consoleColumns; ++c) appendUtf8(out, cp437Unicode[cells[row - 1][c].ch]);
  return out;
}

void stdoutText(const char* text) {
  platformCheckBreak();
  if (onTerminal() && screenUsed) {
    consolePutText(text);
    return;
  }
  std::string bytes = utf8Of(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void stderrText(const char* text) {
  platformCheckBreak();
  std::string bytes = utf8Of(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void consoleFinish() {
  if (onTerminal() && screenUsed) {
    char move[24];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", cursorRow, cursorColumn);
    terminalWrite(std::string(move) + "\x1b[0m\x1b[?25h");
  }
}
