// Tests of the PCL raster reader on hand-built streams, and of gerberplot-preview
// turning such a stream into PBM and PNG images.
#include "preview/pcl_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Commands are written with '~' for ESC; row data goes through row(), unchanged.
std::string pcl(std::string text) {
  // Replaces each '~' in the text, so a string passed through here cannot carry a literal tilde
  // (7Eh). Row data is therefore appended after the call, never sent through it.
  for (char& c : text) {
    if (c == '~') c = '\x1b';
  }
  return text;
}

// The length in the header is taken from the list, so the two always agree: row({0, 0x81}) is
// ESC*b2W followed by 00 81, seven bytes in all. row({}) gives ESC*b0W with no data, a white row.
std::string row(std::initializer_list<int> bytes) {
  std::string r = pcl("~*b" + std::to_string(bytes.size()) + "W");
  for (int b : bytes) r += static_cast<char>(b);
  return r;
}

// The header alone goes through pcl(); the n fill bytes are added afterwards, so a fill of 7Eh
// would stay as it is.
std::string rowOf(size_t n, int fill) { return pcl("~*b" + std::to_string(n) + "W") + std::string(n, static_cast<char>(fill)); }

// Twelve bytes: seven for ESC*t300R and five for ESC*r0A. The byte offsets in the error texts of
// badCases() count on this length.
const std::string rasterStart = pcl("~*t300R~*r0A");
// Five bytes, the last a form feed, which ejects the page. endNoEject ends the raster the same way
// but sends LF CR, so the page stays open and later rows land further down on it.
const std::string pageEnd = pcl("~*rB\f");
const std::string endNoEject = pcl("~*rB\n\r");

// What one page should look like. The width is the longest row in bytes times 8, so it is a
// multiple of 8 even when the last dots are white. The box corners are inclusive: dots 1 to 23
// give x0 = 1 and x1 = 23.
struct PageWant {
  int width;
  int height;
  int64_t black;
  bool ejected;
  PclBox box;
};

struct GoodCase {
  const char* name;
  std::string stream;
  std::string outline;
  std::vector<PageWant> pages;
};

// Wanted for pages without a black dot. The page test then compares empty() alone and leaves the
// coordinates out.
const PclBox noBox{};

// The outline lists the commands in stream order: R resolution, A raster start, nW a run of n
// rows, B raster end, then FF, LF or CR. In the line feed case the first row takes y 0 and leaves
// the position at 1; 50 dots more put the second row at y 51, hence a height of 52. The full-width
// case has 292 bytes, so the lowest bit of the last one is dot 292 * 8 - 1 = 2335.
std::vector<GoodCase> goodCases() {
  return {
      {"empty stream", "", "", {}},
      {"one dot", rasterStart + row({0x80}) + pageEnd, "R A 1W B FF", {{8, 1, 1, true, {0, 0, 0, 0}}}},
      {"trimmed rows of different lengths",
       rasterStart + row({0}) + row({0, 0, 0x01}) + row({0x40}) + pageEnd,
       "R A 3W B FF",
       {{24, 3, 2, true, {1, 1, 23, 2}}}},
      {"last byte of a full-width row",
       rasterStart + pcl("~*b292W") + std::string(291, '\0') + "\x01" + pageEnd,
       "R A 1W B FF",
       {{2336, 1, 1, true, {2335, 0, 2335, 0}}}},
      {"blank sheet from an eject alone", pageEnd, "B FF", {{0, 0, 0, true, noBox}}},
      {"white row of zero bytes", rasterStart + row({}) + pageEnd, "R A 1W B FF", {{0, 1, 0, true, noBox}}},
      {"two pages",
       rasterStart + row({0xFF}) + pageEnd + rasterStart + row({0}) + row({0, 0x81}) + pageEnd,
       "R A 1W B FF R A 2W B FF",
       {{8, 1, 8, true, {0, 0, 7, 0}}, {16, 2, 2, true, {8, 1, 15, 1}}}},
      {"end without eject leaves a final page",
       rasterStart + row({0x01}) + endNoEject,
       "R A 1W B LF CR",
       {{8, 1, 1, false, {7, 0, 7, 0}}}},
      {"nothing after the last eject adds no page",
       rasterStart + row({0x01}) + pageEnd + endNoEject,
       "R A 1W B FF B LF CR",
       {{8, 1, 1, true, {7, 0, 7, 0}}}},
      {"line feed moves down 50 dots",
       rasterStart + row({0x80}) + endNoEject + rasterStart + row({0x80}) + pageEnd,
       "R A 1W B LF CR R A 1W B FF",
       {{8, 52, 2, true, {0, 0, 0, 51}}}},
      {"raster start again goes on below",
       rasterStart + row({0x80}) + rasterStart + row({0, 0x01}) + pageEnd,
       "R A 1W R A 1W B FF",
       {{16, 2, 2, true, {0, 0, 15, 1}}}},
      {"banner-like row longer than a page",
       rasterStart + rowOf(400, 0xFF) + pageEnd,
       "R A 1W B FF",
       {{3200, 1, 3200, true, {0, 0, 3199, 0}}}},
      {"stream cut off in raster graphics", rasterStart + row({0x10}), "R A 1W", {{8, 1, 1, false, {3, 0, 3, 0}}}},
  };
}

