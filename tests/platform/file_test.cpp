// Text line reading, case-insensitive names, directory search with DOS wildcards,
// path splitting and absolute names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

class PlatformFileTest : public ::testing::Test {
 protected:
  // Entering the temporary directory makes the bare file names in the tests relative to it.
  void SetUp() override {
    resetRunForTest();
    dir.enter();
  }
  TempDir dir;
};

// Reads the whole file the way the report and Gerber readers do: 80-byte buffer.
std::vector<std::string> readPieces(const char* path) {
  std::vector<std::string> pieces;
  TextFile* file = textOpen(path);
  // A failed open comes back as a piece of its own, so the comparison in the test fails with a
  // readable text instead of reading through a null pointer.
  if (!file) return {"<open failed>"};
  char buffer[80];
  while (textReadLine(file, buffer, sizeof buffer)) pieces.push_back(buffer);
  textClose(file);
  return pieces;
}

TEST_F(PlatformFileTest, LinesAreReadInPiecesOfAtMost79Characters) {
  // An 80-byte buffer holds 79 characters and the NUL, so 100 characters arrive as 79, then 21
  // with the line end.
  std::string longLine(100, 'x');
  writeFile("a.txt", longLine + "\n" + std::string(78, 'y') + "\nlast");
  std::vector<std::string> pieces = readPieces("a.txt");
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], std::string(79, 'x'));
  EXPECT_EQ(pieces[1], std::string(21, 'x') + "\n");
  EXPECT_EQ(pieces[2], std::string(78, 'y') + "\n");  // 78 + line end fit one read
  EXPECT_EQ(pieces[3], "last");                       // no line end: still read
}

TEST_F(PlatformFileTest, CrLfArrivesAsLfAsInTextMode) {
  // 78 characters + CR LF is one read as on DOS, not a piece and a lone line end.
  writeFile("crlf.txt", std::string(78, 'a') + "\r\nb\r\nlone\rcr\r");
  // The limit applies after CR LF has become LF: 78 + 1 = 79 fits one piece, while counting the CR
  // would make 80 and split the line.
  std::vector<std::string> pieces = readPieces("crlf.txt");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(78, 'a') + "\n");
  EXPECT_EQ(pieces[1], "b\n");
  EXPECT_EQ(pieces[2], "lone\rcr\r");  // a CR without LF stays
}

TEST_F(PlatformFileTest, CtrlZEndsTheText) {
  writeFile("z.txt", "one\ntwo\x1a" "three\n");
  // The piece before the Ctrl-Z is still delivered, without a line end; what follows it is not
  // read.
  EXPECT_EQ(readPieces("z.txt"), (std::vector<std::string>{"one\n", "two"}));
}

TEST_F(PlatformFileTest, NulBytesNeitherHangNorLoseTheFollowingLines) {
  // The explicit length 6 keeps the bytes behind the embedded NUL, where a plain literal would end
  // at "ab".
  writeFile("nul.txt", std::string("ab\0cd\n", 6) + std::string(200, '\0') + "\nnext\n");
  TextFile* file = textOpen("nul.txt");
  ASSERT_NE(file, nullptr);
  char buffer[80];
  std::vector<std::string> seen;  // as a C-string reader sees each piece
  int reads = 0;
  // The bound of 100 reads turns a reader that makes no progress into a failed count instead of a
  // hanging test.
  while (textReadLine(file, buffer, sizeof buffer) && reads < 100) {
    seen.push_back(buffer);
    ++reads;
  }
  textClose(file);
  // "ab" (cut at the NUL), three pieces of the NUL run (79 + 79 + 42 + LF), "next".
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.front(), "ab");
  EXPECT_EQ(seen.back(), "next\n");
}

TEST_F(PlatformFileTest, TinyBufferAndEmptyFileEndAtOnce) {
  writeFile("e.txt", "");
  TextFile* file = textOpen("e.txt");
  ASSERT_NE(file, nullptr);
  char buffer[80];
  EXPECT_FALSE(textReadLine(file, buffer, sizeof buffer));
  textClose(file);
  writeFile("one.txt", "x\n");
  file = textOpen("one.txt");
  // The file has content, so the false comes from the size: one byte has room for the NUL only.
  EXPECT_FALSE(textReadLine(file, buffer, 1));  // would otherwise return "" forever
  std::string_view piece;
  EXPECT_FALSE(textReadView(file, 1, piece));
  textClose(file);
  file = textOpen("e.txt");
  EXPECT_FALSE(textReadView(file, sizeof buffer, piece));
  textClose(file);
}

TEST_F(PlatformFileTest, UpperCasedNamesFindFilesAndDirectoriesOfAnyCase) {
  mkdir("dir", 0755);
  writeFile("dir/Board.rep", "10 20 20 ROUND\n");
  EXPECT_EQ(readPieces("DIR/BOARD.REP"), std::vector<std::string>{"10 20 20 ROUND\n"});
  std::string absolute = dir.path() + "/DIR/BOARD.REP";
  // The temporary directory's own path is upper-cased too, so each part of an absolute name has to
  // be matched without regard to case. The unsigned char cast is needed because toupper is
  // undefined for negative values.
  for (char& c : absolute) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(readPieces(absolute.c_str()), std::vector<std::string>{"10 20 20 ROUND\n"});
}

