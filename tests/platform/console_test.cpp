// The console cells, their drawing on a terminal (ANSI positions and colours, few
// bytes for many small writes) and the messages on standard output and error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

class PlatformConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRunForTest(); }
  void TearDown() override { resetRunForTest(); }

  // Draws into a file as if it were the terminal; returns what was sent.
  int startTerminal() {
    path = dir.file("terminal");
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    platformSetConsoleTerminal(fd);
    return fd;
  }
  std::string terminalBytes() {
    consoleFinish();
    close(fd);
    return readFile(path);
  }
  TempDir dir;
  std::string path;
  int fd = -1;
};

TEST_F(PlatformConsoleTest, TextControlsAndCells) {
  consoleSetAttribute(0x8C);
  consoleGoto(78, 3);
  consolePutText("ab\bX\rY\n\aZ");
  EXPECT_EQ(consoleCell(78, 3).ch, 'a');
  EXPECT_EQ(consoleCell(78, 3).attr, 0x8C);
  EXPECT_EQ(consoleCell(79, 3).ch, 'X');  // backspace, then over the b
  EXPECT_EQ(consoleCell(1, 3).ch, 'Y');
  EXPECT_EQ(consoleCell(2, 4).ch, 'Z');   // line feed keeps the column, bell takes no cell
  EXPECT_EQ(consoleColumn(), 3);
  EXPECT_EQ(consoleRow(), 4);
  EXPECT_EQ(consoleCell(0, 0).ch, ' ');   // outside the screen: a blank, no crash
  EXPECT_EQ(consoleCell(81, 26).ch, ' ');
}

TEST_F(PlatformConsoleTest, LastColumnWrapsAndBottomRowScrolls) {
  consoleGoto(80, 24);
  consolePutText("A");
  EXPECT_EQ(consoleColumn(), 1);
  EXPECT_EQ(consoleRow(), 25);
  consoleGoto(1, 1);
  consolePutText("top");
  consoleGoto(80, 25);
  consolePutText("B");
  EXPECT_EQ(consoleRow(), 25);
  EXPECT_EQ(consoleCell(80, 23).ch, 'A');  // everything moved up one row
  EXPECT_EQ(consoleCell(80, 24).ch, 'B');
  EXPECT_EQ(consoleRowText(1), std::string(80, ' '));
}

TEST_F(PlatformConsoleTest, RowTextIsUtf8OfCodePage437) {
  consoleGoto(1, 2);
  consolePutText("\xc9\xcd\xbb \xdb\xfe \x94\x81\xe1\xf8");
  std::string row = consoleRowText(2);
  EXPECT_EQ(row.substr(0, 25), "╔═╗ █■ öüß°");
}

TEST_F(PlatformConsoleTest, MessagesGoOutAsUtf8WithoutATerminal) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  stdoutText("rotiert um 90\xf8, Vergr\x94\xe1" "erung\n");
  stderrText("X.GBR: \xdb\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotiert um 90°, Vergrößerung\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "X.GBR: █\n");
}

TEST_F(PlatformConsoleTest, TerminalGetsPositionsAndPcColours) {
  startTerminal();
  consoleSetAttribute(7);
  consoleClear();
  consoleSetAttribute(0x1C);  // light red on blue
  consoleGoto(15, 13);
  consolePutText("R");
  consoleSetAttribute(0x84);  // blinking red
  consoleGoto(1, 2);
  consolePutText("\xdb");
  consoleSetAttribute(7);
  consoleGoto(1, 24);
  std::string bytes = terminalBytes();
  EXPECT_NE(bytes.find("\x1b[?25l"), std::string::npos);  // cursor hidden while up
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[13;15H\x1b[0;91;44mR"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\x1b[2;1H\x1b[0;31;40;5m█"), std::string::npos) << bytes;
  // The end: colours reset, cursor visible, at the console's cursor.
  EXPECT_TRUE(bytes.ends_with("\x1b[0m\x1b[?25h\x1b[24;1H")) << bytes;
}

TEST_F(PlatformConsoleTest, ManySmallWritesCostFewBytes) {
  startTerminal();
  consoleClear();
  static const char spinner[] = "|/-\\";
  for (int i = 0; i < 20000; ++i) {  // a spinner turned once per Gerber line
    char text[3] = {spinner[i & 3], '\b', 0};
    consoleGoto(15, 13);
    consolePutText(text);
  }
  std::string bytes = terminalBytes();
  EXPECT_LT(bytes.size(), 4000u);  // changed cells sent at most every few milliseconds
  EXPECT_EQ(consoleCell(15, 13).ch, spinner[19999 & 3]);
}

// A character with a backspace, written in one text, leaves the cells and the cursor
// as the two written one after the other do, also where the character wraps the line
// or scrolls the screen.
TEST_F(PlatformConsoleTest, CharacterAndBackspaceInOneTextAsInTwo) {
  struct Place {
    int column, row;
  } places[] = {{1, 1}, {15, 13}, {79, 25}, {80, 5}, {80, 25}};
  for (const Place& place : places) {
    auto write = [&](bool together) {
      resetRunForTest();
      consoleClear();
      consoleSetAttribute(0x1E);
      consoleGoto(80, 24);
      consolePutText("m");  // something for a scroll to move
      consoleGoto(place.column, place.row);
      if (together) {
        consolePutText("\xB3\b");
      } else {
        consolePutText("\xB3");
        consolePutText("\b");
      }
      std::string picture;
      for (int row = 1; row <= consoleRows; ++row)
        for (int column = 1; column <= consoleColumns; ++column) {
          picture += char(consoleCell(column, row).ch);
          picture += char(consoleCell(column, row).attr);
        }
      return picture + " at " + std::to_string(consoleColumn()) + "," + std::to_string(consoleRow());
    };
    const std::string apart = write(false);
    EXPECT_EQ(write(true), apart) << "at " << place.column << "," << place.row;
  }
}

TEST_F(PlatformConsoleTest, MessagesOnTheScreenAppearAtTheCursor) {
  startTerminal();
  consoleClear();
  consoleGoto(10, 5);
  testing::internal::CaptureStdout();
  stdoutText("ERROR: x\nnext");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(consoleRowText(5).substr(9, 8), "ERROR: x");
  EXPECT_EQ(consoleRowText(6).substr(0, 4), "next");  // the line end is CR LF
  std::string bytes = terminalBytes();
  EXPECT_NE(bytes.find("\x1b[5;10HERROR:"), std::string::npos) << bytes;  // the blank was already shown
}

}  // namespace
