// The per-file pipeline, in-process: scale, turn and measurements on the screen, the
// PCL stream it produces, extents shared between files, and passes under short memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "preview/pcl_reader.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

// Each test writes small Gerber files with their aperture reports into a temporary directory, runs
// the program in-process through the fixture's run(), and judges three results: the console cells,
// the global runState and the decoded PCL pages. The fixture also keeps the raw bytes of the last
// run for tests that compare whole streams. Drawings are built so that their extents and dots can
// be worked out by hand. Tests that loop over cases reset the run state before each one, then set
// clock and memory limits, then run.
const char roundReport[] = "APERTURES\n10 10 0 RND\n";

// Four flashes of the 10 mil disc D10 whose extents make a w x h mils drawing with
// its lower left corner at (x, y).
std::string corners(int w, int h, int x = 1000, int y = 1000) {
  // A flash reaches 5 mils beyond its centre, so the centres sit 5 mils inside the wanted box: for
  // w = 9000 at x = 1000 they are 1005 and 9995, and the extents run from 1000 to 10000.
  int x0 = x + 5, y0 = y + 5, x1 = x + w - 5, y1 = y + h - 5;
  std::string text = "G54D10*\n";
  // The first element names std::pair and so fixes the list's type; the bare braces after it could
  // not be deduced alone.
  for (auto [px, py] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
    text += "X" + std::to_string(px) + "Y" + std::to_string(py) + "D03*\n";
  return text + "M02*\n";
}

// Gives each test a fresh directory and a reset run state, and resets again afterwards so that no
// limits or options reach the next test. A test that runs several cases must call
// resetRunForTest() itself, since SetUp covers only the first.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    dir.enter();
  }
  void TearDown() override { resetRunForTest(); }

  void board(const std::string& name, const std::string& report, const std::string& gerber) {
    writeFile(dir.file(name + ".GBR"), gerber);
    writeFile(dir.file(name + ".REP"), report);
  }
  // Runs with the output in OUT.PRN and returns the decoded stream.
  PclStream run(std::vector<std::string> args) {
    args.insert(args.begin(), "-fOUT.PRN");
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; after a failure
    // the caller still gets a stream, perhaps an incomplete one.
    EXPECT_EQ(runInProcess(args), 0);
    // Overwritten by each run, so a test comparing two runs must copy it in between.
    bytes = readFile(dir.file("OUT.PRN"));
    PclStream stream;
    std::string error;
    EXPECT_TRUE(readPcl(bytes, stream, error)) << error;
    return stream;
  }
  // The cells from column 15 on, as code page 437 bytes (the frame around them is
  // not ASCII).
  std::string field(int row, int width) {
    std::string text;
    for (int column = 15; column < 15 + width; ++column) text += char(consoleCell(column, row).ch);
    return text;
  }

  TempDir dir;
  std::string bytes;
};

// One raster of 14 rows for each of the banner's four box lines, 56 rows in all. Drawing rows
// therefore start at row 56 on a file's first page.
const std::string bannerOutline = "R A 14W R A 14W R A 14W R A 14W";

struct ScaleCase {
  const char* what;
  std::vector<std::string> options;
  // Size in mils as drawn, before any turn; the expected texts and dot counts below are those
  // after it.
  int w, h;
  const char *x, *y, *rotating, *zoom;
  // Mils per dot, so a smaller value prints larger: 7000 mils at 2.1896875 are 3196.8, expected as
  // 3197 dots.
  float scale;
  // The expected rotateMode is 1 after any turn, chosen by option or not, 0 under -r, and -1 where
  // no option was given and the drawing stayed unturned.
  int16_t dotsX, dotsY, rotateMode;
};

