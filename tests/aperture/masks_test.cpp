// Tests of the aperture masks: pictures of discs, edge bars, rings, boxes and
// oblongs, the kinds' shapes, turned drawings and apertures too small or too large.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "aperture/aperture_masks.h"
#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

using Picture = std::vector<std::string>;

Picture picture(int d) {
  const ApertureEntry& entry = apertureTable[d];
  Picture rows;
  if (!entry.mask) return rows;
  for (int r = 0; r < entry.maskDots; ++r)
    rows.emplace_back(reinterpret_cast<const char*>(entry.mask) + r * entry.maskDots, size_t(entry.maskDots));
  return rows;
}

Picture blank(int side) { return Picture(size_t(side), std::string(size_t(side), ' ')); }

Picture transposed(const Picture& p) {
  Picture t(p.size(), std::string(p.size(), ' '));
  for (size_t r = 0; r < p.size(); ++r)
    for (size_t c = 0; c < p.size(); ++c) t[c][r] = p[r][c];
  return t;
}

void setEntry(int d, char kind, int16_t sizeX, int16_t sizeY) {
  apertureTable[d].kind = kind;
  apertureTable[d].sizeX = sizeX;
  apertureTable[d].sizeY = sizeY;
  apertureTable[d].shape = 'S';
  apertureTable[d].maskDots = 0;
}

class MaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    runState.scale = 1.0f;  // a mil is a dot
  }
  void TearDown() override {
    for (int d = 0; d < apertureCount; ++d) freeMask(d);
  }
};

struct PictureCase {
  char kind;
  int16_t sizeX, sizeY;
  Picture expected;
};

TEST_F(MaskTest, Pictures) {
  const std::vector<PictureCase> cases = {
      {'R', 1, 1, {"*"}},
      {'R', 2, 2, {"**", "**"}},
      {'R', 3, 3, {"** ", "** ", "   "}},
      {'R', 4, 4, {" ** ", "****", "****", " ** "}},
      {'R', 7, 7, {"  **   ", " ****  ", "****** ", "****** ", " ****  ", "  **   ", "       "}},
      {'R', 8, 8,
       {"   **   ", " ****** ", " ****** ", "********", "********", " ****** ", " ****** ", "   **   "}},
      {'F', 8, 8,
       {"  ****  ", "        ", "*      *", "*      *", "*      *", "*      *", "        ", "  ****  "}},
      {'F', 7, 7, blank(7)},
      {'P', 7, 7, {"  **   ", " ****  ", "****** ", "****** ", " ****  ", "  **   ", "       "}},
      {'P', 8, 8,
       {"  ****  ", " ****** ", "********", "********", "********", "********", " ****** ", "  ****  "}},
      {'H', 10, 10, blank(10)},
      {'H', 10, 14, blank(10)},
      {'H', 6, 1, {"  **  ", " **** ", "**  **", "**  **", " **** ", "  **  "}},
      {'O', 9, 4,
       {"         ", "         ", "*********", "*********", "*********", "*********", "         ",
        "         ", "         "}},
      {'V', 4, 9,
       {"   **    ", "  ****   ", "  ****   ", "  ****   ", "  ****   ", "  ****   ", "  ****   ",
        "  ****   ", "   **    "}},
      {'V', 9, 4,
       transposed({"   **    ", "  ****   ", "  ****   ", "  ****   ", "  ****   ", "  ****   ",
                   "  ****   ", "  ****   ", "   **    "})},
      // An odd short side: the template disc leaves its last row and column clear.
      {'V', 7, 3, {"       ", "       ", "****** ", "****** ", "       ", "       ", "       "}},
      {'V', 3, 7, {"  **   ", "  **   ", "  **   ", "  **   ", "  **   ", "  **   ", "       "}},
      {'O', 3, 3, {"***", "***", "***"}},
      {'V', 4, 4, {" ** ", "****", "****", " ** "}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.sizeX) + " x " + std::to_string(c.sizeY));
    resetRunForTest();
    runState.scale = 1.0f;
    setEntry(40, c.kind, c.sizeX, c.sizeY);
    buildApertureMasks();
    EXPECT_EQ(picture(40), c.expected);
  }
}

TEST_F(MaskTest, ShapeOfEachKind) {
  const char kinds[] = {'R', 'P', 'H', 'F', 'O', 'V', 'S', 0, 'X'};
  const char shapes[] = {'R', 'R', 'H', 'F', 'O', 'O', 'S', 'S', 'S'};
  for (int i = 0; i < 9; ++i) setEntry(10 + i, kinds[i], 12, 6);
  buildApertureMasks();
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(10 + i);
    const ApertureEntry& entry = apertureTable[10 + i];
    EXPECT_EQ(entry.shape, shapes[i]);
    EXPECT_EQ(entry.maskDots, 12);
    EXPECT_EQ(entry.mask != nullptr, i < 6);
  }
  // The template slot is left without a mask, sized by the last template.
  EXPECT_EQ(apertureTable[0].mask, nullptr);
  EXPECT_EQ(apertureTable[0].maskDots, 6);
}

