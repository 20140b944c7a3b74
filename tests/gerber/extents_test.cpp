// Tests of the extents pass: small Gerber files against the bounding box they leave,
// accumulation over two files, and a file that cannot be opened.
#include "gerber/extents.h"

#include <gtest/gtest.h>

#include <string>

#include "aperture/aperture_table.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

// The text must not be longer than width: the subtraction is unsigned, so a longer text would ask
// for a huge string and throw. For "D10*" and 77 it adds 73 blanks.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

struct Extents {
  int16_t minX, maxX, minY, maxY;
};

// EXPECT_EQ needs this operator, and the one below to print a mismatch; both stand in the struct's
// own namespace so that lookup from inside GoogleTest finds them.
bool operator==(const Extents& a, const Extents& b) {
  return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
}

std::ostream& operator<<(std::ostream& out, const Extents& e) {
  return out << "X " << e.minX << ".." << e.maxX << ", Y " << e.minY << ".." << e.maxY;
}

Extents current() { return {runState.minX, runState.maxX, runState.minY, runState.maxY}; }

// The limits start the wrong way round, so a first value below 32767 lowers the minimum, while a
// maximum rises only above 0. An axis still at 32767..0 received nothing.
constexpr Extents untouched{32767, 0, 32767, 0};

struct ExtentsCase {
  const char* name;
  std::string gerber;
  Extents expected;
};

class ExtentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    apertureTable[10].sizeX = 25;  // half sizes 12 and 12
    apertureTable[10].sizeY = 25;
    apertureTable[11].sizeX = 40;  // half sizes 20 and 5
    apertureTable[11].sizeY = 10;
  }
  TempDir dir;
  void analyse(const std::string& name, const std::string& gerber) {
    writeFile(dir.file(name), gerber);
    analyseGerber(dir.file(name).c_str());
  }
};

// Y values are flipped: Y 1000 is 31767, Y 100 is 32667.
TEST_F(ExtentsTest, Files) {
  const ExtentsCase cases[] = {
      {"only moves", "D10*\nX100Y100D02*\nX200Y200D02*\n", untouched},
      {"no coordinates", "G04 board*\nD10*\nM02*\n", untouched},
      {"flash with half sizes", "D10*\nX500Y1000D03*\n", {488, 512, 31755, 31779}},
      {"the move to a stroke's start does not count",
       "D10*\nX9000Y9000D02*\nX100Y100D01*\nX200Y300D01*\n", {88, 212, 32455, 32679}},
      {"selected on the line it applies to", "X100Y100D11*\n", {80, 120, 32662, 32672}},
      {"after a selection coordinates count", "D11*\nX100Y100*\n", {80, 120, 32662, 32672}},
      {"X alone widens only X", "D10*\nX100*\n", {88, 112, 32767, 0}},
      {"CR LF line ends", "D10*\r\nX500Y1000D03*\r\n", {488, 512, 31755, 31779}},
      {"a comment's X counts with the kept value", "D10*\nX500Y1000D03*\nD11*\nG04 EXAMPLE*\n",
       {480, 520, 31755, 31779}},
      {"an X letter before any number is X 0", "D10*\nG04 EXAMPLE*\n", {-12, 12, 32767, 0}},
      {"a Y letter before any number is the flipped 0", "D10*\nG04 Y*\n", {32767, 0, 32755, 32767}},
      {"a Y letter without number is not flipped again", "D10*\nX0Y1000D03*\nG04 Y*\n",
       {-12, 12, 31755, 31779}},
      {"lower-case letters are no words", "D10*\nx500y500D03*\n", untouched},
      {"pads on X 0 and Y 0 saturate", "D10*\nX0Y0D03*\n", {-12, 12, 32755, 32767}},
      {"Y 32767 and Y -1", "D10*\nX0Y32767D03*\nX0Y-1D03*\n", {-12, 12, -32768, 12}},
      {"numbers beyond 16 bits saturate", "D10*\nX99999Y-99999D03*\n", {32755, 32767, -13, 11}},
      {"D-codes from 256 have no size", "D300*\nX100Y100D03*\n", {100, 100, 32667, 32667}},
      {"a saturated D-code does not wrap to D10", "D65546*\nX100Y100*\n", {100, 100, 32667, 32667}},
      {"a negative D-code selects nothing but counts", "D10*\nD-3*\nX100Y100*\n",
       {88, 112, 32655, 32679}},
      {"a number cut at the 79th character",
       padded("D10*", 77) + "X1" + padded("50Y400*", 21) + "\n", {-11, 13, 32355, 32379}},
  };
  for (const ExtentsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so without this each case would only widen the box of
    // the one before.
    runState.minX = runState.minY = 32767;
    runState.maxX = runState.maxY = 0;
    analyse("BOARD.GBR", c.gerber);
    EXPECT_EQ(current(), c.expected);
  }
}

// The second file's pass starts again with a move and without an aperture, and its
// extents take in the first file's.
TEST_F(ExtentsTest, TwoFilesInOneRun) {
  analyse("A.GBR", "D10*\nX0Y1000D03*\nX5000Y1000D03*\n");
  EXPECT_EQ(current(), (Extents{-12, 5012, 31755, 31779}));
  // X8000Y100 counts as a move; otherwise its flipped Y 32667 would raise maxY. The other two
  // points count without a half size: a kept aperture 10 would give maxX 9112 and minY 30755.
  analyse("B.GBR", "X8000Y100*\nX9000Y2000D03*\nX9100Y2000*\n");
  EXPECT_EQ(current(), (Extents{-12, 9100, 30767, 31779}));
}

TEST_F(ExtentsTest, UnopenableFileTerminates) {
  std::string path = dir.file("MISSING.GBR");
  testing::internal::CaptureStderr();
  // Stays -1 if analyseGerber returns without leaving the program, so the check for 1 fails then
  // too.
  int code = -1;
  try {
    analyseGerber(path.c_str());
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, path + ": No such file or directory\n");
  EXPECT_EQ(current(), untouched);
}

}  // namespace
