// Tests of the aperture report reader: report lines against the entries they leave,
// the reset per report, the missing report and the mask allocation's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Writes small aperture reports to disk, reads them with readApertureReport and compares the
// global apertureTable with what the lines should leave there. The table outlives a single read,
// so the fixture resets the run before each test, and loops over several cases reset it again
// themselves. Program ends arrive as ProgramExit exceptions, which lets the tests check exit code,
// captured output and heap use afterwards.
struct Expected {
  int code;
  int16_t sizeX;
  int16_t sizeY;
  char kind;
};

struct ReportCase {
  const char* name;
  std::string report;
  std::vector<Expected> entries;  // every other entry must stay untouched
};

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

const std::vector<ReportCase>& reportCases() {
  // Some inputs are built to the character. The long line is 79 + 21 characters, so its second
  // part starts exactly with "51". In the cut number, 78 blanks and "5" fill the first 79
  // characters, leaving "3 44 0 RN" to set D3 and not D53. 65546 is 65536 + 10, so a code that
  // wrapped instead of saturating would show up as a change to D10. "\x01" is a separate literal
  // because the hex escape would otherwise swallow the digits 42.
  static const std::vector<ReportCase> cases = {
      {"kind table",
       "11 30 0 ANNULUS\n12 30 20 OVAL\n13 30 0 OCTAGON\n14 30 0 RND\n15 60 20 RECT\n"
       "16 30 0 LINE\n17 30 0 SQUARE\n18 30 0 TARGET\n19 30 0 R\n20 30 0 O\n"
       "21 30 0 Oval\n22 30 0 round\n23 30 0 XYZ\n24 30 0 rN\n",
       {{11, 30, 30, 'H'}, {12, 30, 20, 'V'}, {13, 30, 30, 'P'}, {14, 30, 30, 'R'},
        {15, 60, 20, 'O'}, {16, 30, 30, 'R'}, {17, 30, 30, 'S'}, {18, 30, 30, 'F'},
        {19, 30, 30, 'O'}, {20, 30, 30, 'P'}, {21, 30, 30, 'P'}, {22, 30, 30, 0},
        {23, 30, 30, 0}, {24, 30, 30, 0}}},
      {"a later word outside the table keeps the kind", "25 30 0 RN\n25 40 45 xyz\n",
       {{25, 40, 45, 'R'}}},
      {"two fields take size 2 and word of the line before", "30 50 40 OV\n31 60\n",
       {{30, 50, 40, 'V'}, {31, 60, 40, 'V'}}},
      {"a carried size 2 of 0 still follows size 1", "30 50 0 OV\n31 60\n",
       {{30, 50, 50, 'V'}, {31, 60, 60, 'V'}}},
      {"three fields take the word of the line before", "30 50 40 TH\n32 70 80\n",
       {{30, 50, 40, 'F'}, {32, 70, 80, 'F'}}},
      {"two fields before any full line", "40 70\n", {{40, 70, 70, 0}}},
      {"one field, text and blank lines are skipped",
       "Aperture report\n\n5 apertures\n41 20abc\n", {{41, 20, 20, 0}}},
      {"a leading 0x01 reads as a blank", "\x01" "42 30 0 RN\n", {{42, 30, 30, 'R'}}},
      {"CR LF line ends", "43 25 0 RN\r\n44 26 0 OV\r\n", {{43, 25, 25, 'R'}, {44, 26, 26, 'V'}}},
      {"a 100-character line is two lines",
       padded("50 10 0 RN", 79) + padded("51 20 0 OV", 21) + "\n",
       {{50, 10, 10, 'R'}, {51, 20, 20, 'V'}}},
      {"a number cut at the 79th character is two numbers",
       std::string(78, ' ') + "5" + "3 44 0 RN\n", {{3, 44, 44, 'R'}}},
      {"a last line without line end", "60 15 0 TH", {{60, 15, 15, 'F'}}},
      {"D-codes 0, 256 and -3 are ignored", "0 30 0 RN\n256 30 0 RN\n-3 30 0 RN\n", {}},
      {"huge fields saturate", "70 99999 -99999 RN\n65546 10 0 RN\n",
       {{70, 32767, -32768, 'R'}}},
      {"the last line for a D-code wins", "80 10 0 RN\n80 20 30 OV\n", {{80, 20, 30, 'V'}}},
  };
  return cases;
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRunForTest(); }
  TempDir dir;
  // Initialised from dir, so it must stay declared after it. The name carries no extension, as
  // readApertureReport expects.
  std::string base = dir.file("BOARD");
  void read(const std::string& report) {
    writeFile(base + ".REP", report);
    readApertureReport(base.c_str());
  }
};

TEST_F(ReportTest, LinesGiveEntries) {
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole loop; without this reset, entries of an earlier case would
    // count as changes in the next.
    resetRunForTest();
    read(c.report);
    std::vector<bool> named(apertureCount, false);
    for (const Expected& e : c.entries) {
      named[size_t(e.code)] = true;
      const ApertureEntry& entry = apertureTable[e.code];
      EXPECT_EQ(entry.sizeX, e.sizeX) << "D" << e.code;
      EXPECT_EQ(entry.sizeY, e.sizeY) << "D" << e.code;
      EXPECT_EQ(entry.kind, e.kind) << "D" << e.code;
    }
    // Starts at 0, so a line for D-code 0 that got through would be noticed here as well.
    for (int d = 0; d < apertureCount; ++d) {
      if (named[size_t(d)]) continue;
      const ApertureEntry& entry = apertureTable[d];
      EXPECT_TRUE(entry.sizeX == 0 && entry.sizeY == 0 && entry.kind == 0) << "D" << d << " changed";
    }
    // Codes outside the table have no slot the loop could check. Had the lines for 256 or -3 been
    // stored through apertureEntry, their size 30 would appear here.
    EXPECT_EQ(apertureEntry(256).sizeX, 0);
    EXPECT_EQ(apertureEntry(-3).sizeY, 0);
  }
}

