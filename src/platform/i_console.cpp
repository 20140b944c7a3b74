// The 80 x 25 console kept in memory and drawn on the terminal with ANSI sequences
// when standard output is one; messages to standard output and standard error.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437_table.h"
#include "platform/platform.h"

static ConsoleCell cells[consoleRows][consoleColumns];
static int cursorColumn = 1, cursorRow = 1;
static int currentAttribute = 7;
static bool screenUsed = false;  // consoleClear has run: messages go to the cells

// ---- where the screen is drawn ----

static int terminalChoice = consoleTerminalAuto;
static int terminalFd = -2;  // -2 not yet decided, -1 none, else the descriptor

static int terminal() {
  if (terminalFd == -2) {
    if (terminalChoice == consoleTerminalAuto) terminalFd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    else terminalFd = terminalChoice < 0 ? -1 : terminalChoice;
  }
  return terminalFd;
}
static bool onTerminal() { return terminal() >= 0; }

// What the terminal shows, so that only changed cells are sent. A cell is known once
// this program drew it (or cleared the screen); before, the terminal holds the
// user's own text, and only the cells the program writes are drawn over it.
static ConsoleCell shown[consoleRows][consoleColumns];
static bool known[consoleRows][consoleColumns];
static bool dirty[consoleRows][consoleColumns];
static bool anyDirty = false;
static std::string pending;  // bytes for the terminal not yet written
static int termRow = -1, termColumn = -1, termAttribute = -1;  // -1 = unknown
static int64_t lastFlushMs = 0;
static unsigned pollCount = 0;
// Set whenever cells turn dirty or bytes wait, so that the break check, run by every
// platform call, looks no further while the terminal is up to date.
bool consolePollWanted = false;

// Terminal state to put back at the end (also from the signal handler).
static volatile sig_atomic_t terminalTouched = 0;  // cursor hidden / colours changed
static volatile sig_atomic_t echoChanged = 0;
static struct termios savedModes;
static int restoreFd = -1;

static const int flushIntervalMs = 30;

static int64_t nowMs() {
  // Asked after every text while the screen is up (the plot pass writes one a line);
  // the coarse clock costs a few nanoseconds and its ticks of a few ms suit a 30 ms pace.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

static void appendUtf8(std::string& out, char16_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// A cell's character as the display shows it; code 0 shows as a blank.
static void appendGlyph(std::string& out, uint8_t ch) { appendUtf8(out, ch == 0 ? u' ' : cp437Unicode[ch]); }

// Code page 437 text as UTF-8 for a stream; the control codes that a stream carries
// stay, the others become their graphic forms.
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

static void appendSgr(std::string& out, int attribute) {
  char text[32];
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  std::snprintf(text, sizeof text, "\x1b[0;%d;%d%sm", fg >= 8 ? 90 + ansiColour[fg - 8] : 30 + ansiColour[fg],
                40 + ansiColour[bg], (attribute & 0x80) ? ";5" : "");
  out += text;
}

static void appendMove(std::string& out, int column, int row) {
  char text[24];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out += text;
}

static void writeAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that is gone takes nothing more; the run goes on
    done += size_t(n);
  }
}

// Sends the changed cells and whatever else is pending, in one write.
static void flushTerminal() {
  lastFlushMs = nowMs();
  if (!onTerminal()) {
    pending.clear();
    anyDirty = false;
    return;
  }
  if (anyDirty) {
    for (int r = 0; r < consoleRows; ++r)
      for (int c = 0; c < consoleColumns; ++c) {
        if (!dirty[r][c]) continue;
        dirty[r][c] = false;
        const ConsoleCell& cell = cells[r][c];
        if (known[r][c] && shown[r][c].ch == cell.ch && shown[r][c].attr == cell.attr) continue;
        if (termRow != r + 1 || termColumn != c + 1) appendMove(pending, c + 1, r + 1);
        if (termAttribute != cell.attr) appendSgr(pending, cell.attr);
        appendGlyph(pending, cell.ch);
        shown[r][c] = cell;
        known[r][c] = true;
        termRow = r + 1;
        termAttribute = cell.attr;
        // After the last column the terminal waits to wrap; position anew next time.
        termColumn = c + 2 <= consoleColumns ? c + 2 : -1;
      }
    anyDirty = false;
    terminalTouched = 1;
  }
  if (!pending.empty()) writeAll(terminal(), pending.data(), pending.size());
  pending.clear();
}

