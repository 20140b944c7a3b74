// Command line and run driver, in-process: options against the RunState they leave
// and the bytes they send, the zoom reader, "-f" files, unmatched patterns and the
// releases of both run ends.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "screen/status_screen.h"
#include "support/test_support.h"

namespace {

// In PCL, ESC*rB ends raster graphics and the form feed ejects the page. The tests expect these
// five bytes for one "+e", so a repeated value counts the ejects.
const std::string pageEnd = "\x1b*rB\f";

// Gives a test its own directory and a clean run state. Both printer ports are redirected to files
// there, so what a run sends can be read back as plain bytes. Tests that loop over several command
// lines reset the state and redirect the port again for each one, so that no case sees leftovers
// of the one before.
class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    // Relative names such as "-fA.prn" then land in dir, where the tests look them up with
    // dir.file.
    dir.enter();
    platformSetPrinterDevice(0, dir.file("lpt1").c_str());
    platformSetPrinterDevice(1, dir.file("lpt2").c_str());
  }
  void TearDown() override { resetRunForTest(); }
  // The flush comes first so that bytes still held back for the port are in the file when it is
  // read. 0 means LPT1, any other number LPT2.
  std::string port(int n) {
    printerPortFlush();
    return readFile(dir.file(n == 0 ? "lpt1" : "lpt2"));
  }
  // Ten cells are the length of "Terminated"; "READY" is compared with five blanks after it, so
  // remains of a longer word would show up.
  std::string statusField() {
    std::string text;
    for (int column = statusColumn; column < statusColumn + 10; ++column)
      text += char(consoleCell(column, statusRow).ch);
    return text;
  }
  TempDir dir;
};

struct OptionCase {
  std::vector<std::string> args;
  float scale;
  // rotateMode has three states: -1 by default, 1 after "+r" and 0 after "-r". printerPort counts
  // from 0, so "-2" leaves 1.
  int16_t fitToPage, rotateMode, ejectPerFile, printerPort;
  std::string lpt1, lpt2;  // bytes sent to each port
};

// The zoom divides baseScale, so "#2" leaves half of it. The cast to float matters because the
// test compares with exact equality.
const float zoom2 = float(baseScale / 2);

// Order counts where options touch the same field: "#2" then "-o" falls back to defaultScale, "+o"
// then "#2" clears fitToPage, yet "#2" then "+o" keeps the zoom and sets fitToPage. A zoom is read
// as far as it makes a number: "#20E-1x" is 20 / 10 = 2 with the x ignored, and the unfinished
// exponent of "#2e" is dropped.
const OptionCase optionCases[] = {
    {{"-1"}, defaultScale, 0, -1, 1, 0, "", ""},
    {{"+e", "+e"}, defaultScale, 0, -1, 1, 0, pageEnd + pageEnd, ""},
    {{"-e"}, defaultScale, 0, -1, 0, 0, "", ""},
    {{"-e", "+E"}, defaultScale, 0, -1, 1, 0, pageEnd, ""},
    {{"#2"}, zoom2, 0, -1, 1, 0, "", ""},
    {{"#2", "-o"}, defaultScale, 0, -1, 1, 0, "", ""},
    {{"+o", "#2"}, zoom2, 0, -1, 1, 0, "", ""},
    {{"#2", "+o"}, zoom2, 1, -1, 1, 0, "", ""},
    {{"+O"}, defaultScale, 1, -1, 1, 0, "", ""},
    {{"-x", "+z", "/o", "/e", "+f", "/fX.PRN", "+", "-", "/", "-é"},
     defaultScale, 0, -1, 1, 0, "", ""},
    {{"+r"}, defaultScale, 0, 1, 1, 0, "", ""},
    {{"-R"}, defaultScale, 0, 0, 1, 0, "", ""},
    {{"+r", "/r"}, defaultScale, 0, -1, 1, 0, "", ""},
    {{"+rotate-everything"}, defaultScale, 0, 1, 1, 0, "", ""},
    {{"-2"}, defaultScale, 0, -1, 1, 1, "", ""},
    {{"/2", "+e"}, defaultScale, 0, -1, 1, 1, "", pageEnd},
    {{"+e", "-2", "+e", "+1", "+e"}, defaultScale, 0, -1, 1, 0, pageEnd + pageEnd, pageEnd},
    {{"#2mm"}, zoom2, 0, -1, 1, 0, "", ""},
    {{"# +2"}, zoom2, 0, -1, 1, 0, "", ""},
    {{"#.5"}, float(baseScale / 0.5), 0, -1, 1, 0, "", ""},
    {{"#4."}, float(baseScale / 4), 0, -1, 1, 0, "", ""},
    {{"#2e0"}, zoom2, 0, -1, 1, 0, "", ""},
    {{"#2e"}, zoom2, 0, -1, 1, 0, "", ""},
    {{"#20E-1x"}, zoom2, 0, -1, 1, 0, "", ""},
};