TEST_F(PlatformFileTest, OpenFailuresGiveTheSystemText) {
  mkdir("sub", 0755);
  EXPECT_EQ(textOpen("MISSING.REP"), nullptr);
  EXPECT_STREQ(platformErrorText(), "No such file or directory");
  // The upper-case name does find the directory "sub"; it is the kind of entry that makes the open
  // fail, hence the different text.
  EXPECT_EQ(textOpen("SUB"), nullptr);
  EXPECT_STREQ(platformErrorText(), "Is a directory");
}

TEST_F(PlatformFileTest, OutputFileHoldsExactlyTheBytesSent) {
  OutFile* out = outOpen("Out.prn");
  ASSERT_NE(out, nullptr);
  std::string expected;
  for (int i = 0; i < 70000; ++i) {  // more than one stream buffer
    // 7 has no common factor with 256, so any 256 successive values of i produce each byte value
    // once, control characters included.
    uint8_t byte = uint8_t(i * 7);
    outPutByte(out, byte);
    expected.push_back(char(byte));
  }
  outClose(out);
  EXPECT_EQ(readFile("Out.prn"), expected);  // name kept as typed, 00 0A 0D 1A unchanged
}

std::vector<std::string> findAll(const char* pattern) {
  std::vector<std::string> names;
  FindData found;
  if (!findFirst(pattern, &found)) return names;
  // findFirst already delivers the first match, so its name is stored before findNext overwrites
  // found.
  do names.push_back(found.name);
  while (findNext(&found));
  return names;
}

TEST_F(PlatformFileTest, WildcardSearch) {
  for (const char* name : {"board.gbr", "Beard.GBR", "b.gbr", "board.rep", "noext", "top.gbr.bak",
                           ".hidden.gbr", "z.gbr"})
    writeFile(name, "");
  mkdir("dirs.gbr", 0755);
  mkdir("EXAMPLES", 0755);
  writeFile("EXAMPLES/inner.gbr", "");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.GBR", {"B.GBR", "BEARD.GBR", "BOARD.GBR", "Z.GBR"}},
      {"B?ARD.*", {"BEARD.GBR", "BOARD.GBR", "BOARD.REP"}},
      {"*.*", {"B.GBR", "BEARD.GBR", "BOARD.GBR", "BOARD.REP", "NOEXT", "TOP.GBR.BAK", "Z.GBR"}},
      {"*", {"NOEXT"}},  // as on DOS: no extension asked, none matched
      {"B???.GBR", {"B.GBR"}},  // '?' also stands for nothing at the end
      {"BOARD.GBR", {"BOARD.GBR"}},
      {"examples/*.gbr", {"INNER.GBR"}},
      {"EXAMPLES/*.GBR", {"INNER.GBR"}},
      {"*.XYZ", {}},
      {"DIRS.GBR", {}},  // a directory is no match
  };
  for (const Case& c : cases) EXPECT_EQ(findAll(c.pattern), c.names) << c.pattern;
}

TEST_F(PlatformFileTest, SearchFailuresGiveTheSystemText) {
  mkdir("EXAMPLES", 0755);
  FindData found;
  // No match, a directory that does not exist and a pattern naming a directory are to look the
  // same to the caller.
  for (const char* pattern : {"*.XYZ", "NOWHERE/*.GBR", "EXAMPLES"}) {
    EXPECT_FALSE(findFirst(pattern, &found)) << pattern;
    EXPECT_STREQ(platformErrorText(), "No such file or directory") << pattern;
  }
}

TEST(PlatformPathTest, SplitPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The directory runs up to and including the last slash, and the extension starts at the last
  // dot behind it, unless that dot opens the name. Directory, name and extension joined give the
  // path back, so "./build/gerberplot" has no extension despite its dot.
  const Case cases[] = {
      {"BOARD.GBR", "", "BOARD", ".GBR"},
      {"EXAMPLES/BOARD.GBR", "EXAMPLES/", "BOARD", ".GBR"},
      {"/HOME/USER/X.GBR", "/HOME/USER/", "X", ".GBR"},
      {"A.B.C", "", "A.B", ".C"},
      {"NOEXT", "", "NOEXT", ""},
      {"DIR/", "DIR/", "", ""},
      {".HIDDEN", "", ".HIDDEN", ""},
      {"NAME.", "", "NAME", "."},
      {"", "", "", ""},
      {"./build/gerberplot", "./build/", "gerberplot", ""},
  };
  for (const Case& c : cases) {
    PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.drive, "") << c.path;
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

TEST_F(PlatformFileTest, AbsoluteNameIsTheCurrentDirectoryAndTheNameAsGiven) {
  char cwd[4096];
  // The expected prefix comes from getcwd and not from dir.path(), because the two can differ when
  // the temporary path leads through a symbolic link.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(absoluteName("BOARD.GBR"), std::string(cwd) + "/BOARD.GBR");
  EXPECT_EQ(absoluteName("EXAMPLES/BOARD.GBR"), std::string(cwd) + "/EXAMPLES/BOARD.GBR");
  // A name that starts with a slash is already absolute and comes back unchanged. None of these
  // files is created here, so the name need not exist.
  EXPECT_EQ(absoluteName("/HOME/X.GBR"), "/HOME/X.GBR");
}

}  // namespace