const ScaleCase scaleCases[] = {
    {"turned at the default scale", {}, 9000, 6000, "X=6000 mil", "Y=9000 mil", "Rotating",
     "100.00 %", defaultScale, 1797, 2696, 1},
    {"never turned", {"-r"}, 9000, 6000, "X=9000 mil", "Y=6000 mil", "        ", "100.00 %",
     defaultScale, 2696, 1797, 0},
    {"fit to page, turned", {"+o"}, 7000, 5000, "X=5000 mil", "Y=7000 mil", "Rotating",
     "152.44 %", 2.1896875f, 2283, 3197, 1},
    {"fit to page takes the turned scale unturned", {"+o", "-r"}, 7000, 5000, "X=7000 mil",
     "Y=5000 mil", "        ", "152.44 %", 2.1896875f, 3197, 2283, 0},
    {"too tall to be turned", {}, 10014, 8345, "X=10014 mil", "Y=8345 mil", "        ",
     "100.00 %", defaultScale, 3000, 2500, -1},
    {"always turned", {"+r"}, 1000, 500, "X=500 mil", "Y=1000 mil", "Rotating", "100.00 %",
     defaultScale, 150, 300, 1},
    {"half size", {"#0.5"}, 1000, 500, "X=1000 mil", "Y=500 mil", "        ", "50.00 % ",
     float(baseScale / 0.5), 150, 75, -1},
};

TEST_F(PipelineTest, ScaleTurnAndMeasurementsOnTheScreen) {
  for (const ScaleCase& c : scaleCases) {
    SCOPED_TRACE(c.what);
    resetRunForTest();
    board("BOARD", roundReport, corners(c.w, c.h));
    std::vector<std::string> args = c.options;
    args.push_back("board.gbr");
    run(args);
    EXPECT_EQ(field(6, 9), "BOARD.GBR");
    // Padding to 12 cells makes the comparison cover the blanks after the text too, so leftovers
    // of a longer value would show.
    EXPECT_EQ(field(8, 12), (c.x + std::string(12, ' ')).substr(0, 12));
    EXPECT_EQ(field(9, 12), (c.y + std::string(12, ' ')).substr(0, 12));
    EXPECT_EQ(field(10, 8), c.rotating);
    EXPECT_EQ(field(11, 8), c.zoom);
    // Compared with a few units of rounding tolerance, as the fitted scale is written here as a
    // decimal literal.
    EXPECT_FLOAT_EQ(runState.scale, c.scale);
    EXPECT_EQ(runState.dotsX, c.dotsX);
    EXPECT_EQ(runState.dotsY, c.dotsY);
    EXPECT_EQ(runState.rotateMode, c.rotateMode);
  }
}