TEST(PclReader, ReadsPagesOfWellFormedStreams) {
  for (const GoodCase& c : goodCases()) {
    SCOPED_TRACE(c.name);
    PclStream s;
    std::string error;
    ASSERT_TRUE(readPcl(c.stream, s, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(s.outline, c.outline);
    // Must stop the test on a mismatch, since the loop below indexes s.pages by the wanted count.
    ASSERT_EQ(s.pages.size(), c.pages.size());
    for (size_t p = 0; p < c.pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      const PclPage& got = s.pages[p];
      const PageWant& want = c.pages[p];
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      EXPECT_EQ(got.blackDots(), want.black);
      EXPECT_EQ(got.ejected, want.ejected);
      const PclBox box = got.boundingBox();
      EXPECT_EQ(box.empty(), want.box.empty());
      if (!want.box.empty()) {
        EXPECT_EQ(box.x0, want.box.x0);
        EXPECT_EQ(box.y0, want.box.y0);
        EXPECT_EQ(box.x1, want.box.x1);
        EXPECT_EQ(box.y1, want.box.y1);
      }
    }
  }
}

// Three raster blocks on two pages: the first ends with an eject, the second with a line feed, so
// the third continues the second's page. That gives three raster ends but two form feeds.
TEST(PclReader, CountsCommandsAndRecordsWhereEachRowWent) {
  const std::string stream = rasterStart + row({1}) + pageEnd + rasterStart + row({1, 2}) + endNoEject +
                             rasterStart + row({3}) + pageEnd;
  PclStream s;
  std::string error;
  ASSERT_TRUE(readPcl(stream, s, error)) << error;
  EXPECT_EQ(s.resolutionCommands, 3);
  EXPECT_EQ(s.rasterStarts, 3);
  EXPECT_EQ(s.rasterEnds, 3);
  EXPECT_EQ(s.formFeeds, 2);
  EXPECT_EQ(s.lineFeeds, 1);
  EXPECT_EQ(s.carriageReturns, 1);
  EXPECT_FALSE(s.rasterOpenAtEnd);
  ASSERT_EQ(s.rows.size(), 3u);
  // A row's offset is that of the ESC opening its header, not of its data. Here it is 12 + 6 + 5 +
  // 12 = 35, and the third row follows at 35 + 7 + 6 + 12 = 60.
  const size_t secondRow = rasterStart.size() + row({1}).size() + pageEnd.size() + rasterStart.size();
  const size_t thirdRow = secondRow + row({1, 2}).size() + endNoEject.size() + rasterStart.size();
  // Fields are page (from 0), y, data bytes and offset. The third row sits at y 51: one row
  // already printed plus 50 dots for the line feed.
  const PclRowInfo want[] = {{0, 0, 1, rasterStart.size()}, {1, 0, 2, secondRow}, {1, 51, 1, thirdRow}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.rows[i].page, want[i].page);
    EXPECT_EQ(s.rows[i].y, want[i].y);
    EXPECT_EQ(s.rows[i].bytes, want[i].bytes);
    EXPECT_EQ(s.rows[i].offset, want[i].offset);
  }
}

TEST(PclReader, PlacesDotsMostSignificantBitLeftmost) {
  const std::string stream = rasterStart + row({0x81, 0x40}) + row({0x3C}) + row({0, 0xA5}) + pageEnd;
  PclStream s;
  std::string error;
  ASSERT_TRUE(readPcl(stream, s, error)) << error;
  ASSERT_EQ(s.pages.size(), 1u);
  // The page is 16 x 3 dots and the window 17 x 4, so the last column and the last line lie
  // outside it and must read as white. In the third row A5h is 10100101, which sets dots 8, 10, 13
  // and 15 after the zero byte.
  EXPECT_EQ(pclPicture(s.pages[0], 0, 0, 17, 4),
            "#......#.#.......\n"
            "..####...........\n"
            "........#.#..#.#.\n"
            ".................\n");
  // Coordinates left of, above or right of the page answer false, so callers may ask for dots
  // beyond its edges.
  EXPECT_FALSE(s.pages[0].dot(-1, 0));
  EXPECT_FALSE(s.pages[0].dot(0, -1));
  EXPECT_FALSE(s.pages[0].dot(100, 0));
}

// The error is compared as a whole, so a change of wording or of the reported offset in the reader
// has to be made here too.
struct BadCase {
  const char* name;
  std::string stream;
  std::string error;
};

std::vector<BadCase> badCases() {
  // In a header at offset 12 the length starts at byte 15. A bad number is reported at its first
  // digit, a wrong letter at that letter, and a cut-off stream at the offset just past its end.
  // The last case sends 1048576 / 50 + 1 = 20972 line feeds, which is 1048600 dots, and expects
  // the error at the row that follows them.
  const std::string s = rasterStart;  // 12 bytes: the first row header is at offset 12
  return {
      {"row data cut short", s + pcl("~*b4W") + "\x01\x02",
       "byte 17: row of 4 bytes cut short by the end of the stream (2 present)"},
      {"row header without W", s + pcl("~*b4X"), "byte 16: expected 'W' after the row length, found 'X'"},
      {"row header cut short", s + pcl("~*b12"), "byte 17: stream ends, expected 'W' after the row length"},
      {"row length with a sign", s + pcl("~*b+1W"), "byte 15: expected a number after ESC*b, found '+'"},
      {"row length with a leading zero", s + pcl("~*b01W") + "\x01", "byte 15: number with a leading zero"},
      {"row length too large", s + pcl("~*b32768W"), "byte 15: number larger than 32767"},
      {"row before raster start", row({1}), "byte 0: raster row outside raster graphics (no ESC*r0A before it)"},
      {"row after raster end", s + pcl("~*rB") + row({1}),
       "byte 16: raster row outside raster graphics (no ESC*r0A before it)"},
      {"other escape sequence", pcl("~&l0O"), "byte 1: unknown escape sequence ESC '&'"},
      {"unknown raster command", s + pcl("~*c1A"), "byte 14: unknown command ESC * 'c'"},
      {"resolution other than 300", pcl("~*t150R"), "byte 3: resolution 150 not supported (only 300)"},
      {"combined lower-case form", pcl("~*t300r0A"), "byte 6: expected 'R' after the resolution, found 'r'"},
      {"raster start at the cursor", pcl("~*t300R~*r1A"),
       "byte 10: raster start mode 1 not supported (only 0, the left edge)"},
      {"raster end with a number", pcl("~*r0B"), "byte 4: expected 'A' after the raster start mode, found 'B'"},
      {"stray text", s + "A", "byte 12: unexpected byte 'A' outside a command"},
      {"stray NUL byte", s + row({0}) + std::string(1, '\0'), "byte 18: unexpected byte 0x00 outside a command"},
      {"stream ends after ESC", s + "\x1b", "byte 13: stream ends inside an escape sequence"},
      {"stream ends after ESC *", s + pcl("~*"), "byte 14: stream ends inside an escape sequence"},
      {"page taller than the limit", s + std::string(pclMaxPageHeight / pclLineFeedDots + 1, '\n') + row({1}),
       "byte " + std::to_string(12 + pclMaxPageHeight / pclLineFeedDots + 1) + ": page taller than 1048576 dots"},
  };
}

TEST(PclReader, RejectsMalformedStreamsNamingTheByte) {
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.name);
    PclStream s;
    std::string error;
    EXPECT_FALSE(readPcl(c.stream, s, error));
    EXPECT_EQ(error, c.error);
  }
}

