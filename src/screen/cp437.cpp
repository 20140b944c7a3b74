// Conversion of UTF-8 source texts to code page 437 bytes.
#include "screen/cp437.h"

#include "platform/cp437_table.h"

std::string cp437(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp = lead;
    size_t len = 1;
    if (lead >= 0xF0) { cp = lead & 0x07; len = 4; }
    else if (lead >= 0xE0) { cp = lead & 0x0F; len = 3; }
    else if (lead >= 0xC0) { cp = lead & 0x1F; len = 2; }
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Plain ASCII stays itself (control codes such as "\n" are not graphics here).
    if (cp < 0x80) { out.push_back(char(cp)); continue; }
    char byte = '?';
    for (int b = 0x80; b < 256; ++b)
      if (cp437Unicode[b] == cp) { byte = char(b); break; }
    out.push_back(byte);
  }
  return out;
}
