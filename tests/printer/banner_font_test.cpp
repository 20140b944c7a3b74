// Tests of the built-in banner font: the glyphs the banner box is built from,
// the fill glyphs, and a few characters drawn as pictures.
#include "printer/banner_font.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace {

using Glyph = std::array<uint8_t, bannerGlyphRows>;

// The font is one flat table of 14 bytes per code, starting at code 32, so row r of a glyph lies
// at 14 * (code - 32) + r: 'A' (65) starts at byte 462. The code must be in 32..255. It is not
// checked here, and a smaller one would give a negative index.
Glyph glyphOf(int code) {
    Glyph g{};
    for (int r = 0; r < bannerGlyphRows; ++r) g[r] = bannerFont[bannerGlyphRows * (code - bannerFirstCode) + r];
    return g;
}

// Bit 7 is the leftmost dot, so the bits are taken from 7 down to 0 and the text reads as the row
// is seen: 0x1F becomes "...#####".
std::string rowPicture(uint8_t row) {
    std::string s;
    for (int bit = 7; bit >= 0; --bit) s += (row >> bit) & 1 ? '#' : '.';
    return s;
}

TEST(BannerFont, CoversCodes32To255) {
    EXPECT_EQ(sizeof(bannerFont), 224u * 14u);
    EXPECT_EQ(bannerGlyphRows, 14);
    EXPECT_EQ(bannerFirstCode, 32);
}

// Box pieces: rows 0-6 above the stroke, row 7 the horizontal stroke, rows
// 8-13 below it. The vertical stroke is dot columns 3 and 4 (0x18), so the
// pieces join into one unbroken frame.
struct BoxCase {
    int code;
    const char* name;
    uint8_t above;
    uint8_t stroke;
    uint8_t below;
};

// 0x1F sets dot columns 3 to 7 and 0xF8 columns 0 to 4. A corner's stroke therefore begins inside
// the vertical stroke and reaches the cell edge, where the 0xFF of the horizontal piece carries
// on. A corner stopping one dot short would leave a gap in the frame.
constexpr BoxCase boxCases[] = {
    {218, "top left corner", 0x00, 0x1F, 0x18},
    {196, "horizontal", 0x00, 0xFF, 0x00},
    {191, "top right corner", 0x00, 0xF8, 0x18},
    {179, "vertical", 0x18, 0x18, 0x18},
    {192, "bottom left corner", 0x18, 0x1F, 0x00},
    {217, "bottom right corner", 0x18, 0xF8, 0x00},
};

TEST(BannerFont, BoxStrokesRunThroughTheCellMiddle) {
    for (const BoxCase& c : boxCases) {
        // The trace puts the piece's name and code into a failure message, since the loop runs
        // through all pieces inside one test.
        SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.code) + ")");
        Glyph g = glyphOf(c.code);
        for (int r = 0; r < 7; ++r) EXPECT_EQ(g[r], c.above) << "row " << r;
        EXPECT_EQ(g[7], c.stroke) << "row 7";
        for (int r = 8; r < 14; ++r) EXPECT_EQ(g[r], c.below) << "row " << r;
    }
}

struct FillCase {
    int code;
    const char* name;
    Glyph rows;
};

// The empty braces of the space leave all fourteen rows zero. In the light shade 0x11 ("...#...#")
// and 0x44 (".#...#..") alternate, which shifts the dots by two columns from row to row.
constexpr FillCase fillCases[] = {
    {32, "space", {}},
    {219, "full block",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {223, "upper half block",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {176, "light shade",
     {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
};

TEST(BannerFont, FillGlyphs) {
    for (const FillCase& c : fillCases) {
        SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.code) + ")");
        // Both sides are arrays of 14 bytes, so one comparison covers the whole glyph.
        EXPECT_EQ(glyphOf(c.code), c.rows);
    }
}

// Pictures read top to bottom, leftmost dot first. The last three are the
// code page 437 signs at codes where other PC code pages put letters.
struct PictureCase {
    int code;
    const char* name;
    // Each picture needs all 14 strings: a missing one would leave a null pointer that the
    // comparison in GlyphPictures would then read.
    std::array<const char*, bannerGlyphRows> picture;
};

const PictureCase pictureCases[] = {
    {'A', "capital A",
     {"........",
      "........",
      "........",
      "...#....",
      "..###...",
      ".##.##..",
      "##...##.",
      "##...##.",
      "#######.",
      "##...##.",
      "##...##.",
      "##...##.",
      "........",
      "........"}},
    {'g', "small g with descender",
     {"........",
      "........",
      "........",
      "........",
      "........",
      "........",
      ".###.##.",
      "##..##..",
      "##..##..",
      "##..##..",
      ".#####..",
      "....##..",
      "##..##..",
      ".####..."}},
    {0x9B, "cent sign",
     {"........",
      "........",
      "...##...",
      "...##...",
      ".#####..",
      "##...##.",
      "##......",
      "##......",
      "##...##.",
      ".#####..",
      "...##...",
      "...##...",
      "........",
      "........"}},
    {0x9D, "yen sign",
     {"........",
      "........",
      "........",
      ".##..##.",
      ".##..##.",
      "..####..",
      "...##...",
      ".######.",
      "...##...",
      ".######.",
      "...##...",
      "...##...",
      "........",
      "........"}},
    {0xAF, "right guillemet",
     {"........",
      "........",
      "........",
      "........",
      "........",
      "##.##...",
      ".##.##..",
      "..##.##.",
      ".##.##..",
      "##.##...",
      "........",
      "........",
      "........",
      "........"}},
};

TEST(BannerFont, GlyphPictures) {
    for (const PictureCase& c : pictureCases) {
        SCOPED_TRACE(c.name);
        Glyph g = glyphOf(c.code);
        // rowPicture returns a std::string, so the comparison is of the text and not of pointers,
        // and a failure shows both rows as pictures.
        for (int r = 0; r < bannerGlyphRows; ++r) EXPECT_EQ(rowPicture(g[r]), c.picture[r]) << "row " << r;
    }
}

TEST(BannerFont, PrintableAsciiGlyphsAreDrawnAndDistinct) {
    std::set<Glyph> seen;
    // The range leaves out 32, whose glyph is blank and would fail the check below.
    for (int code = 33; code <= 126; ++code) {
        Glyph g = glyphOf(code);
        EXPECT_NE(g, Glyph{}) << "code " << code << " is blank";
        // The second member of insert's result is false when the set already holds an equal glyph.
        // The message names the later code of such a pair, so the earlier one has to be looked up.
        EXPECT_TRUE(seen.insert(g).second) << "code " << code << " repeats an earlier glyph";
    }
}

}  // namespace
