// Whole runs on bad input: empty, binary and NUL-laden files, long lines, numbers and
// D-codes out of range, absurd aperture sizes and zooms, drawings beyond the page grid,
// odd things matching a pattern, output files that cannot be made, failing printers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "preview/pcl_reader.h"
#include "run/run_state.h"
#include "screen/status_screen.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// End of raster graphics and a form feed, the last bytes that a printed file leaves in the stream.
const std::string pageEnd = "\x1b*rB\f";
const std::string farmallocMessage = "ERROR: FARMALLOC for Aperture Shape failed\n";

// The characters of count screen cells from (column, row) on.
std::string cells(int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) text += char(consoleCell(c, row).ch);
  return text;
}

// Bytes of every value, in a fixed pseudo-random order.
std::string binaryBytes(size_t count, uint32_t seed) {
  // The unsigned multiplication wraps at 32 bits, and each byte is taken from the high bits of the
  // seed. The same seed gives the same bytes on every run, so a failing input can be repeated.
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += char(seed >> 23);
  }
  return bytes;
}

// The tests run the whole program inside the test process, in the temporary directory, so plain
// names such as BOARD.GBR are found there. Since the run's state is global, it can be inspected
// afterwards, and it has to be reset before a further run.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    dir.enter();
    platformSetPrinterDevice(0, dir.file("lpt1").c_str());
  }
  void TearDown() override { resetRunForTest(); }

  struct Result {
    int code;
    std::string out, err, stream;
  };
  // BOARD.REP and BOARD.GBR as given, then the arguments, "-fOUT.PRN" and the file.
  Result run(const std::string& report, const std::string& gerber,
             std::vector<std::string> args = {}) {
    writeFile(dir.file("BOARD.REP"), report);
    writeFile(dir.file("BOARD.GBR"), gerber);
    // The arguments given by the caller come before the output option and the file name, so that
    // they are in force when the file is printed.
    args.push_back("-fOUT.PRN");
    args.push_back("BOARD.GBR");
    platformSetClock(700000000);  // one banner time for every run
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = runInProcess(args);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    // The stream is read after the run has ended.
    return {code, out, err, readFile(dir.file("OUT.PRN"))};
  }
  std::string statusField() { return cells(statusColumn, statusRow, 10); }
  std::string warningLine() { return cells(6, 18, 24); }
  TempDir dir;
};

// Inputs whose result is an ordinary end of the run; what each leaves is checked below.
struct EndsReady {
  const char* name;
  std::string report, gerber;
  std::vector<std::string> args;
};

