// The plot pass on small Gerber files: which lines draw, move or flash, the dot
// conversion, the turned orientation, the spinner and the unknown-aperture warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "aperture/aperture_table.h"
#include "gerber/plot.h"
#include "platform/platform.h"
#include "raster/resident_blocks.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

// Gerber Y 0..100 flipped: the origin handed to the pass, so that dot row = 100 - Y.
constexpr int16_t topMinY = 32767 - 100;

// Each test sees the pass through the dots left in the block grid, the console cells and runState.
// SetUp builds one known state, plot() runs the pass over a small file, and row, square and join
// build the dot sets to compare with. Tests that go through a table call SetUp again for each row,
// because GoogleTest itself calls it only once per test.
class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    runState.scale = 1.0f;  // one mil per dot keeps the expected dots readable
    makeResident(0);
    // D10 stamps a single dot, D11 a 4 x 4 square.
    ApertureEntry& pen = apertureTable[10];
    // A one-dot pen has to be a mask shape. A square runs from x - half to x + half - 1, and with
    // half = 1 / 2 = 0 that range is empty.
    pen.shape = 'R';
    pen.maskDots = 1;
    allocateMask(10);
    pen.mask[0] = '*';
    apertureTable[11].shape = 'S';
    apertureTable[11].maskDots = 4;
    // What the mask build leaves for codes without a report line.
    for (int d = 0; d < apertureCount; ++d)
      if (apertureTable[d].shape == 0) apertureTable[d].shape = 'S';
  }

  // With the default origin and scale 1, Y90 becomes dot row 10 and X is the column unchanged. The
  // result holds the dots of the whole grid, so a stray dot fails a comparison just as a lacking
  // one does.
  Dots plot(const std::string& gerber, int16_t minX = 0, int16_t minY = topMinY) {
    writeFile(dir.file("board.gbr"), gerber);
    plotGerber(dir.file("board.gbr").c_str(), minX, minY);
    return setDots();
  }

  // Both ends are included, as a stroke stamps its first and its last point: row(10, 10, 20) is 11
  // dots.
  static Dots row(int y, int x0, int x1) {
    Dots dots;
    for (int x = x0; x <= x1; ++x) dots.insert({x, y});
    return dots;
  }

  // An even size has no centre dot, so the square reaches one dot further left and up: square(10,
  // 10) covers 8 to 11 both ways.
  static Dots square(int x, int y) {  // what D11 stamps at (x, y)
    Dots dots;
    for (int c = x - 2; c <= x + 1; ++c)
      for (int r = y - 2; r <= y + 1; ++r) dots.insert({c, r});
    return dots;
  }

  static Dots join(Dots a, const Dots& b) {
    a.insert(b.begin(), b.end());
    return a;
  }

  TempDir dir;
};

struct PlotCase {
  const char* what;
  std::string gerber;
  Dots dots;
};

TEST_F(PlotTest, LinesDrawMoveAndFlashAsTheirDCodeSays) {
  // The expected dots follow from the 100 - Y flip and the stamp sizes. For X1Y102 the flipped Y
  // is -2 mils, which rounds to row -1; D11 then covers columns -1 to 2 and rows -3 to 0, and only
  // columns 0 to 2 of row 0 lie on the grid.
  const std::vector<PlotCase> cases = {
      {"draw after move", "G54D10*\nX10Y90D02*\nX20Y90D01*\n", row(10, 10, 20)},
      {"draw to the previous point draws nothing",
       "G54D10*\nX10Y90D02*\nX20Y90D01*\nG54D11*\nX20Y90D01*\n", row(10, 10, 20)},
      {"D03 alone flashes nothing, the next coordinate line does",
       "G54D10*\nX10Y90D02*\nD03*\nX30Y90*\n", {{30, 10}}},
      {"selection leaves the previous point",
       "X10Y90D02*\nG54D10*\nX50Y50*\nX60Y60*\nX30Y90D01*\n", row(10, 10, 30)},
      {"draw before any move starts at (0, 0)", "G54D10*\nX3Y97D01*\n",
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a comment with LAYER flashes again at the same point",
       "G54D11*\nX10Y90D03*\nG04 LAYER*\n", square(10, 10)},
      {"modal coordinates", "G54D10*\nX10Y90D02*\nX14D01*\nY86*\n",
       join(row(10, 10, 14), {{14, 11}, {14, 12}, {14, 13}, {14, 14}})},
      {"Y before any X uses X 0", "G54D10*\nY90D03*\n", {{0, 10}}},
      {"X before any Y keeps Y far below the grid", "G54D10*\nX10D03*\n", {}},
      {"D-codes 4 to 9 and 0 draw nothing", "G54D10*\nX10Y90D03*\nX20Y90D07*\nX30Y90D00*\n", {{10, 10}}},
      {"negative D-codes select no aperture", "G54D10*\nD-11*\nX10Y90D03*\n", {{10, 10}}},
      {"dots left of and above the origin are dropped", "G54D11*\nX-20Y90D03*\nX1Y102D03*\n",
       {{0, 0}, {1, 0}, {2, 0}}},
      {"truncation toward zero puts -1 mil on row 0", "G54D10*\nX1Y101D03*\n", {{1, 0}}},
      {"lines after the end code are drawn", "G54D10*\nX10Y90D03*\nM02*\nX20Y90D03*\n", {{10, 10}, {20, 10}}},
  };
  for (const PlotCase& c : cases) {
    // Without a fresh start the dots, the previous point or the selected aperture of one case
    // could show up in the next.
    SetUp();
    EXPECT_EQ(plot(c.gerber), c.dots) << c.what;
  }
}