// Neither drawing has an extent to divide the page by: the first counts no coordinate, the second
// has equal minimum and maximum. The scale set by #2 must survive the +o that follows it.
TEST_F(PipelineTest, AFitWithoutSizeKeepsTheScaleInForce) {
  struct Case {
    const char* what;
    std::string gerber;
    const char* zoom;
  } cases[] = {
      {"no coordinates", "G04 nothing here*\nM02*\n", "200.00 %"},
      {"a single point of a sizeless aperture", "G54D11*\nX500Y500D03*\nM02*\n", "200.00 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunForTest();
    board("BOARD", "11 0 0 SQUARE\n", c.gerber);
    run({"#2", "+o", "BOARD.GBR"});
    EXPECT_EQ(runState.scale, float(baseScale / 2));
    EXPECT_EQ(field(11, 8), c.zoom);
  }
}

TEST_F(PipelineTest, AFileWithoutCoordinatesPrintsOnlyTheBanner) {
  board("EMPTY", roundReport, "G04 nothing here*\nM02*\n");
  PclStream stream = run({"EMPTY.GBR"});
  // With no coordinate counted the extents keep their start values, and the screen shows their
  // negative difference as it is.
  EXPECT_EQ(field(8, 12), "X=-32767 mil");
  EXPECT_EQ(field(9, 12), "Y=-32767 mil");
  EXPECT_EQ(stream.outline, bannerOutline + " B FF");
}

TEST_F(PipelineTest, TheBannerIsFourBoxLinesOf14RowsAboveTheDrawing) {
  board("SQ", "10 60 0 SQUARE\n", "G54D10*\nX1000Y1000D03*\nM02*\n");
  platformSetClock(667000000);
  PclStream stream = run({"sq.gbr"});
  // The drawing's raster is expected in multiples of 200 rows: 18 dots give 200W here, and in
  // layoutCases 1797 give 1800W and 2696 give 2800W.
  EXPECT_EQ(stream.outline, bannerOutline + " R A 200W B FF");
  ASSERT_EQ(stream.pages.size(), 1u);
  ASSERT_GE(stream.rows.size(), 56u);
  int textBytes = stream.rows[14].bytes;
  // Row 14 opens the second box line. The 14 rows of the first line must be one byte shorter than
  // it, the remaining rows equally long.
  for (int r = 0; r < 56; ++r) EXPECT_EQ(stream.rows[r].bytes, textBytes - (r < 14)) << r;
  // The 60 mil square is 18 dots wide; the drawing starts right below the banner.
  const PclPage& page = stream.pages[0];
  PclBox below;
  int64_t black = 0;
  for (int y = 56; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.dot(x, y)) {
        ++black;
        if (below.empty()) below = {x, y, x, y};
        // Rows are scanned downwards, so the first dot fixes y0 and the current row is y1; only
        // the columns need min and max.
        below = {std::min(below.x0, x), below.y0, std::max(below.x1, x), y};
      }
  // Together with the 18 by 18 box checked below, this count proves the square is solid.
  EXPECT_EQ(black, 18 * 18);
  EXPECT_EQ(below.x0, 0);
  EXPECT_EQ(below.y0, 56);
  EXPECT_EQ(below.x1, 17);
  EXPECT_EQ(below.y1, 56 + 17);
}

TEST_F(PipelineTest, AStrokeWithTheSmallDisc) {
  board("LINE", roundReport, "G54D10*\nX1000Y1000D03*\nX2000Y1000D01*\nM02*\n");
  PclStream stream = run({"LINE.GBR"});
  ASSERT_EQ(stream.pages.size(), 1u);
  std::string row = pclPicture(stream.pages[0], 0, 56, 303, 1);
  // The centres are 1000 mils apart, about 300 dots, and the disc prints 2 dots wide, which makes
  // 302. The 303rd column is read to show that the stroke ends there.
  EXPECT_EQ(row, std::string(302, '#') + ".\n");
  PclPage drawing = stream.pages[0];
  for (int y = 0; y < 56; ++y) drawing.rows[size_t(y)].clear();
  EXPECT_EQ(drawing.blackDots(), 302 * 2);
  EXPECT_EQ(drawing.boundingBox().y1, 57);
}

struct LayoutCase {
  const char* what;
  std::vector<std::string> options;
  std::string outline;
  std::vector<PclBox> drawingBoxes;  // per page, banner rows left out
};

// Unturned, the drawing is 2696 dots wide and its right flashes cover columns 2694 and 2695. They
// appear at 358 and 359 of the second page, so the first page took 2336 columns. That second page
// has no banner, hence its rows start at 0.
const LayoutCase layoutCases[] = {
    {"turned into one page column", {}, bannerOutline + " R A 2800W B FF",
     {{0, 56, 1796, 56 + 2695}}},
    {"unturned over two page columns", {"-r"}, bannerOutline + " R A 1800W B FF R A 1800W B FF",
     {{0, 56, 1, 56 + 1796}, {358, 0, 359, 1796}}},
};

TEST_F(PipelineTest, LargeDrawingsTurnOrSpreadOverPageColumns) {
  for (const LayoutCase& c : layoutCases) {
    SCOPED_TRACE(c.what);
    resetRunForTest();
    board("BIG", roundReport, corners(9000, 6000));
    std::vector<std::string> args = c.options;
    args.push_back("BIG.GBR");
    PclStream stream = run(args);
    EXPECT_EQ(stream.outline, c.outline);
    ASSERT_EQ(stream.pages.size(), c.drawingBoxes.size());
    for (size_t p = 0; p < stream.pages.size(); ++p) {
      PclPage page = stream.pages[p];
      if (p == 0)
        for (int y = 0; y < 56; ++y) page.rows[size_t(y)].clear();
      PclBox box = page.boundingBox();
      EXPECT_EQ(box.x0, c.drawingBoxes[p].x0) << p;
      EXPECT_EQ(box.y0, c.drawingBoxes[p].y0) << p;
      EXPECT_EQ(box.x1, c.drawingBoxes[p].x1) << p;
      EXPECT_EQ(box.y1, c.drawingBoxes[p].y1) << p;
      // Four flashes of 2 by 2 dots make 16, or 8 a page when the left and right pairs fall on
      // different pages.
      EXPECT_EQ(page.blackDots(), 16 / int64_t(c.drawingBoxes.size())) << p;
    }
  }
}

// F2 alone would measure 1000 by 500 mils and start at column 0. The sizes on the screen and the
// shifted flash both show that F1's larger extents still hold.
TEST_F(PipelineTest, TwoFilesOfOneRunShareTheirExtents) {
  board("F1", roundReport, corners(5000, 1000, 0, 0));
  board("F2", roundReport, corners(1000, 500, 1000, 200));
  PclStream stream = run({"F?.GBR"});
  EXPECT_EQ(field(6, 6), "F2.GBR");
  EXPECT_EQ(field(8, 12), "X=5000 mil  ");
  EXPECT_EQ(field(9, 12), "Y=1000 mil  ");
  ASSERT_EQ(stream.pages.size(), 2u);
  // The second file's origin is the first file's corner: its left flash lands at
  // the dot column of 1000 mils.
  PclPage page = stream.pages[1];
  for (int y = 0; y < 56; ++y) page.rows[size_t(y)].clear();
  EXPECT_EQ(page.boundingBox().x0, 300);
}

// Raster starts at pass boundaries are the only bytes a pass adds.
std::string withoutRasterStarts(std::string bytes) {
  // Every raster start is removed, the ordinary ones included, so both streams of a comparison
  // must pass through here.
  const std::string start = "\x1b*t300R\x1b*r0A";
  for (size_t at; (at = bytes.find(start)) != std::string::npos;) bytes.erase(at, start.size());
  return bytes;
}

TEST_F(PipelineTest, PassesUnderShortMemoryGiveTheOnePassPages) {
  writeFile(dir.file("BOARD.GBR"), readFile(GERBERPLOT_SOURCE_DIR "/examples/board.gbr"));
  writeFile(dir.file("BOARD.REP"), readFile(GERBERPLOT_SOURCE_DIR "/examples/board.rep"));
  const std::vector<std::string> args = {"-r", "#4", "BOARD.GBR"};
  platformSetClock(667000000);
  PclStream whole = run(args);
  // Copied now, because the next run replaces bytes.
  std::string wholeBytes = bytes;
  ASSERT_GE(whole.pages.size(), 2u);

  // An expanded memory page is 16384 bytes, so four of them (65536) hold a block of 58400: 8 pages
  // serve two blocks and 12 serve three.
  struct Case {
    const char* what;
    long heapLimit;  // -1: none
    int16_t emsPages;
  } cases[] = {
      {"conventional memory for two blocks", 2 * 58400 + 80000, 0},
      {"one block conventional, two in expanded memory", 58400 + 80000, 8},
      {"expanded memory only", 80000, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunForTest();
    platformSetClock(667000000);
    // Limits are set after the reset and before the run, so that they apply to this case alone.
    platformSetFarHeapLimit(c.heapLimit);
    platformSetEmsPages(c.emsPages);
    long mapCallsBefore = platformEmsMapCalls();
    PclStream passes = run(args);
    // Proves that the run really was split into passes; without it the equal pages would say
    // nothing about short memory.
    EXPECT_GT(passes.rasterStarts, whole.rasterStarts);
    EXPECT_EQ(withoutRasterStarts(bytes), withoutRasterStarts(wholeBytes));
    ASSERT_EQ(passes.pages.size(), whole.pages.size());
    for (size_t p = 0; p < whole.pages.size(); ++p)
      EXPECT_TRUE(passes.pages[p].rows == whole.pages[p].rows) << p;
    if (c.emsPages > 0) {
      EXPECT_GT(platformEmsMapCalls(), mapCallsBefore);
    }
  }
}

}  // namespace
