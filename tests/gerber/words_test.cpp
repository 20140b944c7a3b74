// Tests of the Gerber word lookup: where a letter is found and how its number is read.
#include "gerber/gerber_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct WordCase {
  const char* line;
  char letter;
  bool present;
  bool hasNumber;
  int16_t value;
};

TEST(FindWord, Cases) {
  const WordCase cases[] = {
      {"X100Y200D01*", 'X', true, true, 100},
      {"X100Y200D01*", 'Y', true, true, 200},
      {"X100Y200D01*", 'D', true, true, 1},
      {"X100Y200D01*", 'M', false, false, 0},
      {"X00120*", 'X', true, true, 120},
      {"X-25Y+30*", 'X', true, true, -25},
      {"X-25Y+30*", 'Y', true, true, 30},
      {"X 25*", 'X', true, true, 25},
      {"X\t7*", 'X', true, true, 7},
      {"X- 5*", 'X', true, false, 0},
      {"X-*", 'X', true, false, 0},
      {"G04 EXAMPLE*", 'X', true, false, 0},
      {"AX5*", 'X', true, true, 5},
      {"X10X20*", 'X', true, true, 10},
      {"x100y200*", 'X', false, false, 0},
      {"x100y200*", 'Y', false, false, 0},
      {"D", 'D', true, false, 0},
      {"", 'X', false, false, 0},
      {"X32767*", 'X', true, true, 32767},
      {"X32768*", 'X', true, true, 32767},
      {"X-32768*", 'X', true, true, -32768},
      {"X-32769*", 'X', true, true, -32768},
      {"X65546*", 'X', true, true, 32767},  // saturates, never wraps to 10
      {"X123456789012345678901234567890*", 'X', true, true, 32767},
      {"X99999*", 'X', true, true, 32767},
      {"X0000000012*", 'X', true, true, 12},  // leading zeros beyond five digits
      {"X-0000032768*", 'X', true, true, -32768},
      {"X100*", 0, false, false, 0},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + std::string(1, c.letter));
    GerberWord word = findWord(c.line, c.letter);
    EXPECT_EQ(word.present, c.present);
    EXPECT_EQ(word.hasNumber, c.hasNumber);
    if (c.hasNumber) { EXPECT_EQ(word.value, c.value); }
  }
}

// The one-scan lookup of a line's five words gives what findWord gives for each.
TEST(FindWord, OneScanOfTheLineFindsWhatEachLookupFinds) {
  std::vector<std::string> lines{"X100Y200D01*", "G04 EXAMPLE LAYER*", "X10X20Y-5Y7D03D02M02G54*",
                                 "DXYMG", "M 02G\t04", "Y+ 3X- 4", "", "%ADD10C,0.008*%",
                                 "X123456789012345678901234567890Y-99999*"};
  std::mt19937 rng(4711);
  const char pick[] = "XYDMGxyd0123456789+- \t*%,.";
  for (int i = 0; i < 2000; ++i) {
    std::string line(rng() % 30, ' ');
    for (char& c : line) c = pick[rng() % (sizeof pick - 1)];
    lines.push_back(line);
  }
  auto same = [](const GerberWord& a, const GerberWord& b) {
    return a.present == b.present && a.hasNumber == b.hasNumber && a.value == b.value;
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const GerberLine words = scanGerberLine(line.c_str());
    EXPECT_TRUE(same(words.x, findWord(line.c_str(), 'X')));
    EXPECT_TRUE(same(words.y, findWord(line.c_str(), 'Y')));
    EXPECT_TRUE(same(words.d, findWord(line.c_str(), 'D')));
    EXPECT_TRUE(same(words.m, findWord(line.c_str(), 'M')));
    EXPECT_TRUE(same(words.g, findWord(line.c_str(), 'G')));
  }
}

// A piece of known length, as the reader shows it, is scanned as the same text with
// its NUL would be; bytes behind the piece (the next line in the reader's block) are
// never taken, whether or not the piece ends in a line end.
TEST(FindWord, APieceOfKnownLengthEndsWhereItEnds) {
  std::vector<std::string> lines{"X100Y200D01*\n", "X \n", "X+\n", "X-", "X", "Y12", "D0", "X 7\n",
                                 std::string("X1\0Y2\n", 6), std::string("X\0 5\n", 5), ""};
  std::mt19937 rng(1066);
  const char pick[] = {'X', 'Y', 'D', 'M', 'G', '0', '5', '9', '+', '-', ' ', '\t', '\n', '\r', '\0', '*'};
  for (int i = 0; i < 3000; ++i) {
    std::string line(rng() % 24, ' ');
    for (char& c : line) c = pick[rng() % sizeof pick];
    if (i % 2 == 0) line += '\n';
    lines.push_back(line);
  }
  lines.push_back(std::string(gerberLineBufferSize + 20, '7'));  // longer than any buffered piece
  lines.back()[3] = 'X';
  auto same = [](const GerberWord& a, const GerberWord& b) {
    return a.present == b.present && a.hasNumber == b.hasNumber && a.value == b.value;
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const GerberLine expected = scanGerberLine(line.c_str());
    for (const char* behind : {"", "5", "\n7", " 8Y9D3"}) {
      const std::string block = line + behind;
      const GerberLine words = scanGerberLine(std::string_view(block.data(), line.size()));
      EXPECT_TRUE(same(words.x, expected.x) && same(words.y, expected.y) && same(words.d, expected.d) &&
                  same(words.m, expected.m) && same(words.g, expected.g))
          << "behind: " << behind;
    }
  }
}

}  // namespace