TEST_F(PlotTest, TurnedDrawingPutsTheBottomEdgeInColumnZeroAndMinXInRowZero) {
  runState.rotateMode = 1;
  runState.extentX = 100;  // maxY - minY of the flipped extents
  // Turned, the column is extentX minus the flipped Y, and the row is X. Y0 flips to 100 and gives
  // column 0; Y100 flips to 0 and gives column 100, with X30 as row 30.
  EXPECT_EQ(plot("G54D10*\nX0Y0D03*\nX30Y100D03*\n"), Dots({{0, 0}, {100, 30}}));
  // SetUp starts the run state afresh, so the rotation and the extent have to be set again after
  // it, not before.
  SetUp();
  runState.rotateMode = 1;
  runState.extentX = 100;
  EXPECT_EQ(plot("G54D10*\nX0Y0D02*\nX0Y5D01*\n"), row(0, 0, 5));
}

TEST_F(PlotTest, SpinnerTurnsOncePerCoordinateLine) {
  // Indexed by the number of coordinate lines modulo 4, so the first line shows '/' and the fourth
  // is back at entry 0.
  const char expected[] = {'\xB3', '/', '\xC4', '\\'};
  // Coordinate lines: 0, 1, 2 (the comment counts), 3, 4, 5.
  const std::string lines[] = {"G54D10*\n", "X10Y90D03*\n", "G04 LAYER*\n", "X1Y1D02*\n", "X2*\n", "Y2*\n"};
  std::string gerber;
  int coordinateLines = 0;
  for (size_t k = 0; k < std::size(lines); ++k) {
    // The file grows by one line per round and is plotted whole from a fresh state, so the spinner
    // is checked after each prefix. The last round has 5 coordinate lines, and 5 % 4 = 1 expects
    // '/' again.
    gerber += lines[k];
    if (k > 0) ++coordinateLines;
    SetUp();
    plot(gerber);
    const ConsoleCell cell = consoleCell(15, 13);
    // The casts to uint8_t matter where char is signed: '\xB3' would otherwise be negative and
    // could not equal the cell's value.
    if (coordinateLines == 0) EXPECT_NE(cell.ch, uint8_t('/')) << k;
    else EXPECT_EQ(cell.ch, uint8_t(expected[coordinateLines % 4])) << k;
    if (coordinateLines > 0) {
      EXPECT_EQ(cell.attr, 12) << k;
    }
    // The cursor has to rest on the spinner's own cell, even after a file without a coordinate
    // line.
    EXPECT_EQ(consoleColumn(), 15);
    EXPECT_EQ(consoleRow(), 13);
    EXPECT_EQ(consoleAttribute(), 12);
  }
}

struct WarningCase {
  int16_t carried;  // currentAperture left by an earlier pass
  std::string gerber;
  const char* text;
  // The aperture current after the pass. In the first two rows it equals carried, since D01 and
  // D02 without G54 select nothing.
  int16_t aperture;
};