void consoleFlushTerminal() { flushTerminal(); }

// From platformCheckBreak: keeps the display no more than a moment behind the cells
// while the program works without writing to the console.
void consolePoll() {
  if (!anyDirty && pending.empty()) {
    consolePollWanted = false;
    return;
  }
  if ((++pollCount & 31) != 0) return;
  if (nowMs() - lastFlushMs >= flushIntervalMs) flushTerminal();
}

static void afterWrite() {
  if (nowMs() - lastFlushMs >= flushIntervalMs) flushTerminal();
}

static void markDirty(int row, int column) {
  dirty[row - 1][column - 1] = true;
  anyDirty = true;
  consolePollWanted = true;
}

static void scrollUp() {
  std::memmove(cells[0], cells[1], sizeof cells - sizeof cells[0]);
  for (ConsoleCell& cell : cells[consoleRows - 1]) cell = ConsoleCell{' ', uint8_t(currentAttribute)};
  for (int r = 1; r <= consoleRows; ++r)
    for (int c = 1; c <= consoleColumns; ++c) markDirty(r, c);
}

static void lineFeed() {
  if (cursorRow < consoleRows) ++cursorRow;
  else scrollUp();
}

// drawn: whether a terminal shows the cells (decided once per text, not per byte).
static inline void putChar(unsigned char ch, bool drawn) {
  if (ch < ' ') {
    switch (ch) {
      case '\n': lineFeed(); return;
      case '\r': cursorColumn = 1; return;
      case '\b': if (cursorColumn > 1) --cursorColumn; return;
      case '\a':
        if (drawn) {
          pending += '\a';
          consolePollWanted = true;
        }
        return;
      default: break;
    }
  }
  cells[cursorRow - 1][cursorColumn - 1] = ConsoleCell{ch, uint8_t(currentAttribute)};
  if (drawn) markDirty(cursorRow, cursorColumn);
  // Like the PC's console: past the last column the cursor wraps at once, and past
  // the bottom right corner the screen scrolls up one row.
  if (++cursorColumn > consoleColumns) {
    cursorColumn = 1;
    lineFeed();
  }
}

// While the screen is up, keys typed at the terminal (and the ^C of Ctrl-C) are not
// echoed over it; they stay queued for the shell.
static void takeTerminal(int fd) {
  if (terminalTouched) return;
  restoreFd = fd;
  if (isatty(fd) && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedModes) == 0) {
    struct termios quiet = savedModes;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) echoChanged = 1;
  }
  terminalTouched = 1;
}

static const char resetSequence[] = "\x1b[0m\x1b[?25h";

