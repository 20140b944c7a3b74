// The built program as a user runs it: usage text, case-blind file search, several
// matches of a pattern, output files split by "-f", and the messages on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/pcl_reader.h"
#include "support/test_support.h"

namespace {

const std::string pageEnd = "\x1b*rB\f";

std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A w mils long bar of the 10 mil disc; the flash at its start puts the start into
// the extents, which a move would not.
std::string bar(int w) {
  return "G54D10*\nX1000Y1000D03*\nX" + std::to_string(1000 + w) + "Y1000D01*\nM02*\n";
}

PclStream decode(const std::string& bytes) {
  PclStream stream;
  std::string error;
  EXPECT_TRUE(readPcl(bytes, stream, error)) << error;
  return stream;
}

int drawingWidth(const PclPage& page) {
  PclPage drawing = page;
  for (size_t y = 0; y < 56 && y < drawing.rows.size(); ++y) drawing.rows[y].clear();
  PclBox box = drawing.boundingBox();
  return box.empty() ? 0 : box.x1 - box.x0 + 1;
}

TEST(ProgramTest, WithoutArgumentsItPrintsTheUsageAndTouchesNothing) {
  TempDir dir;
  ChildResult result = runChild(GERBERPLOT_BINARY, {}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 23);
  EXPECT_EQ(result.out.substr(0, 36), "GERBER Plot auf HP LaserJet/DeskJet\n");
  EXPECT_NE(result.out.find(" Mar 26 1991 "), std::string::npos);
  EXPECT_NE(result.out.find(" X2.14 \n\nusage: gerberplot File1 File2 ... FileN\n"),
            std::string::npos);
  for (const char* text : {"Optional können vor", "um 90°, wenn notwendig [default]\n",
                           "so daß ein File eine Seite füllt\n",
                           "   #1.0    Vergrößerungsfaktor [1.000000 default]\n"})
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(ProgramTest, ALowerCasePatternFindsMixedCaseFiles) {
  TempDir dir;
  writeFile(dir.file("board.gbr"), bar(1000));
  writeFile(dir.file("Board.rep"), "10 10 0 RND\n");
  ChildResult result = runChild(GERBERPLOT_BINARY, {"-fOut.prn", "board.gbr"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string bytes = readFile(dir.file("Out.prn"));
  ASSERT_GE(bytes.size(), pageEnd.size());
  EXPECT_EQ(bytes.substr(bytes.size() - pageEnd.size()), pageEnd);
  PclStream stream = decode(bytes);
  ASSERT_EQ(stream.pages.size(), 1u);
  EXPECT_EQ(drawingWidth(stream.pages[0]), 302);
}

TEST(ProgramTest, WithoutEjectEveryFileEndsWithoutFormFeed) {
  TempDir dir;
  // Created out of order; each drawing has its own width.
  for (auto [name, width] : {std::pair{"P3", 3000}, {"P1", 1000}, {"P2", 2000}}) {
    writeFile(dir.file(std::string(name) + ".GBR"), bar(width));
    writeFile(dir.file(std::string(name) + ".REP"), "10 10 0 RND\n");
  }
  ChildResult result = runChild(GERBERPLOT_BINARY, {"-fALL.PRN", "-e", "p*.gbr"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  PclStream stream = decode(readFile(dir.file("ALL.PRN")));
  // Without eject every file ends with "ESC*rB LF CR" and the pages run on.
  EXPECT_EQ(stream.formFeeds, 0);
  EXPECT_EQ(stream.lineFeeds, 3);
  EXPECT_EQ(stream.carriageReturns, 3);
  EXPECT_EQ(stream.rasterEnds, 3);
}

TEST(ProgramTest, EachMatchGetsItsOwnPagesInNameOrder) {
  TempDir dir;
  for (auto [name, width] : {std::pair{"P3", 3000}, {"P1", 1000}, {"P2", 2000}}) {
    writeFile(dir.file(std::string(name) + ".GBR"), bar(width));
    writeFile(dir.file(std::string(name) + ".REP"), "10 10 0 RND\n");
  }
  ChildResult result = runChild(GERBERPLOT_BINARY, {"-fALL.PRN", "p?.GBR"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  PclStream stream = decode(readFile(dir.file("ALL.PRN")));
  ASSERT_EQ(stream.pages.size(), 3u);
  // The extents grow from file to file, so each drawing spans the widest so far.
  EXPECT_EQ(drawingWidth(stream.pages[0]), 302);
  EXPECT_EQ(drawingWidth(stream.pages[1]), 602);
  EXPECT_EQ(drawingWidth(stream.pages[2]), 901);
}

TEST(ProgramTest, OutputFilesSplitTheStreamBetweenTheirFiles) {
  TempDir dir;
  for (const char* name : {"FILE1", "FILE2"}) {
    writeFile(dir.file(std::string(name) + ".GBR"), bar(1000));
    writeFile(dir.file(std::string(name) + ".REP"), "10 10 0 RND\n");
  }
  ChildResult result =
      runChild(GERBERPLOT_BINARY, {"-fA.PRN", "FILE1.GBR", "-fB.PRN", "FILE2.GBR"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const char* name : {"A.PRN", "B.PRN"}) {
    SCOPED_TRACE(name);
    std::string bytes = readFile(dir.file(name));
    ASSERT_GE(bytes.size(), pageEnd.size());
    EXPECT_EQ(bytes.substr(bytes.size() - pageEnd.size()), pageEnd);
    PclStream stream = decode(bytes);
    EXPECT_EQ(stream.pages.size(), 1u);
    EXPECT_EQ(stream.outline, "R A 14W R A 14W R A 14W R A 14W R A 200W B FF");
  }
}

TEST(ProgramTest, MessagesOnStandardErrorLeaveTheRunGoing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"nothing.gbr"}, "NOTHING.GBR: No such file or directory\n"},
      {{"-fnodir/x.prn"},
       "gerberplot: cannot create nodir/x.prn: No such file or directory, output goes to LPT1\n"},
      {{"-2", "-f" + std::string(300, 'q')},
       "gerberplot: cannot create " + std::string(300, 'q') +
           ": File name too long, output goes to LPT2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back().substr(0, 30));
    TempDir dir;
    ChildResult result = runChild(GERBERPLOT_BINARY, c.args, dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(entries(dir.path()).empty());
  }
}

TEST(ProgramTest, ABadZoomEndsTheRunWithItsMessage) {
  TempDir dir;
  ChildResult result = runChild(GERBERPLOT_BINARY, {"#zwei", "nothing.gbr"}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.substr(0, 43), "ERROR: FLOAT exspected instead of [#zwei]");
  EXPECT_EQ(result.err, "");  // the pattern after it is never searched
}

TEST(ProgramTest, TheSampleBoardPrints) {
  TempDir dir;
  // Typed relative (an argument that begins with "/" is an option) and searched
  // upper-cased, directory included.
  ChildResult result = runChild(GERBERPLOT_BINARY,
                                {"-f" + dir.file("board.prn"), "examples/board.gbr"},
                                GERBERPLOT_SOURCE_DIR);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  PclStream stream = decode(readFile(dir.file("board.prn")));
  ASSERT_EQ(stream.pages.size(), 1u);
  // About 2 x 1.5 inches at 300 dots per inch, outline included.
  EXPECT_NEAR(drawingWidth(stream.pages[0]), 602, 3);
}

}  // namespace