// The first report fills D10 and D11, then mask state is planted in three ways: a real mask, a
// shape and size without mask, and a size on the entry for unknown codes. The second report names
// D11 alone, so D10 shows that sizes and kind survive while mask state does not.
TEST_F(ReportTest, ReportResetsMasksButKeepsUnnamedEntries) {
  read("10 30 0 RN\n11 40 0 OV\n");
  apertureTable[10].maskDots = 5;
  allocateMask(10);
  apertureTable[11].shape = 'O';
  apertureTable[11].maskDots = 9;
  apertureEntry(300).maskDots = 2;  // as the plot pass leaves an unknown code
  read("11 50 0 TH\n");
  // Null pointers alone would not prove a release; the heap count shows that the 5 x 5 mask was
  // really given back.
  EXPECT_EQ(platformFarHeapInUse(), 0);
  for (int d = 0; d < apertureCount; ++d) {
    EXPECT_EQ(apertureTable[d].mask, nullptr);
    EXPECT_EQ(apertureTable[d].shape, 'S');
    EXPECT_EQ(apertureTable[d].maskDots, 0);
  }
  EXPECT_EQ(apertureTable[10].sizeX, 30);
  EXPECT_EQ(apertureTable[10].kind, 'R');
  EXPECT_EQ(apertureTable[11].sizeX, 50);
  EXPECT_EQ(apertureTable[11].kind, 'F');
  const ApertureEntry& spare = apertureEntry(300);
  // Codes beyond either end share one spare entry, so the size planted through 300 is the one
  // checked below.
  EXPECT_EQ(&spare, &apertureEntry(-1));
  EXPECT_EQ(spare.maskDots, 0);
  EXPECT_EQ(spare.shape, 'S');
  EXPECT_EQ(spare.mask, nullptr);
}

TEST_F(ReportTest, EmptyReportChangesNoEntry) {
  read("");
  for (int d = 0; d < apertureCount; ++d) {
    EXPECT_EQ(apertureTable[d].kind, 0);
    EXPECT_EQ(apertureTable[d].shape, 'S');
  }
  // An empty file still counts as read; a file that does not exist gives false.
  EXPECT_TRUE(readReportFile((base + ".REP").c_str()));
  EXPECT_FALSE(readReportFile(dir.file("NONE.REP").c_str()));
}

TEST_F(ReportTest, MissingReportEndsTheProgramWithoutTermination) {
  std::string name = dir.file("NONE");
  testing::internal::CaptureStdout();
  // No exit leaves -1, which differs from both success and failure codes.
  int code = -1;
  try {
    readApertureReport(name.c_str());
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  // Compares the whole output, so any further message would fail the test. The name appears
  // without ".REP".
  EXPECT_EQ(out, "\aNo REPort File found for " + name + "!\a");
  // The screen is searched too, since the termination notice could be there rather than in the
  // captured output.
  for (int row = 1; row <= consoleRows; ++row)
    EXPECT_EQ(consoleRowText(row).find("Terminated"), std::string::npos);
}

// The allocation message and the orderly termination, for a request of no bytes and
// for a refusal by the heap.
TEST_F(ReportTest, FailedAllocationTerminates) {
  struct Case {
    const char* name;
    int16_t maskDots;
    long heapLimit;
  };
  // With 0 dots the request itself is for no bytes and must fail without help from the heap limit.
  // With 4 dots it is for 16 bytes and the limit of 0 refuses it.
  for (const Case& c : {Case{"zero bytes", 0, -1}, Case{"refused", 4, 0}}) {
    SCOPED_TRACE(c.name);
    resetRunForTest();
    apertureTable[12].maskDots = 3;
    // This mask must be allocated before the limit is set, which would refuse it too. It gives the
    // termination something to release.
    allocateMask(12);
    platformSetFarHeapLimit(c.heapLimit);
    apertureTable[20].maskDots = c.maskDots;
    testing::internal::CaptureStdout();
    int code = -1;
    try {
      allocateMask(20);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    // Searches instead of comparing, as the termination may print more around the message.
    EXPECT_NE(out.find("ERROR: FARMALLOC for Aperture Shape failed\n"), std::string::npos);
    EXPECT_EQ(apertureTable[20].mask, nullptr);
    EXPECT_EQ(apertureTable[12].mask, nullptr);  // released by the termination
    EXPECT_EQ(platformFarHeapInUse(), 0);
  }
}

TEST_F(ReportTest, AllocateGivesClearMaskAndFreeKeepsShape) {
  // 300 x 300 = 90000 bytes; a 16-bit product would wrap to 24464.
  apertureTable[30].maskDots = 300;  // beyond 16 bits of bytes
  apertureTable[30].shape = 'R';
  allocateMask(30);
  ASSERT_NE(apertureTable[30].mask, nullptr);
  EXPECT_EQ(platformFarHeapInUse(), 90000);
  // A clear mask consists of blanks, not zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(apertureTable[30].mask), 90000), std::string(90000, ' '));
  freeMask(30);
  EXPECT_EQ(apertureTable[30].mask, nullptr);
  // Size and shape outlive the mask here; it is reading a report that resets them.
  EXPECT_EQ(apertureTable[30].maskDots, 300);
  EXPECT_EQ(apertureTable[30].shape, 'R');
  EXPECT_EQ(platformFarHeapInUse(), 0);
}

}  // namespace
