// No memory left behind by the program: whole runs of the built binary, ended
// normally, by termination with masks built, by a refused mask and by a missing
// report, under valgrind, or under LeakSanitizer when the build is sanitized.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define GERBERPLOT_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GERBERPLOT_LEAK_SANITIZER 1
#endif
#endif

namespace {

struct LeakCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
};

const LeakCase leakCases[] = {
    {"normal end, two files", {"-fOUT.PRN", "BOARD.GBR", "+r", "BOARD.GBR"}, 0},
    {"termination after a file", {"-fOUT.PRN", "BOARD.GBR", "#x"}, 1},
    {"refused mask", {"-fOUT.PRN", "HUGE.GBR"}, 1},
    {"missing report", {"-fOUT.PRN", "BOARD.GBR", "LONELY.GBR"}, 1},
    {"output file that cannot be made", {"-fnodir/OUT.PRN", "BOARD.GBR"}, 0},
};

TEST(LeakTest, RunsEndWithoutLeaks) {
  TempDir dir;
  std::string source = GERBERPLOT_SOURCE_DIR;
  writeFile(dir.file("BOARD.REP"), readFile(source + "/examples/board.rep"));
  writeFile(dir.file("BOARD.GBR"), readFile(source + "/examples/board.gbr"));
  writeFile(dir.file("HUGE.REP"), "10 10 0 RN\n11 30000 0 RN\n");
  writeFile(dir.file("HUGE.GBR"), "D10*\nX100Y100D03*\n");
  writeFile(dir.file("LONELY.GBR"), "D10*\nX100Y100D03*\n");
#ifdef GERBERPLOT_LEAK_SANITIZER
  // The binary is sanitized too: LeakSanitizer reports at its exit.
  setenv("ASAN_OPTIONS", "detect_leaks=1:exitcode=99", 1);
  const std::string wrapper;
#else
  if (std::system("valgrind --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "valgrind is not installed";
  const std::string wrapper = "valgrind";
#endif
  for (const LeakCase& c : leakCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    std::string program = GERBERPLOT_BINARY;
    if (!wrapper.empty()) {
      program = "/bin/sh";
      args = {"-c", "exec valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect "
                    "--error-exitcode=99 \"$0\" \"$@\"",
              GERBERPLOT_BINARY};
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildResult r = runChild(program, args, dir.path());
    if (r.err.find("debuginfo reader") != std::string::npos)
      GTEST_SKIP() << "valgrind cannot read this compiler's debug information";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("definitely lost"), std::string::npos) << r.err;
  }
}

}  // namespace
