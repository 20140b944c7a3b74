// The operations the logic needs of the operating system: process end, break key,
// text and binary files, directory search, paths, time, console, printer ports,
// far heap and expanded memory. Only src/platform includes OS headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- process -------------------------------------------------------------------

// Ends the process (run driver, report reader). Flushes the terminal and the
// printer ports first. Tests install a hook that throws instead.
[[noreturn]] void platformExit(int code);
void platformSetExitHook(void (*hook)(int code));  // tests; the hook must not return

// Text of the last failed operation ("No such file or directory"), as strerror gives it.
const char* platformErrorText();

// ---- break key (Ctrl-C) ----------------------------------------------------------

// Run driver start-up: Ctrl-C from now on calls handler at the next platform call.
// The signal handler itself only sets a flag.
void platformInstallBreakHandler(void (*handler)());
// Called by every platform operation; runs the handler once when the flag is set.
void platformCheckBreak();
// Tests: as if Ctrl-C was pressed (or, with a count, after that many more checks).
void platformRaiseBreak(long afterChecks = 0);

// ---- text files, read line by line -------------------------------------------------

struct TextFile;
// Report reader, extents and plot passes. Names are matched case-insensitively
// where the exact name does not exist. Null on failure (see platformErrorText).
TextFile* textOpen(const char* path);
// fgets semantics: at most size - 1 bytes, up to and including a line end; a last
// line without line end is still returned; false at end of file. Read as DOS text
// mode did: CR LF arrives as LF, and a Ctrl-Z (1Ah) ends the file. A NUL byte is
// stored like any other, so a C-string reader sees that piece end there; reading
// goes on normally after it.
bool textReadLine(TextFile* file, char* buffer, int size);
// The same piece as textReadLine into a buffer of size bytes (without its NUL), left
// where the reader holds it instead of copied: valid until the next read or the close.
bool textReadView(TextFile* file, int size, std::string_view& piece);
void textClose(TextFile* file);

// ---- binary output file ("wb") ------------------------------------------------------

struct OutFile;
OutFile* outOpen(const char* path);   // run driver ("-f"); created or truncated, name as typed
void outPutByte(OutFile* file, uint8_t byte);  // printer channel; buffered, no call per byte
void outClose(OutFile* file);         // writes out the buffer

// ---- directory search and paths ---------------------------------------------------

struct FindData {
  char name[256];  // matching entry's name and extension, upper-cased
};
// Run driver: pattern is directory + name with DOS wildcards '*' and '?'; plain files
// only, matched case-insensitively, delivered sorted by upper-cased name. False when
// nothing (more) matches; then platformErrorText() tells why.
bool findFirst(const char* pattern, FindData* found);
bool findNext(FindData* found);

struct PathParts {
  std::string drive;  // always empty here
  std::string dir;    // with its trailing '/'
  std::string name;
  std::string ext;    // with its leading '.'
};
PathParts splitPath(const char* path);  // run driver, pipeline
// Pipeline (banner name): the current directory followed by path, or path itself
// when it is absolute.
std::string absoluteName(const char* path);

// ---- time -----------------------------------------------------------------------------

struct DateTime {
  int day, month, year, hour, minute, second;
};
DateTime platformDateTime();     // banner
int32_t platformSeconds();       // run driver start time, elapsed time display
void platformSetClock(int64_t epochSeconds);  // tests: a fixed clock; -1 = the real one

// ---- console: 80 x 25 cells, the truth of the screen -----------------------------------

constexpr int consoleColumns = 80;
constexpr int consoleRows = 25;
struct ConsoleCell {
  uint8_t ch;    // code page 437
  uint8_t attr;  // PC attribute: foreground, background << 4, blink 0x80
};
void consoleClear();                        // all cells blank in the current attribute, cursor (1, 1)
void consoleGoto(int column, int row);      // 1-based
void consoleSetAttribute(int attribute);
// Writes code page 437 text at the cursor; interprets '\n' (down), '\r' (column 1),
// '\b' (back one) and '\a' (bell, no cell).
void consolePutText(const char* text);
int consoleColumn();
int consoleRow();
int consoleAttribute();
ConsoleCell consoleCell(int column, int row);  // tests
std::string consoleRowText(int row);           // tests: the row's 80 characters as UTF-8

// Text the program prints to standard output (messages, usage text), code page 437.
// On a terminal showing the screen it appears at the cursor; otherwise it goes to
// standard output as UTF-8.
void stdoutText(const char* text);
// A line for standard error, code page 437, written as UTF-8.
void stderrText(const char* text);
// Run end: leaves the terminal usable (colours reset, cursor visible, shown at the
// console's cursor, typed keys echoed again). Also runs at process exit.
void consoleFinish();
// Tests: where the screen is drawn. A descriptor >= 0 receives it as a terminal
// would; consoleTerminalNone draws nothing (messages go out as plain text);
// consoleTerminalAuto, the default, draws on standard output when it is a terminal.
constexpr int consoleTerminalNone = -1;
constexpr int consoleTerminalAuto = -2;
void platformSetConsoleTerminal(int fd);

// ---- printer ports ------------------------------------------------------------------------

// Printer channel: one byte to LPT1 (port 0) or LPT2 (port 1). Buffered; a missing
// device or failed write loses the bytes silently (a device that failed once takes
// nothing more in this run).
void printerPortPutByte(int port, uint8_t byte);
void printerPortFlush();  // end of run, termination, change of output
// Tests: the port's device (appended to, created if missing); null = the default
// devices, "" = no device at all (every byte lost).
void platformSetPrinterDevice(int port, const char* path);

// ---- far heap -------------------------------------------------------------------------------

void* farAlloc(size_t bytes);  // null when refused
void farFree(void* block);
// Tests: refuse requests that would bring the live far-heap bytes above limit; -1 = no limit.
void platformSetFarHeapLimit(long limit);
long platformFarHeapInUse();

// ---- expanded memory (LIM EMS): 16 KB logical pages seen through one 64 KB frame --------------

constexpr int emsPageBytes = 16384;
// The 8 bytes of the manager's device name ("EMMXXXX0" when present).
void emsDeviceName(char name[8]);
uint8_t* emsPageFrame();                               // function 41h
int16_t emsUnallocatedPages();                         // function 42h
int16_t emsAllocatePages(int16_t pages);               // function 43h: the handle (> 0), or -1
void emsMapPage(int physicalPage, int16_t logicalPage, int16_t handle);  // function 44h
void emsDeallocatePages(int16_t handle);               // function 45h
// Tests: size of the store in pages; 0 = no manager (the default).
void platformSetEmsPages(int16_t pages);
long platformEmsMapCalls();  // tests: function 44h calls made so far