TEST_F(RunDriverTest, OptionsSetRunStateAndSendOnlyWhatPlusESends) {
  for (const OptionCase& c : optionCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    resetRunForTest();
    // The pointer difference is the row's index, so the third row writes p1-2 and p2-2 and cannot
    // pick up bytes of another row.
    std::string lpt1 = dir.file("p1-" + std::to_string(&c - optionCases));
    std::string lpt2 = dir.file("p2-" + std::to_string(&c - optionCases));
    platformSetPrinterDevice(0, lpt1.c_str());
    platformSetPrinterDevice(1, lpt2.c_str());
    EXPECT_EQ(runInProcess(c.args), 0);
    EXPECT_EQ(runState.scale, c.scale);
    EXPECT_EQ(runState.fitToPage, c.fitToPage);
    EXPECT_EQ(runState.rotateMode, c.rotateMode);
    EXPECT_EQ(runState.ejectPerFile, c.ejectPerFile);
    EXPECT_EQ(runState.printerPort, c.printerPort);
    // Read without printerPortFlush: the bytes must have arrived by the time runInProcess
    // returned.
    EXPECT_EQ(readFile(lpt1), c.lpt1);
    EXPECT_EQ(readFile(lpt2), c.lpt2);
    EXPECT_EQ(runState.outputFile, nullptr);
    EXPECT_STREQ(runState.versionText, "X2.14 ");
    EXPECT_EQ(statusField(), "READY     ");
    EXPECT_EQ(consoleRow(), 24);
    EXPECT_EQ(consoleColumn(), 1);
    EXPECT_EQ(consoleAttribute(), normalAttribute);
  }
  // Only "-f" opens an output file; the row with "/fX.PRN" must not have created one.
  EXPECT_FALSE(std::filesystem::exists(dir.file("X.PRN")));
}

// Refused are text without a leading number, zero, negative values, the words for infinity and
// NaN, and numbers out of range at either end. "#0x10" must not pass as hexadecimal 16.
TEST_F(RunDriverTest, AZoomThatIsNoPositiveNumberTerminates) {
  const std::string longDigits = "#" + std::string(400, '9');           // overflows to inf
  const std::string tinyZoom = "#0." + std::string(400, '0') + "1";     // scale overflows
  // The message is compared in full, so an argument of this length must not be clipped.
  const std::string longText = "#" + std::string(3000, 'q');
  for (std::string arg : {"#abc", "#", "#-", "#.", "#e5", "#0", "#-1", "#-0.5", "#0x10",
                          "#inf", "#INF", "#nan", "#infinity", "# ", "#1e999", "#1e-50",
                          longDigits.c_str(), tinyZoom.c_str(), longText.c_str()}) {
    SCOPED_TRACE(arg.substr(0, 40));
    resetRunForTest();
    platformSetPrinterDevice(0, dir.file("zoom-lpt1").c_str());
    ::testing::internal::CaptureStdout();
    // The zoom stands between two options: "+o" must already have set fitToPage to 1, while "-r"
    // would have turned rotateMode from -1 to 0.
    int code = runInProcess({"+o", arg, "-r"});
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "ERROR: FLOAT exspected instead of [" + arg + "]");
    EXPECT_EQ(runState.scale, defaultScale);
    EXPECT_EQ(runState.fitToPage, 1);
    EXPECT_EQ(runState.rotateMode, -1);  // the arguments after it are not read
    EXPECT_EQ(statusField(), "Terminated");
    EXPECT_EQ(consoleRow(), 24);
  }
}

TEST_F(RunDriverTest, OutputFilesTakeTheBytesBetweenTheirOptions) {
  // The first "+e" goes to LPT1, the next to A.prn, two to B.PRN, and the bare "-f" sends the last
  // one back to LPT1, which ends up with two.
  EXPECT_EQ(runInProcess({"+e", "-fA.prn", "+e", "-fB.PRN", "+e", "+e", "-f", "+e"}), 0);
  EXPECT_EQ(port(0), pageEnd + pageEnd);
  EXPECT_EQ(readFile(dir.file("A.prn")), pageEnd);
  EXPECT_EQ(readFile(dir.file("B.PRN")), pageEnd + pageEnd);
  EXPECT_EQ(runState.outputFile, nullptr);
  EXPECT_STREQ(runState.outputFileName, "");
}

TEST_F(RunDriverTest, AnOutputFileIsTruncatedAndClosedByTermination) {
  writeFile(dir.file("OLD.PRN"), "old contents");
  EXPECT_EQ(runInProcess({"-fOLD.PRN", "+e", "#x"}), 1);
  EXPECT_EQ(readFile(dir.file("OLD.PRN")), pageEnd);
  EXPECT_EQ(runState.outputFile, nullptr);
  // The name outlives the closed file, so outputFile and not the name tells whether a file is
  // open.
  EXPECT_STREQ(runState.outputFileName, "OLD.PRN");
}