// Async-signal-safe: only write() and tcsetattr().
void consoleRestoreTerminalFromSignal() {
  if (!terminalTouched) return;
  if (restoreFd >= 0) {
    (void)!write(restoreFd, resetSequence, sizeof resetSequence - 1);
    (void)!write(restoreFd, "\r\n", 2);
  }
  if (echoChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

static void finishAtExit() { consoleFinish(); }

// A run that ends by returning from main still leaves the terminal in order.
static void registerFinish() {
  static bool registered = false;
  if (!registered) std::atexit(finishAtExit);
  registered = true;
}

void consoleClear() {
  platformCheckBreak();
  for (auto& row : cells)
    for (auto& cell : row) cell = ConsoleCell{' ', uint8_t(currentAttribute)};
  cursorColumn = cursorRow = 1;
  screenUsed = true;
  if (!onTerminal()) return;
  registerFinish();
  takeTerminal(terminal());
  // Whatever was waiting is covered by the clear.
  std::memset(dirty, 0, sizeof dirty);
  anyDirty = false;
  pending.clear();
  appendSgr(pending, currentAttribute);
  pending += "\x1b[?25l\x1b[2J\x1b[H";
  consolePollWanted = true;
  for (int r = 0; r < consoleRows; ++r)
    for (int c = 0; c < consoleColumns; ++c) {
      shown[r][c] = cells[r][c];
      known[r][c] = true;
    }
  termRow = termColumn = 1;
  termAttribute = currentAttribute;
  afterWrite();
}

void consoleGoto(int column, int row) {
  platformCheckBreak();
  cursorColumn = column < 1 ? 1 : column > consoleColumns ? consoleColumns : column;
  cursorRow = row < 1 ? 1 : row > consoleRows ? consoleRows : row;
}

void consoleSetAttribute(int attribute) { currentAttribute = attribute & 0xFF; }

// A text written to the cells that a terminal shows.
[[gnu::noinline]] static void afterDrawnText() {
  registerFinish();
  if (!terminalTouched) restoreFd = terminal();
  afterWrite();
}

[[gnu::noinline]] static void putText(const unsigned char* p) {
  const bool drawn = onTerminal();
  for (; *p; ++p) putChar(*p, drawn);
  if (drawn) afterDrawnText();
}

void consolePutText(const char* text) {
  platformCheckBreak();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (p[0] >= ' ' && p[1] == '\b' && p[2] == 0 && cursorColumn < consoleColumns) {
    // A character and a backspace (the plot pass's spinner, once a line): the cell
    // under the cursor changes and the cursor stays.
    cells[cursorRow - 1][cursorColumn - 1] = ConsoleCell{p[0], uint8_t(currentAttribute)};
    if (!onTerminal()) return;
    markDirty(cursorRow, cursorColumn);
    afterDrawnText();
    return;
  }
  putText(p);
}

int consoleColumn() { return cursorColumn; }
int consoleRow() { return cursorRow; }
int consoleAttribute() { return currentAttribute; }

static bool onScreen(int column, int row) {
  return column >= 1 && column <= consoleColumns && row >= 1 && row <= consoleRows;
}

ConsoleCell consoleCell(int column, int row) {
  return onScreen(column, row) ? cells[row - 1][column - 1] : ConsoleCell{' ', 0};
}

std::string consoleRowText(int row) {
  std::string out;
  if (row < 1 || row > consoleRows) return out;
  for (int c = 0; c < consoleColumns; ++c) appendGlyph(out, cells[row - 1][c].ch);
  return out;
}

// A stream's line end reaches the console as carriage return and line feed.
static void putStreamText(const char* text) {
  std::string translated;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') translated += '\r';
    translated += *p;
  }
  consolePutText(translated.c_str());
}

static bool showingScreen() { return onTerminal() && screenUsed; }

// Standard error on the very terminal that shows the screen: its text belongs in the
// cells too, or the screen and the cells would part.
static bool stderrOnScreen() {
  if (!showingScreen() || !isatty(STDERR_FILENO)) return false;
  struct stat err, term;
  if (fstat(STDERR_FILENO, &err) != 0 || fstat(terminal(), &term) != 0) return false;
  return err.st_rdev == term.st_rdev;
}

// A message to a stream: into the cells while the screen shows it, else as UTF-8.
static void streamText(const char* text, bool onScreen, std::FILE* stream) {
  if (onScreen) {
    putStreamText(text);
    return;
  }
  std::string bytes = utf8Of(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

void stdoutText(const char* text) {
  platformCheckBreak();
  streamText(text, showingScreen(), stdout);
}

void stderrText(const char* text) {
  platformCheckBreak();
  streamText(text, stderrOnScreen(), stderr);
}

void consoleFinish() {
  if (!onTerminal()) return;
  flushTerminal();
  if (!terminalTouched) return;
  std::string out = resetSequence;
  appendMove(out, cursorColumn, cursorRow);
  writeAll(terminal(), out.data(), out.size());
  if (echoChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  echoChanged = 0;
  terminalTouched = 0;
  termAttribute = termRow = termColumn = -1;
}

void platformSetConsoleTerminal(int fd) {
  consoleFinish();
  terminalChoice = fd;
  terminalFd = -2;
  screenUsed = false;
  std::memset(known, 0, sizeof known);
  std::memset(dirty, 0, sizeof dirty);
  anyDirty = false;
  pending.clear();
}
