// The bundled sample printed by gerberplot and turned into an image by
// gerberplot-preview: the drawing's black dots and bounding box below the banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "preview/pcl_reader.h"
#include "support/test_support.h"

#ifdef GERBERPLOT_PREVIEW_BINARY

namespace {

// Rows at the top of the page taken up by the banner. Both dot counts below start after them, so
// the banner's text does not affect the expected numbers.
constexpr int bannerRows = 56;

// Width and height are those of the whole image, and the box is in whole-image coordinates too, so
// its y values include the banner rows.
struct Picture {
  int width = 0, height = 0;
  long blackDots = 0;  // below the banner
  PclBox box;          // of those dots
};

// Expects the header as two lines, "P4" and "width height", with the packed rows right after the
// second line end. Each row is padded to whole bytes, and the size check allows no byte more or
// less.
Picture readPbmBelowBanner(const std::string& bytes) {
  Picture picture;
  size_t first = bytes.find('\n'), second = bytes.find('\n', first + 1);
  EXPECT_EQ(bytes.substr(0, first), "P4");
  std::sscanf(bytes.substr(first + 1, second - first - 1).c_str(), "%d %d", &picture.width, &picture.height);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data()) + second + 1;
  int rowBytes = (picture.width + 7) / 8;
  EXPECT_EQ(bytes.size() - second - 1, size_t(rowBytes) * size_t(picture.height));
  // Starts inside out, so the first black dot sets all four sides. Without one, x1 and y1 stay at
  // -1.
  picture.box = PclBox{picture.width, picture.height, -1, -1};
  for (int y = bannerRows; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (data[y * rowBytes + x / 8] & (0x80 >> (x % 8))) {
        ++picture.blackDots;
        picture.box.x0 = std::min(picture.box.x0, x);
        picture.box.y0 = std::min(picture.box.y0, y);
        picture.box.x1 = std::max(picture.box.x1, x);
        picture.box.y1 = std::max(picture.box.y1, y);
      }
  return picture;
}

TEST(SamplePreview, TheSampleBoardPrintsAndPreviewsAsDrawn) {
  TempDir dir;
  for (const char* name : {"board.gbr", "board.rep"})
    std::filesystem::copy_file(std::string(GERBERPLOT_SOURCE_DIR) + "/examples/" + name, dir.file(name));

  // The plot must come first: it writes the board.prn that the preview and the reader below both
  // take as input.
  ChildResult print = runChild(GERBERPLOT_BINARY, {"-fboard.prn", "board.gbr"}, dir.path());
  ASSERT_EQ(print.exitCode, 0) << print.err;
  ChildResult preview =
      runChild(GERBERPLOT_PREVIEW_BINARY, {"--pbm", "-o", "page-%d.pbm", "board.prn"}, dir.path());
  ASSERT_EQ(preview.exitCode, 0) << preview.err;
  EXPECT_NE(preview.out.find("1 page"), std::string::npos) << preview.out;

  // 2008 x 1508 mils at zoom 1: 602 x 452 dots below the 56 banner rows.
  Picture picture = readPbmBelowBanner(readFile(dir.file("page-1.pbm")));
  // The drawing fills 452 of these 600 rows, so its last black row is 56 + 451 = 507 and the rest
  // of the last block is white.
  EXPECT_EQ(picture.height, bannerRows + 600);  // three blocks of 200 rows
  EXPECT_EQ(picture.blackDots, 18192);
  EXPECT_EQ(picture.box.x0, 0);
  EXPECT_EQ(picture.box.y0, bannerRows);
  EXPECT_EQ(picture.box.x1, 600);
  EXPECT_EQ(picture.box.y1, bannerRows + 451);

  // The image shows what the stream holds.
  PclStream stream;
  std::string error;
  ASSERT_TRUE(readPcl(readFile(dir.file("board.prn")), stream, error)) << error;
  ASSERT_EQ(stream.pages.size(), 1u);
  // Counted again from the stream through readPcl, over the same rows, so dots lost or added on
  // the way to the PBM show up as a difference.
  long streamDots = 0;
  for (int y = bannerRows; y < stream.pages[0].height; ++y)
    for (int x = 0; x < stream.pages[0].width; ++x) streamDots += stream.pages[0].dot(x, y);
  EXPECT_EQ(streamDots, picture.blackDots);
}

}  // namespace

#endif