#ifdef GERBERPLOT_PREVIEW_BINARY

// Three rows, 16 dots wide: a dot at each end of the first, a 4-dot track in the
// second, nothing in the third; then a page with one dot, not ejected.
const std::string previewStream =
    rasterStart + row({0x80, 0x01}) + row({0x0F}) + row({0}) + pageEnd + rasterStart + row({0x40}) + endNoEject;

// Reads a big-endian 32-bit number, the byte order of PNG. The cast keeps bytes from 80h up from
// counting as negative. The caller must have checked that four bytes exist at that position.
int pngSide(const std::string& png, size_t at) {
  int v = 0;
  for (size_t i = at; i < at + 4; ++i) v = v * 256 + static_cast<uint8_t>(png[i]);
  return v;
}

// Each test gets its own directory with board.prn in it. The command runs there, so relative names
// in the arguments and the output files stay inside it.
class PreviewCommand : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.file("board.prn"), previewStream); }
  ChildResult run(const std::vector<std::string>& arguments) {
    return runChild(GERBERPLOT_PREVIEW_BINARY, arguments, dir.path());
  }
  TempDir dir;
};

TEST_F(PreviewCommand, WritesPbmPagesDotForDot) {
  // %d becomes the page number, counted from 1.
  const ChildResult r = run({"--pbm", "-o", "p-%d.pbm", "board.prn"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("page 1: 16 x 3 dots (0.05 x 0.01 in), 6 black dots, drawing x 0..15 y 0..1"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("page 2: 8 x 1 dots"), std::string::npos) << r.out;
  // The length is passed explicitly because the image data holds NUL bytes. The one-byte second
  // row is padded with white to the two bytes of the page width.
  EXPECT_EQ(readFile(dir.file("p-1.pbm")), std::string("P4\n16 3\n\x80\x01\x0f\x00\x00\x00", 14));
  EXPECT_EQ(readFile(dir.file("p-2.pbm")), std::string("P4\n8 1\n\x40", 8));
}

TEST_F(PreviewCommand, ReducedPbmPixelIsBlackWhenAnyDotIs) {
  const ChildResult r = run({"--reduce=4", "-o", "small-%d.pbm", "board.prn"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 16 x 3 dots become 4 x 1 pixels: dot 0, dots 4..7 and dot 15 fall in pixels 0, 1 and 3.
  EXPECT_EQ(readFile(dir.file("small-1.pbm")), std::string("P4\n4 1\n\xd0", 8));
}

TEST_F(PreviewCommand, WritesPngNamedAfterTheInputAtPageSize) {
  const ChildResult r = run({"board.prn"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string png = readFile(dir.file("board-1.png"));
  // 33 bytes are the 8-byte signature and the complete IHDR chunk; width and height stand at
  // offsets 16 and 20.
  ASSERT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(pngSide(png, 16), 16);
  EXPECT_EQ(pngSide(png, 20), 3);
  EXPECT_FALSE(readFile(dir.file("board-2.png")).empty());

  // The name has no %d, so the page number goes in before the extension: fit-1.png.
  const ChildResult fitted = run({"--fit", "4x4", "-o", "fit.png", "board.prn"});
  ASSERT_EQ(fitted.exitCode, 0) << fitted.err;
  const std::string small = readFile(dir.file("fit-1.png"));
  ASSERT_GE(small.size(), 24u);
  EXPECT_EQ(pngSide(small, 16), 4);  // factor 4 makes 16 dots fit
  EXPECT_EQ(pngSide(small, 20), 1);
}

// A malformed stream gives exit code 2; wrong options, a bad name pattern and a missing input give
// 1. The message puts the file name before the reader's own error, whose byte 15 is the 12 bytes
// of rasterStart plus ESC*t.
TEST_F(PreviewCommand, ExitCodesForBadStreamsAndUsage) {
  writeFile(dir.file("bad.prn"), rasterStart + pcl("~*t600R"));
  const ChildResult bad = run({"bad.prn"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("bad.prn: byte 15: resolution 600 not supported"), std::string::npos) << bad.err;

  EXPECT_EQ(run({"--reduce=0", "board.prn"}).exitCode, 1);
  EXPECT_EQ(run({"--bogus", "board.prn"}).exitCode, 1);
  EXPECT_EQ(run({"-o", "p-%s.png", "board.prn"}).exitCode, 1);
  EXPECT_EQ(run({"missing.prn"}).exitCode, 1);
  const ChildResult help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: gerberplot-preview"), std::string::npos);
}

#endif

}  // namespace
