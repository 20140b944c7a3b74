// The built-in 8 x 14 bitmap font that renders the header banner.
#pragma once

#include <cstdint>

constexpr int bannerGlyphRows = 14;
constexpr int bannerFirstCode = 32;

// Glyph of code c (32..255) at 14 * (c - 32): 14 rows from the top, one byte
// per row, most significant bit the leftmost dot, set bit black.
extern const uint8_t bannerFont[224 * 14];
