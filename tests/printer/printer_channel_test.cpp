// Printer channel: bytes reach the output file unchanged, and the selected printer
// port when no output file is open.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "printer/printer_channel.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

// Both printer ports are files in the temporary directory, so a test can read back what reached
// either port as well as the output file.
class PrinterChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    lpt[0] = dir.file("lpt1");
    lpt[1] = dir.file("lpt2");
    platformSetPrinterDevice(0, lpt[0].c_str());
    platformSetPrinterDevice(1, lpt[1].c_str());
  }
  void TearDown() override { resetRunForTest(); }

  // Closing comes before reading so that the file is complete. The null pointer then makes later
  // bytes go to the port.
  std::string closeOutput() {
    outClose(runState.outputFile);
    runState.outputFile = nullptr;
    return readFile(dir.file("out.prn"));
  }

  TempDir dir;
  std::string lpt[2];
};

TEST_F(PrinterChannelTest, OutputFileHoldsExactlyTheBytesSent) {
  runState.outputFile = outOpen(dir.file("out.prn").c_str());
  ASSERT_NE(runState.outputFile, nullptr);
  // The explicit length 9 is needed because the first byte is NUL: without it the string would end
  // up empty.
  const std::string bytes("\x00\x0a\x0d\x1a\x0c\xff\x1b*b", 9);
  for (char c : bytes) printerPutByte(uint8_t(c));
  printerPutString("");
  printerPutString("\x1b*rB\f");
  EXPECT_EQ(closeOutput(), bytes + "\x1b*rB\f");
  // The flush comes before the port file is read, so bytes sent there by mistake would show up.
  printerPortFlush();
  EXPECT_EQ(readFile(lpt[0]), "");
}

TEST_F(PrinterChannelTest, EmptyStringSendsNothing) {
  runState.outputFile = outOpen(dir.file("out.prn").c_str());
  printerPutString("");
  EXPECT_EQ(closeOutput(), "");
}

TEST_F(PrinterChannelTest, WithoutOutputFileBytesGoToTheSelectedPort) {
  for (int16_t port : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE("port " + std::to_string(port));
    runState.printerPort = port;
    printerPutString("ab");
    printerPutByte(0x00);
    printerPortFlush();
    // The expected text needs its length 3 to include the NUL sent by the byte call.
    EXPECT_EQ(readFile(lpt[port]), std::string("ab\0", 3));
    // In the first round port 1 is still empty. In the second, port 0 must hold just the three
    // bytes of the first round.
    EXPECT_EQ(readFile(lpt[1 - port]), port == 0 ? "" : std::string("ab\0", 3));
  }
}

// The choice is made per byte: closing the file between files sends the rest to the port.
TEST_F(PrinterChannelTest, ClosingTheOutputFileTurnsToThePort) {
  runState.outputFile = outOpen(dir.file("out.prn").c_str());
  printerPutString("file");
  EXPECT_EQ(closeOutput(), "file");
  printerPutString("port");
  printerPortFlush();
  EXPECT_EQ(readFile(lpt[0]), "port");
}

}  // namespace
