// The boxed header line above each drawing (file, date and time, zoom, version),
// sent as raster rows drawn with the built-in font.
#include "printer/banner.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "printer/banner_font.h"
#include "printer/printer_channel.h"
#include "printer/raster_out.h"
#include "run/run_state.h"
#include "screen/cp437.h"

namespace {

constexpr uint8_t lightShade = 176;  // stands in for the codes the font lacks

// Appends printf output of any length.
template <typename... Args>
void appendFormatted(std::string& out, const char* format, Args... args) {
  int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return;
  std::string piece(size_t(size) + 1, '\0');
  std::snprintf(piece.data(), piece.size(), format, args...);
  piece.resize(size_t(size));
  out += piece;
}

}  // namespace

void printBanner(const char* path) {
  DateTime now = platformDateTime();

  // The path goes in byte for byte, as the file system gave it.
  std::string text = cp437("│ ");
  text += path ? path : "";
  appendFormatted(text, " --- %02d.%02d.%d %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
                  now.minute, now.second);
  appendFormatted(text, " --- Zoom=%f", baseScale / double(runState.scale));
  text += " --- KORVALEN ";
  text.append(runState.versionText, strnlen(runState.versionText, sizeof runState.versionText));
  text += cp437(" │█");
  const size_t length = text.size();

  const std::string horizontal = cp437("─");
  std::string top = cp437("┌");
  for (size_t i = 1; i + 2 < length; ++i) top += horizontal;
  top += cp437("┐");
  printBannerLine(top.c_str());
  printBannerLine(text.c_str());

  std::string bottom = top;
  bottom.front() = cp437("└")[0];
  bottom.back() = cp437("┘")[0];
  bottom += cp437("█");
  printBannerLine(bottom.c_str());

  std::string shadow = " ";
  const std::string upperHalf = cp437("▀");
  for (size_t i = 1; i < length; ++i) shadow += upperHalf;
  printBannerLine(shadow.c_str());
}

void printBannerLine(const char* text) {
  if (!text) text = "";
  const size_t m = std::strlen(text);
  printerPutString(rasterStartSequence);
  for (int r = 0; r < bannerGlyphRows; ++r) {
    char header[32];
    std::snprintf(header, sizeof header, "\x1b*b%zuW", m);
    printerPutString(header);
    for (size_t i = 0; i < m; ++i) {
      uint8_t c = uint8_t(text[i]);
      if (c < bannerFirstCode) c = lightShade;
      printerPutByte(bannerFont[bannerGlyphRows * (c - bannerFirstCode) + r]);
    }
  }
}