// Between the two circles of a thin ring every row and every column crosses set dots
// on both sides of the hole, so the ring is closed all the way round.
TEST_F(MaskTest, ThinRingStaysClosed) {
  setEntry(50, 'H', 40, 32);
  buildApertureMasks();
  Picture ring = picture(50);
  ASSERT_EQ(ring.size(), 40u);
  const std::regex solid("^ *\\*+ *$"), around("^ *\\*+ +\\*+ *$");
  for (const Picture& lines : {ring, transposed(ring)}) {
    for (int i = 0; i < 40; ++i) {
      bool throughHole = i >= 4 && i <= 35;  // rows c - 16 .. c + 15 of the inner disc
      EXPECT_TRUE(std::regex_match(lines[size_t(i)], throughHole ? around : solid))
          << i << ": [" << lines[size_t(i)] << "]";
    }
  }
}

// A turned drawing exchanges the sides of a box; the entry keeps its mils, so a later
// file whose report omits the entry builds the same mask again.
TEST_F(MaskTest, TurnedBoxAndRebuildFromMils) {
  runState.scale = defaultScale;
  runState.rotateMode = 1;
  TempDir dir;
  std::string first = dir.file("FIRST"), second = dir.file("SECOND");
  writeFile(first + ".REP", "20 60 20 RECT\n");
  writeFile(second + ".REP", "21 30 0 RN\n");
  Picture expected(18, std::string(6, ' ') + std::string(6, '*') + std::string(6, ' '));
  for (const std::string& name : {first, second}) {
    SCOPED_TRACE(name);
    readApertureReport(name.c_str());
    buildApertureMasks();
    EXPECT_EQ(apertureTable[20].sizeX, 60);
    EXPECT_EQ(apertureTable[20].sizeY, 20);
    EXPECT_EQ(apertureTable[20].maskDots, 18);
    EXPECT_EQ(picture(20), expected);
  }
  runState.rotateMode = 0;
  readApertureReport(first.c_str());
  buildApertureMasks();
  EXPECT_EQ(picture(20), transposed(expected));
}

struct NoDotsCase {
  const char* name;
  char kind;
  int16_t sizeX, sizeY;
};

// Sides of no dot: no mask and no allocation message, but an entry to be warned of.
TEST_F(MaskTest, AperturesWithoutDots) {
  runState.scale = defaultScale;
  const NoDotsCase cases[] = {
      {"1 mil round", 'R', 1, 1},       {"negative round", 'R', -30, -30},
      {"1 mil target", 'F', 1, 1},      {"octagon of no dots", 'P', 1, 1},
      {"ring of no dots", 'H', 1, 1},   {"box of a thin side", 'O', 60, 1},
      {"oblong of a thin side", 'V', 1, 60}, {"negative box", 'O', -60, 30},
      {"negative square", 'S', -30, -30},    {"no kind, negative", 0, -30, -30},
  };
  for (int i = 0; i < int(std::size(cases)); ++i) setEntry(60 + i, cases[i].kind, cases[i].sizeX, cases[i].sizeY);
  testing::internal::CaptureStdout();
  buildApertureMasks();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(apertureTable[60 + i].shape, 'S');
    EXPECT_EQ(apertureTable[60 + i].maskDots, 0);
    EXPECT_EQ(apertureTable[60 + i].mask, nullptr);
  }
  EXPECT_EQ(platformFarHeapInUse(), 0);
}

TEST_F(MaskTest, NegativeInnerSizeLeavesTheDisc) {
  setEntry(41, 'H', 8, -4);
  setEntry(42, 'R', 8, 8);
  buildApertureMasks();
  EXPECT_EQ(picture(41), picture(42));
}

struct RefusalCase {
  const char* name;
  float scale;
  long heapLimit;
};

// A real refusal, by the heap's limit or by a mask beyond any heap, ends the run.
TEST_F(MaskTest, RefusedMaskTerminates) {
  for (const RefusalCase& c : {RefusalCase{"exhausted heap", 1.0f, 0}, RefusalCase{"huge mask", 0.01f, -1}}) {
    SCOPED_TRACE(c.name);
    resetRunForTest();
    runState.scale = c.scale;
    setEntry(30, 'R', 300, 300);
    platformSetFarHeapLimit(c.heapLimit);
    testing::internal::CaptureStdout();
    int code = -1;
    try {
      buildApertureMasks();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("ERROR: FARMALLOC for Aperture Shape failed\n"), std::string::npos);
    EXPECT_EQ(apertureTable[30].mask, nullptr);
  }
}

}  // namespace
