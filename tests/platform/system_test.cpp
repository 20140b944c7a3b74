// The break key (flag set by the signal, handler run at the next platform call),
// the clock and the printer ports.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

int breakRuns = 0;
void countBreak() { ++breakRuns; }

class PlatformSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    breakRuns = 0;
  }
  void TearDown() override { resetRunForTest(); }  // also puts the default signal actions back
};

TEST_F(PlatformSystemTest, BreakRunsTheHandlerOnceAtTheNextPlatformCall) {
  platformInstallBreakHandler(countBreak);
  platformRaiseBreak();
  EXPECT_EQ(breakRuns, 0);  // nothing happens until a platform call
  (void)platformSeconds();
  EXPECT_EQ(breakRuns, 1);
  consolePutText("x");
  farFree(farAlloc(16));
  EXPECT_EQ(breakRuns, 1);
}

TEST_F(PlatformSystemTest, BreakAfterACountOfChecks) {
  platformInstallBreakHandler(countBreak);
  platformRaiseBreak(3);
  platformCheckBreak();
  platformCheckBreak();
  EXPECT_EQ(breakRuns, 0);
  platformCheckBreak();
  EXPECT_EQ(breakRuns, 1);
}

TEST_F(PlatformSystemTest, SignalsOnlySetTheFlag) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    breakRuns = 0;
    platformInstallBreakHandler(countBreak);
    std::raise(signal);
    EXPECT_EQ(breakRuns, 0) << signal;
    platformCheckBreak();
    EXPECT_EQ(breakRuns, 1) << signal;
  }
  breakRuns = 0;
  platformInstallBreakHandler(countBreak);
  std::raise(SIGPIPE);  // ignored while a run is on
  platformCheckBreak();
  EXPECT_EQ(breakRuns, 0);
}

TEST_F(PlatformSystemTest, InstallingAHandlerForgetsAnOldBreak) {
  platformRaiseBreak();
  platformInstallBreakHandler(countBreak);
  platformCheckBreak();
  EXPECT_EQ(breakRuns, 0);
}

TEST_F(PlatformSystemTest, FixedClock) {
  platformSetClock(0x7fff0000);
  EXPECT_EQ(platformSeconds(), 0x7fff0000);
  // Local time of a day that is the same date in every time zone's reading of noon UTC.
  platformSetClock(678456000);  // 1991-07-01 12:00 UTC
  DateTime now = platformDateTime();
  EXPECT_EQ(now.year, 1991);
  EXPECT_EQ(now.month, 7);
  EXPECT_TRUE(now.day == 1 || now.day == 2 || now.day == 30) << now.day;
  platformSetClock(-1);
  EXPECT_GT(platformSeconds(), 678456000);
}

TEST_F(PlatformSystemTest, PrinterPortsGoToTheirDevices) {
  TempDir dir;
  std::string lpt1 = dir.file("lpt1"), lpt2 = dir.file("lpt2");
  platformSetPrinterDevice(0, lpt1.c_str());
  platformSetPrinterDevice(1, lpt2.c_str());
  std::string expected;
  for (int i = 0; i < 20000; ++i) {  // more than one buffer
    printerPortPutByte(0, uint8_t(i));
    expected.push_back(char(uint8_t(i)));
  }
  printerPortPutByte(1, 0x1B);
  printerPortPutByte(1, 0x00);
  printerPortFlush();
  EXPECT_EQ(readFile(lpt1), expected);
  EXPECT_EQ(readFile(lpt2), std::string("\x1b\0", 2));
}

TEST_F(PlatformSystemTest, MissingPrinterLosesTheBytesSilently) {
  TempDir dir;
  std::string missing = dir.file("no/such/device");
  platformSetPrinterDevice(0, missing.c_str());
  for (int i = 0; i < 20000; ++i) printerPortPutByte(0, 'x');
  printerPortFlush();
  platformSetPrinterDevice(1, "");
  printerPortPutByte(1, 'y');
  printerPortFlush();
  SUCCEED();  // reaching here is the point: no stop, no message
}

}  // namespace
