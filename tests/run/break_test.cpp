// Ctrl-C in each phase of a file (report, extents, plot, transmission): the run ends
// through the orderly termination, the output file is closed and holds exactly the
// bytes sent before the break, and only the raster blocks of the pass stay allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "preview/pcl_reader.h"
#include "raster/block_grid.h"
#include "run/run_state.h"
#include "screen/status_screen.h"
#include "support/test_support.h"

namespace {

size_t openDescriptors() {
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
       it != std::filesystem::directory_iterator(); ++it)
    ++count;
  return count;
}

// How far a run got before it ended, read from what it left behind.
enum Phase {
  BEFORE_REPORT,
  IN_REPORT,      // some report lines are in the table
  IN_EXTENTS,     // some coordinates are counted, not yet the last one
  BEFORE_PLOT,    // masks, block grid, banner, allocation
  IN_PLOT,        // dots in resident blocks
  IN_TRANSMISSION,  // block rows on their way to the printer
  FINISHED,
};

const char* phaseName(int phase) {
  static const char* names[] = {"before report", "report", "extents", "before plot",
                                "plot", "transmission", "finished"};
  return names[phase];
}

std::string report() {
  std::string text = "APERTURE REPORT\n";
  for (int d = 10; d < 60; ++d) text += std::to_string(d) + " " + std::to_string(d % 7 + 8) + " 0 RN\n";
  return text;
}

// Many strokes inside 2900 mils; the last line alone reaches 3000.
std::string gerber() {
  std::string text;
  for (int i = 0; i < 150; ++i) {
    text += "D" + std::to_string(10 + i % 50) + "*\n";
    text += "X" + std::to_string(100 + i * 17 % 2800) + "Y" + std::to_string(100 + i * 31 % 2800) + "D02*\n";
    text += "X" + std::to_string(100 + i * 23 % 2800) + "Y" + std::to_string(100 + i * 13 % 2800) + "D01*\n";
  }
  return text + "D10*\nX3000Y3000D03*\n";
}

class BreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    dir.enter();
    writeFile(dir.file("BOARD.REP"), report());
    writeFile(dir.file("BOARD.GBR"), gerber());
    platformSetClock(700000000);
    full = runTo("FULL.PRN", -1);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(readPcl(full, fullPcl, error)) << error;
    finalMaxX = runState.maxX;
    finalMinY = runState.minY;
    ASSERT_GT(fullPcl.rows.size(), 56u);
    firstBlockRow = fullPcl.rows[56].offset;  // after the banner's 4 x 14 rows
  }
  void TearDown() override { resetRunForTest(); }

  // One run with Ctrl-C after `checks` platform calls (-1: none), output to `name`
  // (empty: to the printer port, whose device is the file `port`).
  std::string runTo(const std::string& name, long checks, const std::string& port = "") {
    resetRunForTest();
    platformSetClock(700000000);
    if (!port.empty()) platformSetPrinterDevice(0, dir.file(port).c_str());
    if (checks > 0) platformRaiseBreak(checks);
    ::testing::internal::CaptureStdout();
    code = name.empty() ? runInProcess({"BOARD.GBR"}) : runInProcess({"-f" + name, "BOARD.GBR"});
    ::testing::internal::GetCapturedStdout();
    printerPortFlush();
    return readFile(dir.file(name.empty() ? port : name));
  }
  Phase phaseReached(const std::string& stream) const {
    if (code == 0) return FINISHED;
    if (stream.size() > firstBlockRow) return IN_TRANSMISSION;
    for (const PageBlock& block : blockTable) {
      if (block.state != BLOCK_RESIDENT || block.inEms || !block.buffer) continue;
      for (int32_t i = 0; i < blockBytes; ++i)
        if (block.buffer[i]) return IN_PLOT;
    }
    if (runState.maxX == finalMaxX && runState.minY == finalMinY) return BEFORE_PLOT;
    if (runState.minX != 32767) return IN_EXTENTS;
    if (apertureTable[10].kind != 0) return IN_REPORT;
    return BEFORE_REPORT;
  }
  Phase phaseAt(long checks) {
    std::string stream = runTo("CUT.PRN", checks);
    return phaseReached(stream);
  }
  // The fewest checks after which a break finds the run in `phase` or later.
  long firstBreakIn(Phase phase, long high) {
    long low = 1;
    while (low < high) {
      long middle = low + (high - low) / 2;
      if (phaseAt(middle) >= phase) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  TempDir dir;
  int code = 0;
  std::string full, error;
  PclStream fullPcl;
  int16_t finalMaxX = 0, finalMinY = 0;
  size_t firstBlockRow = 0;
};

TEST_F(BreakTest, CtrlCInEachPhaseClosesTheOutputWithTheBytesSentSoFar) {
  long end = 1024;
  while (phaseAt(end) != FINISHED) end *= 2;
  long first[FINISHED + 1];
  for (int phase = IN_REPORT; phase <= FINISHED; ++phase)
    first[phase] = firstBreakIn(Phase(phase), end);
  for (Phase phase : {IN_REPORT, IN_EXTENTS, IN_PLOT, IN_TRANSMISSION}) {
    SCOPED_TRACE(phaseName(phase));
    ASSERT_LT(first[phase], first[phase + 1]) << "no call of the run falls into this phase";
    long checks = first[phase] + (first[phase + 1] - first[phase]) / 2;
    resetRunForTest();
    long heapBefore = platformFarHeapInUse();
    size_t filesBefore = openDescriptors();
    std::string cut = runTo("CUT.PRN", checks);
    EXPECT_EQ(openDescriptors(), filesBefore);  // the file the pass read is closed too
    EXPECT_EQ(phaseReached(cut), phase);
    EXPECT_EQ(code, 1);
    std::string status;
    for (int column = statusColumn; column < statusColumn + 10; ++column)
      status += char(consoleCell(column, statusRow).ch);
    EXPECT_EQ(status, "Terminated");
    EXPECT_EQ(consoleRow(), 24);
    EXPECT_EQ(consoleColumn(), 1);
    EXPECT_EQ(consoleAttribute(), normalAttribute);
    EXPECT_EQ(runState.outputFile, nullptr);
    EXPECT_EQ(runState.emsHandle, -1);
    for (const ApertureEntry& entry : apertureTable) EXPECT_EQ(entry.mask, nullptr);
    // Only the conventional buffers of the pass remain, as the blocks still record them.
    long blocks = 0;
    for (const PageBlock& block : blockTable)
      if (block.state == BLOCK_RESIDENT && !block.inEms && block.buffer) blocks += blockBytes;
    EXPECT_EQ(platformFarHeapInUse() - heapBefore, blocks);

    ASSERT_LE(cut.size(), full.size());
    EXPECT_EQ(cut, full.substr(0, cut.size()));
    if (phase == IN_REPORT || phase == IN_EXTENTS) {
      EXPECT_EQ(cut, "");
    }
    if (phase == IN_PLOT) {
      EXPECT_LE(cut.size(), firstBlockRow);
    }
    // The printer port, with its own buffer, gets what was sent before a break at
    // nearly the same call (the "-f" option makes a call or two of its own).
    std::string port = runTo("", checks, "LPT1-" + std::to_string(phase));
    EXPECT_EQ(code, 1);
    ASSERT_LE(port.size(), full.size());
    EXPECT_EQ(port, full.substr(0, port.size()));
    EXPECT_LE(std::max(port.size(), cut.size()) - std::min(port.size(), cut.size()), 16u);
  }
}

TEST_F(BreakTest, CtrlCInALaterPassKeepsTheEarlierPassesPrinted) {
  // Room for two blocks a pass: the drawing's five blocks take three passes.
  auto limitedRun = [&](long checks) {
    resetRunForTest();
    platformSetClock(700000000);
    platformSetFarHeapLimit(2 * blockBytes + 200000);
    if (checks > 0) platformRaiseBreak(checks);
    ::testing::internal::CaptureStdout();
    code = runInProcess({"-fPASS.PRN", "BOARD.GBR"});
    ::testing::internal::GetCapturedStdout();
    return readFile(dir.file("PASS.PRN"));
  };
  std::string whole = limitedRun(-1);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(whole, full);  // passes change nothing in the stream
  long low = 1, high = 1024;
  while (limitedRun(high), code != 0) high *= 2;
  while (low < high) {  // the fewest checks that let the run finish
    long middle = low + (high - low) / 2;
    if (limitedRun(middle), code == 0) high = middle;
    else low = middle + 1;
  }
  for (long checks : {low / 2, low * 3 / 4, low - 100}) {
    SCOPED_TRACE(checks);
    std::string cut = limitedRun(checks);
    EXPECT_EQ(code, 1);
    ASSERT_LE(cut.size(), full.size());
    EXPECT_EQ(cut, full.substr(0, cut.size()));
    EXPECT_EQ(runState.outputFile, nullptr);
  }
}

}  // namespace