TEST_F(BadInputTest, DamagedFilesEndTheRunNormally) {
  const std::string longLine(100000, 'G');
  // The strings with NUL bytes carry the s suffix, which keeps their full length. As plain
  // literals they would be cut at the first NUL and the case would test nothing.
  const EndsReady cases[] = {
      {"empty files", "", "", {}},
      {"binary report", binaryBytes(20000, 7), "D10*\nX100Y100D03*\n", {}},
      {"binary Gerber", "10 10 0 RN\n", binaryBytes(20000, 11), {}},
      {"binary both, turned", binaryBytes(5000, 3), binaryBytes(5000, 5), {"+r"}},
      {"NUL bytes", "10 10 0 RN\n11 20\0 0 RN\n"s, "D10*\nX100Y100D03*\n\0\0\0\nX500\0Y900D03*\n"s, {}},
      {"very long lines", std::string(5000, ' ') + "10 10 0 RN\n" + std::string(3000, '7') + "\n",
       longLine + "\nD10*\n" + longLine + "X\n" + "X100Y100D03*\n", {}},
      {"CR only and Ctrl-Z", "10 10 0 RN\r11 20 0 RN\r", "D10*\rX100Y100D03*\r\x1aX9999Y9999D03*\n", {}},
  };
  for (const EndsReady& c : cases) {
    SCOPED_TRACE(c.name);
    // State from the case before, such as its apertures and extents, must not help or spoil the
    // next one.
    resetRunForTest();
    platformSetPrinterDevice(0, dir.file("lpt1").c_str());
    Result r = run(c.report, c.gerber, c.args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(statusField(), "READY     ");
    // The size is checked first because the subtraction below is unsigned and would wrap for a
    // stream shorter than the end sequence.
    ASSERT_GE(r.stream.size(), pageEnd.size());
    EXPECT_EQ(r.stream.substr(r.stream.size() - pageEnd.size()), pageEnd);
    PclStream pcl;
    std::string error;
    // Whatever the damaged input drew, the stream as a whole must still decode as PCL.
    EXPECT_TRUE(readPcl(r.stream, pcl, error)) << error;
    EXPECT_EQ(runState.outputFile, nullptr);
  }
}

TEST_F(BadInputTest, EmptyFilesPrintOnlyTheBannerAndShowTheStartExtents) {
  Result r = run("", "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // With nothing drawn the maxima keep their start value, which is what the screen shows.
  EXPECT_EQ(cells(15, 8, 12), "X=-32767 mil");
  EXPECT_EQ(cells(15, 9, 12), "Y=-32767 mil");
  PclStream pcl;
  std::string error;
  ASSERT_TRUE(readPcl(r.stream, pcl, error)) << error;
  ASSERT_EQ(pcl.pages.size(), 1u);
  EXPECT_EQ(pcl.pages[0].height, 4 * 14);  // the banner's four lines, nothing below
}

TEST_F(BadInputTest, ANulByteEndsWhatIsParsedOfItsLine) {
  Result r = run("10 10 0 RN\n11 20\0 0 RN\n"s, "D10*\nX100Y100D03*\nX500\0Y900D03*\n"s);
  // The NUL hides the rest of a line but not the lines after it, so the run itself ends normally.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(apertureTable[11].sizeX, 20);
  EXPECT_EQ(apertureTable[11].sizeY, 20);  // the Y size after the NUL is not read
  // The flash at X500 has half the aperture size of 10 added: 500 + 5. Y is stored flipped, as
  // 32767 - Y, so Y100 gives 32667 and the limits 32662 and 32672. Had Y900 been read, minY would
  // be lower.
  EXPECT_EQ(runState.maxX, 505);           // X500 counts, with the old Y
  EXPECT_EQ(runState.minY, 32767 - 100 - 5);
  EXPECT_EQ(runState.maxY, 32767 - 100 + 5);
}

// Coordinates are limited to 16 bits when read and again when half the aperture is added: X99999
// becomes 32767, and the 5 added to it must not wrap to a negative number. The flip of Y does
// wrap: 32767 - (-32768) is 65535, which is -1 in 16 bits.
TEST_F(BadInputTest, NumbersBeyondSixteenBitsSaturate) {
  Result r = run("10 99999 -99999 S\n11 10 0 RN\n",
                 "D11*\nX99999Y-99999D03*\nX-99999Y99999D03*\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  EXPECT_EQ(apertureTable[10].sizeX, 32767);
  EXPECT_EQ(apertureTable[10].sizeY, -32768);
  EXPECT_EQ(runState.maxX, 32767);
  EXPECT_EQ(runState.minX, -32768);
  EXPECT_EQ(runState.maxY, 5);   // flipped 0 and -1, half size 5
  EXPECT_EQ(runState.minY, -6);
}

// The codes are chosen so that a cut to fewer bits would hit a real entry: in eight bits 256 falls
// on 0, 300 on 44 and -1 on 255, and in sixteen bits 65546 and -65526 both fall on 10. Code 0 is
// ignored as well.
TEST_F(BadInputTest, ReportLinesWithDCodesOutsideTheTableAreIgnored) {
  Result r = run("256 10 0 RN\n300 20 0 RN\n-1 30 0 RN\n0 40 0 RN\n65546 50 0 RN\n"
                 "-65526 60 0 RN\n10 15 0 RN\n",
                 "D10*\nX100Y100D03*\n");
  EXPECT_EQ(r.code, 0);
  for (int d : {0, 44, 255}) {
    EXPECT_EQ(apertureTable[d].sizeX, 0) << d;
    EXPECT_EQ(apertureTable[d].kind, 0) << d;
  }
  EXPECT_EQ(apertureTable[10].sizeX, 15);
}

TEST_F(BadInputTest, GerberDCodesOutsideTheTableAreWarnedOnceAndDrawnAsSmallSquares) {
  Result r = run("10 10 0 RN\n",
                 "D300*\nX100Y100D03*\nD-5*\nX200Y200D03*\nD99999*\nX300Y300D03*\n"
                 "D10*\nX400Y400D03*\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  // D99999 comes later in the file but leaves no warning of its own, so the line still names D300.
  EXPECT_EQ(warningLine().substr(0, 21), "WARNING: D300 unknown");
  // The spare entry is marked, so the second code outside the table is not warned again.
  EXPECT_EQ(apertureEntry(32767).maskDots, 2);
  // Codes outside the table share one spare entry, reached here through both 32767 and 300.
  EXPECT_EQ(apertureEntry(300).shape, 'S');
  // A valid D-code after the unknown ones is selected as usual.
  EXPECT_EQ(runState.currentAperture, 10);
  PclStream pcl;
  std::string error;
  ASSERT_TRUE(readPcl(r.stream, pcl, error)) << error;
  ASSERT_FALSE(pcl.pages.empty());
}

// D-12 leaves D10 selected, so the second flash is drawn with D10. The search over the whole
// screen row makes sure that no warning appears for it.
TEST_F(BadInputTest, NegativeDCodesSelectNothing) {
  Result r = run("10 10 0 RN\n", "D10*\nX100Y100D03*\nD-12*\nX200Y200D03*\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(runState.currentAperture, 10);
  EXPECT_EQ(cells(1, 18, 80).find("WARNING"), std::string::npos);
}

// Sizes that give no usable mask fall back to the same square of two mask dots that an unknown
// code gets, whatever shape letter the report gave. Each aperture is used once in the drawing,
// because the fallback shows up with the warning.
TEST_F(BadInputTest, NegativeAndZeroApertureSizesBecomeSmallSquares) {
  Result r = run("10 -50 0 RN\n11 0 0 RN\n12 -30 -30 OV\n13 -20 0 S\n14 40 -40 R\n15 1 0 A\n",
                 "D10*\nX100Y100D03*\nD11*\nX200Y100D03*\nD12*\nX300Y100D03*\n"
                 "D13*\nX400Y100D03*\nD14*\nX500Y100D03*\nD15*\nX600Y100D03*\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  for (int d : {10, 11, 12, 13, 14, 15}) {
    EXPECT_EQ(apertureTable[d].shape, 'S') << d;
    EXPECT_EQ(apertureTable[d].maskDots, 2) << d;
  }
  // Later warnings overwrite earlier ones on the same line, so the last aperture used is the one
  // still named.
  EXPECT_EQ(warningLine().substr(0, 20), "WARNING: D15 unknown");
}

TEST_F(BadInputTest, AHugePlainSquarePenStrokesInTimeBoundedByTheRaster) {
  // A square of 5992 dots, stroked corner to corner over the twelve pages again and
  // again, with memory for three blocks a pass: sixty-four passes over the file.
  std::string gerber = "D10*\n";
  // Even and odd strokes run along the two crossing diagonals, so the same area is covered again
  // and again.
  for (int i = 0; i < 40; ++i)
    gerber += i % 2 ? "X10000Y10000D02*\nX22000Y22000D01*\n" : "X22000Y10000D02*\nX10000Y22000D01*\n";
  platformSetClock(700000000);  // the banners' times agree
  // The reference run has no heap limit and needs fewer passes. Its drawing is the one that the
  // limited run has to reproduce.
  Result whole = run("10 20000 0 S\n", gerber, {"-r"});
  ASSERT_EQ(whole.code, 0);
  resetRunForTest();
  platformSetClock(700000000);
  platformSetPrinterDevice(0, dir.file("lpt1").c_str());
  platformSetFarHeapLimit(3 * 58400);
  // Wall time is taken from the steady clock, since the platform clock is set to a fixed value for
  // the banner.
  auto start = std::chrono::steady_clock::now();
  Result r = run("10 20000 0 S\n", gerber, {"-r"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  EXPECT_LT(seconds, 20.0);
  // Each pass starts raster graphics again; the pages are the same.
  PclStream passes, single;
  std::string error;
  ASSERT_TRUE(readPcl(r.stream, passes, error)) << error;
  ASSERT_TRUE(readPcl(whole.stream, single, error)) << error;
  // The number of pages is asserted first, as the loop indexes both lists with the same number.
  // Comparing decoded rows instead of raw bytes leaves the extra raster starts out of account.
  ASSERT_EQ(passes.pages.size(), single.pages.size());
  for (size_t page = 0; page < single.pages.size(); ++page)
    EXPECT_TRUE(passes.pages[page].rows == single.pages[page].rows) << "page " << page;
  EXPECT_EQ(single.pages.size(), 8u);  // the draws' ends: 9587 x 5992 dots, 4 x 2 pages
}

// out is the complete standard output of the run, so a message printed twice or followed by other
// text fails the case.
struct Fatal {
  const char* name;
  std::string report, gerber;
  std::vector<std::string> args;
  std::string out;
};

TEST_F(BadInputTest, HugeAperturesAndZoomsEndWithAMessageAndTermination) {
  // The cases stop at different points. "#1e30" is accepted as a number and fails when the mask
  // needs memory, while "#0" is refused as an argument. The oblong has an empty drawing, so its
  // mask is attempted even though nothing selects the aperture.
  const Fatal cases[] = {
      {"huge disc", "10 30000 0 RN\n", "D10*\nX100Y100D03*\n", {}, farmallocMessage},
      {"huge oblong", "10 30000 20000 OV\n", "", {}, farmallocMessage},
      {"huge zoom", "10 10 0 RN\n", "D10*\nX100Y100D03*\n", {"#1e30"}, farmallocMessage},
      {"zoom 0", "10 10 0 RN\n", "", {"#0"}, "ERROR: FLOAT exspected instead of [#0]"},
      {"negative zoom", "10 10 0 RN\n", "", {"#-2"}, "ERROR: FLOAT exspected instead of [#-2]"},
      {"zoom too tiny for a scale", "10 10 0 RN\n", "", {"#1e-45"},
       "ERROR: FLOAT exspected instead of [#1e-45]"},
  };
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.name);
    resetRunForTest();
    platformSetPrinterDevice(0, dir.file("lpt1").c_str());
    // The far heap must return to this level, which shows that masks made before the failure are
    // released on this way out too.
    long heapBefore = platformFarHeapInUse();
    Result r = run(c.report, c.gerber, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(statusField(), "Terminated");
    EXPECT_EQ(platformFarHeapInUse(), heapBefore);  // every mask released
    for (const ApertureEntry& entry : apertureTable) EXPECT_EQ(entry.mask, nullptr);
  }
}

TEST_F(BadInputTest, ATinyZoomDrawsEverythingIntoTheFirstDot) {
  Result r = run("10 10 0 RN\n", "D10*\nX0Y0D02*\nX9000Y9000D01*\n", {"#1e-30"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  // dotsX and dotsY are the largest dot coordinates, so 0 means one dot and still prints a block,
  // not an empty drawing.
  EXPECT_EQ(runState.dotsX, 0);
  EXPECT_EQ(runState.dotsY, 0);
}

TEST_F(BadInputTest, ADrawingBeyondTheGridIsCutAtTwelvePages) {
  Result r = run("10 10 0 RN\n", "D10*\nX0Y0D02*\nX32000Y0D01*\nX32000Y32000D01*\nX0Y0D01*\n",
                 {"-r", "#1.5"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  // The grid holds 4 * 2336 = 9344 by 3 * 3200 = 9600 dots. These two checks make sure that the
  // drawing really exceeds it in both directions before the pages are counted.
  EXPECT_GT(runState.dotsX, 9344);
  EXPECT_GT(runState.dotsY, 9600);
  PclStream pcl;
  std::string error;
  ASSERT_TRUE(readPcl(r.stream, pcl, error)) << error;
  EXPECT_EQ(pcl.pages.size(), 12u);
  // A row is 292 bytes, or 2336 dots, so nothing may spill past a page's right edge.
  for (const PclPage& page : pcl.pages) EXPECT_LE(page.width, 2336);
}

TEST_F(BadInputTest, DirectoriesDoNotMatchPatterns) {
  std::filesystem::create_directory(dir.file("DIR.GBR"));
  writeFile(dir.file("DIR.REP"), "10 10 0 RN\n");
  writeFile(dir.file("BOARD.REP"), "10 10 0 RN\n");
  writeFile(dir.file("BOARD.GBR"), "D10*\nX100Y100D03*\n");
  ::testing::internal::CaptureStderr();
  // DIR.GBR is met twice, by name and through the pattern. The name gives the message, the pattern
  // passes over it silently, and the exit code stays 0 because the run goes on.
  int code = runInProcess({"-fOUT.PRN", "DIR.GBR", "*.GBR"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DIR.GBR: No such file or directory\n");
  EXPECT_EQ(code, 0);
  PclStream pcl;
  std::string error;
  ASSERT_TRUE(readPcl(readFile(dir.file("OUT.PRN")), pcl, error)) << error;
  EXPECT_EQ(pcl.formFeeds, 1);  // one file printed: BOARD.GBR
}

TEST_F(BadInputTest, AReportThatIsADirectoryIsAMissingReport) {
  std::filesystem::create_directory(dir.file("BOARD.REP"));
  writeFile(dir.file("BOARD.GBR"), "D10*\nX100Y100D03*\n");
  ::testing::internal::CaptureStdout();
  int code = runInProcess({"-fOUT.PRN", "BOARD.GBR"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\aNo REPort File found for BOARD!\a");
  EXPECT_EQ(code, 1);
  // This end has exit code 1 like the fatal ones, but it does not go through the path that writes
  // "Terminated" to the status field.
  EXPECT_NE(statusField(), "Terminated");
}

TEST_F(BadInputTest, TheEndForAMissingReportKeepsTheEarlierOutput) {
  writeFile(dir.file("GOOD.REP"), "10 10 0 RN\n");
  writeFile(dir.file("GOOD.GBR"), "D10*\nX0Y0D02*\nX1000Y1000D01*\n");
  std::filesystem::create_directory(dir.file("BOARD.REP"));
  writeFile(dir.file("BOARD.GBR"), "D10*\nX100Y100D03*\n");
  // A real child process is used so that the output file is seen as the program's own exit leaves
  // it. The run with the good file alone is the reference.
  ChildResult alone = runChild(GERBERPLOT_BINARY, {"-fALONE.PRN", "GOOD.GBR"}, dir.path());
  ASSERT_EQ(alone.exitCode, 0);
  ChildResult r = runChild(GERBERPLOT_BINARY, {"-fOUT.PRN", "GOOD.GBR", "BOARD.GBR"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("No REPort File found for BOARD!"), std::string::npos);
  // The first file and its end sequence, all of it (the banners' clock may differ).
  PclStream alonePcl, outPcl;
  std::string error;
  ASSERT_TRUE(readPcl(readFile(dir.file("ALONE.PRN")), alonePcl, error)) << error;
  ASSERT_TRUE(readPcl(readFile(dir.file("OUT.PRN")), outPcl, error)) << error;
  EXPECT_EQ(outPcl.outline, alonePcl.outline);
  // Raster graphics must be closed, as the run ends early while the second file is being started.
  EXPECT_FALSE(outPcl.rasterOpenAtEnd);
  // The date and time in the banner have a fixed width, so the sizes agree even when the clocks
  // differ.
  EXPECT_EQ(readFile(dir.file("OUT.PRN")).size(), readFile(dir.file("ALONE.PRN")).size());
}

TEST_F(BadInputTest, UnreadableFilesAreAMissingReportOrATerminatedRun) {
  namespace fs = std::filesystem;
  writeFile(dir.file("BOARD.REP"), "10 10 0 RN\n");
  writeFile(dir.file("BOARD.GBR"), "D10*\nX100Y100D03*\n");
  fs::permissions(dir.file("BOARD.GBR"), fs::perms::none);
  // Permissions do not stop a privileged user: the program then runs as nobody.
  std::vector<std::string> prefix;
  // If the file opens in spite of having no permissions, the test runs as a privileged user and
  // needs setpriv to drop the rights for the child.
  if (std::ifstream(dir.file("BOARD.GBR")).is_open()) {
    if (std::system("setpriv --version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "permissions do not stop this user, and setpriv is missing";
    prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", GERBERPLOT_BINARY};
    // The other user must be able to enter the directory and create OUT.PRN in it.
    fs::permissions(dir.path(), fs::perms::all);
  }
  // With a prefix the program started is setpriv, whose own options end with the plotter's path,
  // and the plotter's arguments follow. Without one the plotter is started directly.
  auto runProgram = [&](const std::vector<std::string>& args) {
    std::vector<std::string> words = prefix;
    words.insert(words.end(), args.begin(), args.end());
    return runChild(prefix.empty() ? GERBERPLOT_BINARY : "/usr/bin/setpriv", words, dir.path());
  };
  ChildResult r = runProgram({"-fOUT.PRN", "BOARD.GBR"});
  EXPECT_EQ(r.err, "BOARD.GBR: Permission denied\n");
  EXPECT_EQ(r.exitCode, 1);

  // The drawing becomes readable for the owner and for others, which covers both ways of running
  // the child. Only the report is now out of reach.
  fs::permissions(dir.file("BOARD.GBR"), fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(dir.file("BOARD.REP"), fs::perms::none);
  r = runProgram({"-fOUT.PRN", "BOARD.GBR"});
  EXPECT_EQ(r.out, "\aNo REPort File found for BOARD!\a");
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(BadInputTest, AnOutputFileThatCannotBeMadeSendsTheWholeStreamToThePort) {
  const std::string report = "10 10 0 RN\n", gerber = "D10*\nX0Y0D02*\nX1000Y500D01*\n";
  Result good = run(report, gerber);
  ASSERT_EQ(good.code, 0);
  ASSERT_FALSE(good.stream.empty());
  const std::string longName = std::string(200, 'n') + ".PRN";
  for (std::string name : {"nodir/X.PRN"s, longName}) {
    SCOPED_TRACE(name.substr(0, 20));
    resetRunForTest();
    // The name's length makes a separate port file for each case, 11 and 204, so the second
    // comparison is not upset by the first case's bytes.
    std::string port = dir.file("port-" + std::to_string(name.size()));
    platformSetPrinterDevice(0, port.c_str());
    // The same clock as in run() makes the banner identical, which the byte-for-byte comparison
    // with the good stream needs.
    platformSetClock(700000000);
    ::testing::internal::CaptureStderr();
    int code = runInProcess({"-f" + name, "BOARD.GBR"});
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err.find("gerberplot: cannot create " + name + ": "), 0u);
    // One newline means that the failure is reported once and not again for later bytes.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_NE(err.find(", output goes to LPT1\n"), std::string::npos);
    EXPECT_EQ(readFile(port), good.stream);
  }
}

TEST_F(BadInputTest, APatternFarLongerThanADosPathStillPrints) {
  std::string sub;
  // The twelve directory names add up to 218 characters, and the pattern makes it 224.
  for (int i = 0; i < 12; ++i) sub += "LEVEL" + std::to_string(i) + "_ABCDEFGHIJ/";
  std::filesystem::create_directories(dir.file(sub));
  writeFile(dir.file(sub + "BOARD.REP"), "10 10 0 RN\n");
  writeFile(dir.file(sub + "BOARD.GBR"), "D10*\nX100Y100D03*\n");
  // The pattern is in lower case while the files are in upper case, so matching must ignore case
  // as well as cope with the length. The report has to be found in the same deep directory.
  std::string pattern = sub + "b*.gbr";
  ASSERT_GT(pattern.size(), 79u);
  int code = runInProcess({"-fOUT.PRN", pattern});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(statusField(), "READY     ");
  PclStream pcl;
  std::string error;
  ASSERT_TRUE(readPcl(readFile(dir.file("OUT.PRN")), pcl, error)) << error;
  EXPECT_EQ(pcl.formFeeds, 1);
}

TEST_F(BadInputTest, AFailingPrinterDoesNotStopTheRun) {
  writeFile(dir.file("BOARD.REP"), "10 10 0 RN\n");
  writeFile(dir.file("BOARD.GBR"), "D10*\nX0Y0D02*\nX3000Y3000D01*\n");
  // The first device cannot be opened because its directory does not exist. /dev/full can be
  // opened, but writing to it fails, which covers the later kind of error.
  for (std::string device : {dir.file("missing/lpt1"), "/dev/full"s}) {
    SCOPED_TRACE(device);
    resetRunForTest();
    platformSetPrinterDevice(0, device.c_str());
    // Arguments take effect in order: the first BOARD.GBR goes to the failing port, and the output
    // file applies from the second one on. That is why the file holds one form feed and not two.
    int code = runInProcess({"BOARD.GBR", "-fOUT.PRN", "BOARD.GBR"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(statusField(), "READY     ");
    // The file named after the failing port still gets its whole stream.
    PclStream pcl;
    std::string error;
    ASSERT_TRUE(readPcl(readFile(dir.file("OUT.PRN")), pcl, error)) << error;
    EXPECT_EQ(pcl.formFeeds, 1);
  }
}

}  // namespace
