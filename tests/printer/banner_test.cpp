// Header banner: the four lines read back from the raster rows glyph by glyph, their
// lengths, the date, the zoom, and the stand-in for codes without a glyph.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "preview/pcl_reader.h"
#include "printer/banner.h"
#include "printer/banner_font.h"
#include "run/run_state.h"
#include "screen/cp437.h"
#include "support/test_support.h"

namespace {

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // A clean run at 1991-03-05 09:07:02 local time, output to a fresh file.
  void start() {
    resetRunForTest();
    std::snprintf(runState.versionText, sizeof runState.versionText, "X2.14 ");
    std::tm local{};
    local.tm_year = 1991 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    local.tm_sec = 2;
    local.tm_isdst = -1;
    platformSetClock(int64_t(std::mktime(&local)));
    runState.outputFile = outOpen(dir.file("banner.pcl").c_str());
    ASSERT_NE(runState.outputFile, nullptr);
  }

  PclStream sent() {
    outClose(runState.outputFile);
    runState.outputFile = nullptr;
    PclStream stream;
    std::string error;
    EXPECT_TRUE(readPcl(readFile(dir.file("banner.pcl")), stream, error)) << error;
    return stream;
  }

  // The text of the 14 rows from firstRow on, each cell matched against the font
  // (the first code whose glyph fits; '?' for none).
  static std::string textOf(const PclPage& page, int firstRow) {
    std::string text;
    const size_t cells = page.rows.at(size_t(firstRow)).size();
    for (size_t i = 0; i < cells; ++i) {
      char found = '?';
      for (int code = bannerFirstCode; code < 256; ++code) {
        bool same = true;
        for (int r = 0; r < bannerGlyphRows && same; ++r)
          same = page.rows[size_t(firstRow + r)].at(i) ==
                 bannerFont[bannerGlyphRows * (code - bannerFirstCode) + r];
        if (same) {
          found = char(code);
          break;
        }
      }
      text += found;
    }
    return text;
  }

  static std::string repeated(const char* utf8, size_t count) {
    std::string piece = cp437(utf8), out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
  }

  TempDir dir;
};

struct BannerCase {
  const char* what;
  std::string path;
  float scale;
  const char* zoom;
};

const BannerCase bannerCases[] = {
    {"default scale", "PCB/BOARD.GBR", defaultScale, "1.000000"},
    {"half the default scale", "PCB/BOARD.GBR", defaultScale / 2, "2.000000"},
    {"long path", "/" + std::string(300, 'D') + "/BOARD.GBR", defaultScale, "1.000000"},
};

TEST_F(BannerTest, FourBoxedLinesOf14Rows) {
  for (const BannerCase& c : bannerCases) {
    SCOPED_TRACE(c.what);
    start();
    runState.scale = c.scale;
    printBanner(c.path.c_str());
    PclStream stream = sent();

    const std::string text = cp437("│ ") + c.path + " --- 05.03.1991 09:07:02 --- Zoom=" + c.zoom +
                             " --- KORVALEN X2.14  " + cp437("│█");
    const size_t length = text.size();
    EXPECT_EQ(stream.outline, "R A 14W R A 14W R A 14W R A 14W");
    EXPECT_EQ(stream.rasterStarts, 4);
    ASSERT_EQ(stream.rows.size(), 56u);
    for (size_t row = 0; row < 56; ++row)
      EXPECT_EQ(size_t(stream.rows[row].bytes), row < 14 ? length - 1 : length) << "row " << row;
    ASSERT_EQ(stream.pages.size(), 1u);
    const PclPage& page = stream.pages[0];
    EXPECT_EQ(textOf(page, 0), cp437("┌") + repeated("─", length - 3) + cp437("┐"));
    EXPECT_EQ(textOf(page, 14), text);
    EXPECT_EQ(textOf(page, 28), cp437("└") + repeated("─", length - 3) + cp437("┘█"));
    EXPECT_EQ(textOf(page, 42), " " + repeated("▀", length - 1));
  }
}

TEST_F(BannerTest, LineSendsEveryByteOfEveryRow) {
  printBannerLine("A \x01\x1f" "B");
  PclStream stream = sent();
  EXPECT_EQ(stream.outline, "R A 14W");
  ASSERT_EQ(stream.rows.size(), 14u);
  for (const PclRowInfo& row : stream.rows) EXPECT_EQ(row.bytes, 5);
  // Codes below 32 are drawn as the light shade; the blank goes out as zero bytes.
  EXPECT_EQ(textOf(stream.pages[0], 0), "A " + cp437("░░") + "B");
}

}  // namespace
