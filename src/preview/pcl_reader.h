// A strict reader of the PCL raster streams that gerberplot writes: it turns the
// bytes into the pages a printer would eject, and rejects anything else by offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the reader understands, and nothing more:
//   ESC * t 300 R   raster resolution (any other value is an error)
//   ESC * r 0 A     start raster graphics at the left edge
//   ESC * r B       end raster graphics (also accepted when raster graphics is off)
//   ESC * b n W     one raster row: n data bytes follow, MSB = leftmost dot, 1 = black
//   FF (0x0C)       eject the current sheet
//   LF (0x0A)       move down one text line, taken as 50 dots (6 lines per inch)
//   CR (0x0D)       carriage return; rows always start at x = 0, so it moves nothing
// Numbers are plain decimal digits: no sign, no leading zero, at most pclMaxRowBytes.
// A row is placed at the current y and moves y down by one. A row that arrives while
// raster graphics is off is an error (gerberplot always starts raster graphics first).
// Every FF ejects a sheet, a blank one too; rows after the last FF make a final page
// that was not ejected. The printer's top margin and page length are not modelled: a
// page grows as far down as its rows go, up to pclMaxPageHeight.

inline constexpr int pclDotsPerInch = 300;
inline constexpr int pclLineFeedDots = 50;
inline constexpr int pclMaxRowBytes = 32767;      // the largest PCL value field
inline constexpr int pclMaxPageHeight = 1 << 20;  // keeps a stream of line feeds finite

// Inclusive dot rectangle; empty when nothing is black.
struct PclBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = -1;
  int y1 = -1;
  bool empty() const { return x1 < x0; }
};

struct PclPage {
  int width = 0;   // dots: the longest row's byte count times 8
  int height = 0;  // dots: one past the lowest row
  // rows[y] holds the bytes sent for dot row y; empty where no row was sent.
  std::vector<std::vector<uint8_t>> rows;
  bool ejected = false;  // ended by a form feed (false only for a final page)

  bool dot(int x, int y) const;  // false outside the page
  int64_t blackDots() const;
  PclBox boundingBox() const;
};

struct PclRowInfo {
  int page = 0;          // index into PclStream::pages
  int y = 0;             // dot row on that page
  int bytes = 0;         // n of the row header
  size_t offset = 0;     // offset of the row's ESC in the stream
};

struct PclStream {
  std::vector<PclPage> pages;
  std::vector<PclRowInfo> rows;
  int resolutionCommands = 0;  // ESC*t300R
  int rasterStarts = 0;        // ESC*r0A
  int rasterEnds = 0;          // ESC*rB
  int formFeeds = 0;
  int lineFeeds = 0;
  int carriageReturns = 0;
  bool rasterOpenAtEnd = false;  // the stream stopped inside raster graphics
  // The stream as space-separated tokens, for tests: "R" resolution, "A" raster start,
  // "B" raster end, "FF", "LF", "CR", and "<k>W" for k rows in a row, e.g.
  // "R A 14W R A 200W B FF".
  std::string outline;
};

// Reads size bytes at data into out (cleared first). On malformed input returns false
// and sets error to "byte <offset>: <what>", the offset being that of the first byte
// that cannot be taken (for a row cut short by the end of the stream, its first data
// byte); out then holds the rows and the pages completed before that byte.
bool readPcl(const uint8_t* data, size_t size, PclStream& out, std::string& error);
bool readPcl(const std::string& bytes, PclStream& out, std::string& error);

// Text picture of a page region for tests: one line per dot row, '#' black, '.' white,
// each line ending in '\n'; dots outside the page are white.
std::string pclPicture(const PclPage& page, int x0, int y0, int width, int height);
