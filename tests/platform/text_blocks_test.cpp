// The block-wise text reader, copying and viewing, against a reader that takes the file
// one character at a time: random texts of line ends, lone CRs, NULs and Ctrl-Z, pieces
// of every size, CR LF pairs split across the reader's 64 KB blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// The pieces as DOS text mode gives them, one getc at a time: the bytes stored, NUL
// not counted (0 at the end).
int referenceReadLine(std::FILE* stream, bool& ended, char* buffer, int size) {
  if (size < 2 || ended) return 0;
  int used = 0;
  while (used < size - 1) {
    int c = std::getc(stream);
    if (c == EOF) break;
    if (c == 0x1A) {
      ended = true;
      break;
    }
    if (c == '\r') {
      const int next = std::getc(stream);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, stream);
    }
    buffer[used++] = char(c);
    if (c == '\n') break;
  }
  buffer[used] = 0;
  return used;
}

std::string randomText(std::mt19937& rng, size_t length, bool withCtrlZ) {
  // Runs of plain bytes, and the bytes on both sides of 1Ah and of the top bit, which
  // the reader's word-wide scan must tell apart.
  static const char pick[] = {'a', 'b', 'X', '1', ' ', '\n', '\n', '\r', '\0', '*', 'a', 'a', 'a', 'a',
                              '\x01', '\x19', '\x1b', '\x7f', '\x80', '\x9a', '\x9b', '\xff'};
  std::string text(length, 'a');
  for (char& c : text) c = pick[rng() % sizeof pick];
  if (withCtrlZ) text[rng() % length] = '\x1a';
  return text;
}

void expectSamePieces(const std::string& path, int size, const std::string& what) {
  TextFile* file = textOpen(path.c_str());
  TextFile* viewed = textOpen(path.c_str());
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(viewed, nullptr);
  ASSERT_NE(stream, nullptr);
  bool ended = false;
  std::vector<char> expected(size_t(size) + 1), actual(size_t(size) + 1);
  for (long piece = 0;; ++piece) {
    std::memset(expected.data(), 0x55, expected.size());
    std::memset(actual.data(), 0x55, actual.size());
    const int used = referenceReadLine(stream, ended, expected.data(), size);
    const bool more = used > 0;
    ASSERT_EQ(textReadLine(file, actual.data(), size), more) << what << ", piece " << piece;
    ASSERT_TRUE(expected == actual) << what << ", piece " << piece;
    std::string_view view;
    ASSERT_EQ(textReadView(viewed, size, view), more) << what << ", viewed piece " << piece;
    if (!more) break;
    ASSERT_EQ(view, std::string_view(expected.data(), size_t(used))) << what << ", viewed piece " << piece;
  }
  textClose(file);
  textClose(viewed);
  std::fclose(stream);
}

TEST(PlatformTextBlocksTest, PiecesAreThoseOfACharacterByCharacterReader) {
  resetRunForTest();
  TempDir dir;
  std::mt19937 rng(1993);
  for (int round = 0; round < 40; ++round) {
    const size_t length = round < 8 ? size_t(rng() % 300) + 1 : size_t(rng() % 200000) + 1;
    const std::string path = dir.file("t" + std::to_string(round) + ".txt");
    writeFile(path, randomText(rng, length, round % 5 == 4));
    for (int size : {2, 3, 80, int(rng() % 120) + 2}) expectSamePieces(path, size, "round " + std::to_string(round));
  }
}

TEST(PlatformTextBlocksTest, LineEndsOnTheSeamOfTwoBlocks) {
  resetRunForTest();
  TempDir dir;
  const size_t block = 64 * 1024;
  struct Case {
    const char* what;
    std::string seam;  // the bytes that straddle the seam, the first of them its last byte
  } cases[] = {
      {"CR LF split", "\r\n"}, {"lone CR at the end of a block", "\rx"}, {"CR at the very end", "\r"},
      {"LF first in a block", "a\n"}, {"Ctrl-Z first in a block", "a\x1a"}, {"NUL split", std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    for (size_t before : {block - 1, 2 * block - 1}) {
      std::string text(before, 'y');
      for (size_t i = 70; i < before; i += 77) text[i] = '\n';
      const std::string path = dir.file("seam.txt");
      writeFile(path, text + c.seam + "tail\n");
      for (int size : {2, 80, 81}) expectSamePieces(path, size, c.what);
    }
  }
}

}  // namespace