TEST_F(RunDriverTest, AnOutputFileThatCannotBeCreatedLeavesOutputOnThePort) {
  // 79 characters is the longest name accepted. 80 is refused as too long, although Linux itself
  // would allow it.
  const std::string name79(79, 'n');
  const std::string name80(80, 'n');
  const std::string name4000 = std::string(3996, 'm') + ".PRN";
  struct Case {
    std::vector<std::string> args;
    std::string stderrText;
    std::string lpt1, lpt2;
  } cases[] = {
      {{"-fnodir/X.PRN", "+e"},
       "gerberplot: cannot create nodir/X.PRN: No such file or directory, output goes to LPT1\n",
       pageEnd, ""},
      {{"-2", "-fA.PRN", "-fnodir/X.PRN", "+e"},
       "gerberplot: cannot create nodir/X.PRN: No such file or directory, output goes to LPT2\n",
       "", pageEnd},
      {{"-f" + name80, "+e"},
       "gerberplot: cannot create " + name80 + ": File name too long, output goes to LPT1\n",
       pageEnd, ""},
      {{"-f" + name4000, "+e"},
       "gerberplot: cannot create " + name4000 + ": File name too long, output goes to LPT1\n",
       pageEnd, ""},
      {{"-f" + name79, "+e"}, "", "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0].substr(0, 40));
    resetRunForTest();
    std::string lpt1 = dir.file("f1-" + std::to_string(n)), lpt2 = dir.file("f2-" + std::to_string(n));
    ++n;
    platformSetPrinterDevice(0, lpt1.c_str());
    platformSetPrinterDevice(1, lpt2.c_str());
    ::testing::internal::CaptureStderr();
    // A file that cannot be created does not end the run: the exit code stays 0 and the "+e" goes
    // to the selected port.
    EXPECT_EQ(runInProcess(c.args), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(readFile(lpt1), c.lpt1);
    EXPECT_EQ(readFile(lpt2), c.lpt2);
  }
  EXPECT_EQ(readFile(dir.file(name79)), pageEnd);
  // A.PRN was opened before the "-f" that failed. It stays empty because the page end went to
  // LPT2, not back to the earlier file.
  EXPECT_EQ(readFile(dir.file("A.PRN")), "");
}

TEST_F(RunDriverTest, AnUnmatchedPatternIsReportedInUpperCaseAndTheRunGoesOn) {
  const std::string longPattern = std::string(5000, 'p') + ".gbr";
  ::testing::internal::CaptureStderr();
  // The "+e" after three failed searches shows that the run went on to its last argument.
  EXPECT_EQ(runInProcess({"nothing*.gbr", "sub/none.gbr", longPattern, "+e"}), 0);
  std::string upperLong = std::string(5000, 'P') + ".GBR";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "NOTHING*.GBR: No such file or directory\n"
            "SUB/NONE.GBR: No such file or directory\n" +
                upperLong + ": No such file or directory\n");
  EXPECT_EQ(port(0), pageEnd);
  EXPECT_EQ(statusField(), "READY     ");
}

// On Linux an absolute path begins with the option prefix "/"; with its second slash
// it is a file pattern, not "/r".
TEST_F(RunDriverTest, AnAbsolutePathIsAFilePatternNotAnOption) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runInProcess({"/rnone/missing.gbr"}), 0);
  // This message is the deciding check, since a "/r" taken as an option would leave rotateMode at
  // -1 as well.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "/RNONE/MISSING.GBR: No such file or directory\n");
  EXPECT_EQ(runState.rotateMode, -1);
}

TEST_F(RunDriverTest, TerminationReleasesMasksExpandedMemoryAndTheOutputFile) {
  // Taken before the masks are allocated, so that the same figure after termination means their
  // memory was given back.
  long heapBefore = platformFarHeapInUse();
  platformSetEmsPages(16);
  runState.emsHandle = emsAllocatePages(8);
  ASSERT_GT(runState.emsHandle, 0);
  // Indexes 0 and 255 would expose a release loop that starts too late or stops too early.
  for (int d : {0, 10, 255}) {
    apertureTable[d].maskDots = 4;
    allocateMask(d);
    ASSERT_NE(apertureTable[d].mask, nullptr);
  }
  runState.outputFile = outOpen(dir.file("T.PRN").c_str());
  outPutByte(runState.outputFile, 'x');
  // Under test terminateRun throws ProgramExit, which lets the checks below look at the state it
  // leaves.
  try {
    terminateRun();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(runState.emsHandle, -1);
  EXPECT_EQ(emsUnallocatedPages(), 16);
  for (int d : {0, 10, 255}) EXPECT_EQ(apertureTable[d].mask, nullptr);
  EXPECT_EQ(platformFarHeapInUse(), heapBefore);
  EXPECT_EQ(runState.outputFile, nullptr);
  // The test never flushes or closes the file itself, so the byte is there only if termination
  // did.
  EXPECT_EQ(readFile(dir.file("T.PRN")), "x");
  EXPECT_EQ(statusField(), "Terminated");
}

}  // namespace