TEST_F(PlotTest, ApertureWithoutDotsIsWarnedOnceAndDrawnAsTwoByTwo) {
  const WarningCase cases[] = {
      {5, "D02*\nX10Y90D03*\n", "WARNING: D05 unknown", 5},
      {0, "D01*\nX10Y90D03*\n", "WARNING: D00 unknown", 0},
      {0, "G54D100*\nX10Y90D03*\n", "WARNING: D100 unknown", 100},
      {0, "G54D20*\nX10Y90D03*\n", "WARNING: D20 unknown", 20},
      {0, "G54D300*\nX10Y90D03*\n", "WARNING: D300 unknown", 300},
  };
  for (const WarningCase& c : cases) {
    SetUp();
    runState.currentAperture = c.carried;
    EXPECT_EQ(plot(c.gerber), Dots({{9, 9}, {10, 9}, {9, 10}, {10, 10}})) << c.text;
    // The string index counts from 0 and console columns from 1, so index 5 is the column 6
    // checked next.
    EXPECT_EQ(consoleRowText(18).substr(5, std::strlen(c.text)), c.text);
    EXPECT_EQ(consoleCell(6, 18).attr, 140) << c.text;
    EXPECT_EQ(consoleAttribute(), 12);
    EXPECT_EQ(consoleColumn(), 15);
    EXPECT_EQ(consoleRow(), 13);
    EXPECT_EQ(runState.currentAperture, c.aperture);
    // The size written here is also the mark: with maskDots no longer 0, the aperture does not
    // count as unknown the next time.
    EXPECT_EQ(apertureEntry(c.aperture).maskDots, 2);
    // The next pass over the file finds the aperture marked.
    consoleClear();
    // No SetUp comes before this pass, as it would wipe the mark under test. The screen is cleared
    // instead, so a blank cell proves that no second warning was written.
    plot(c.gerber);
    EXPECT_EQ(consoleCell(6, 18).ch, ' ') << c.text;
  }
}

TEST_F(PlotTest, DotConversionRoundsInSinglePrecision) {
  runState.scale = defaultScale;
  struct Conversion {
    int16_t mils, dots;
  };
  // The addend goes in before a truncation toward zero, so the results are not symmetric around 0:
  // -5 still gives 0, while -6 gives -1.
  const Conversion conversions[] = {
      {10, 3},    {1000, 300}, {1, 0},       {0, 0},           {-5, 0},
      {-6, -1},   {32767, 9816}, {-32768, -9816}, {-32427, -9714},  // double would give -9713
  };
  for (const Conversion& c : conversions) EXPECT_EQ(plotDots(c.mils), c.dots) << c.mils;
  runState.scale = 0.001f;
  // 32767 / 0.001 is about 32.8 million dots, far outside int16_t, and has to stop at the limit
  // instead of wrapping.
  EXPECT_EQ(plotDots(32767), 32767);
  EXPECT_EQ(plotDots(-32768), -32768);
}

// The conversion as first written: each step in double, rounded to single precision,
// the truncation clamped to whole bounds.
int16_t dotsInDoubleSteps(int16_t mils, float scale) {
  const float quotient = float(double(mils) / double(scale));
  const float sum = float(double(quotient) + double(roundingAddend));
  // 0 mils at scale 0 is 0 / 0, a NaN, which has no defined conversion to an integer.
  if (std::isnan(sum)) return 0;
  // Converting an infinite or huge value to int64_t is undefined, so it is clamped first. The
  // bound 40000 lies beyond int16_t, so saturate16 still gives 32767 or -32768 for such values.
  return saturate16(int64_t(std::clamp(double(sum), -40000.0, 40000.0)));
}

TEST_F(PlotTest, DotConversionIsTheDoubleStepsForEveryDifference) {
  // Zooms 1, 3.3 and 0.7, fit-to-page scales, scales that saturate, and the edges: a
  // zero scale (infinite quotients, NaN for 0), a negative one, subnormal quotients.
  const float scales[] = {defaultScale,  defaultScale / 3.3f, defaultScale / 0.7f, 1.0f, 0.37913f, 7.77777f,
                          0.001f,        0.25f,               1e-30f,              0.0f, -2.5f,    3e37f};
  for (float scale : scales) {
    runState.scale = scale;
    int wrong = 0;
    // The counter is wider than int16_t because an int16_t could not pass 32767 and the loop would
    // not end. At most three mismatches per scale are listed, but all are counted.
    for (int32_t mils = -32768; mils <= 32767; ++mils)
      if (plotDots(int16_t(mils)) != dotsInDoubleSteps(int16_t(mils), scale) && ++wrong <= 3)
        ADD_FAILURE() << "scale " << scale << ", " << mils << " mils";
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
}

TEST_F(PlotTest, UnopenableFileEndsTheRun) {
  testing::internal::CaptureStderr();
  bool ended = false;
  try {
    plotGerber(dir.file("missing.gbr").c_str(), 0, 0);
  } catch (const ProgramExit& exit) {
    // The end of the run arrives as an exception, which lets the test check the exit code and go
    // on.
    ended = exit.code == 1;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended);
  // Searched for, not compared whole, so text in front of the file name does not matter.
  EXPECT_NE(err.find(dir.file("missing.gbr") + ": No such file or directory\n"), std::string::npos) << err;
}

}  // namespace
