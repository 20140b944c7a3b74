// The word lookup of the Gerber passes: the first occurrence of a letter anywhere in
// the line, and the "%d" number behind it; and the five words of a line in one scan.
#include "gerber/gerber_words.h"

#include <array>
#include <cstring>
#include <string>

#include "run/run_state.h"

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The digits from p on, as far as they go: the value, kept no larger than needed to
// saturate (past five digits), and the first byte that is not a digit.
[[gnu::always_inline]] static inline const char* readDigits(const char* p, int32_t& value) {
  value = 0;
  const char* const plain = p + 5;  // up to five digits cannot overflow
  for (unsigned digit; p < plain && (digit = unsigned(*p - '0')) <= 9; ++p) value = value * 10 + int32_t(digit);
  for (unsigned digit; (digit = unsigned(*p - '0')) <= 9; ++p)
    if (value <= 32768) value = value * 10 + int32_t(digit);
  return p;
}

// The word whose letter is at p, in a piece that ends at end: the "%d" number behind
// it, if there is one. Returns the first byte not taken; those taken (blanks, sign,
// digits) hold no letter. The digits need no bound: the piece ends in a line end, or
// a NUL lies at end.
[[gnu::always_inline]] static inline const char* readWord(const char* p, const char* end, GerberWord& word) {
  ++p;
  int32_t value;
  if (unsigned(*p - '0') <= 9) {  // the usual word: its digits right behind the letter
    p = readDigits(p, value);
    word = GerberWord{true, true, int16_t(value <= 32767 ? value : 32767)};
    return p;
  }
  word.present = true;
  while (p < end && isBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || unsigned(*p - '0') > 9) return p;
  p = readDigits(p, value);
  word.hasNumber = true;
  word.value = saturate16(negative ? -value : value);
  return p;
}

GerberWord findWord(const char* line, char letter) {
  GerberWord word;
  if (letter == 0) return word;  // strchr would find the terminator
  if (const char* p = std::strchr(line, letter)) readWord(p, p + std::strlen(p), word);
  return word;
}

// The slot of each looked-up letter, 0 for every other byte; a NUL ends the line, as
// it ends a C string.
constexpr uint8_t endSlot = 6;
static constexpr auto letterSlot = [] {
  std::array<uint8_t, 256> slots{};
  slots['X'] = 1;
  slots['Y'] = 2;
  slots['D'] = 3;
  slots['M'] = 4;
  slots['G'] = 5;
  slots[0] = endSlot;
  return slots;
}();
static constexpr GerberWord GerberLine::*slotWord[endSlot] = {nullptr, &GerberLine::x, &GerberLine::y,
                                                              &GerberLine::d, &GerberLine::m, &GerberLine::g};

// The first occurrence of each letter, as five findWord calls would find them; the
// digits behind a word are not looked at twice. As readWord needs: text[length - 1]
// is a line end, or text[length] a NUL.
[[gnu::always_inline]] static inline GerberLine scanPiece(const char* p, const char* end) {
  GerberLine line;
  while (p < end) {
    const unsigned slot = letterSlot[uint8_t(*p)];
    if (slot == 0) {
      ++p;
      continue;
    }
    if (slot == endSlot) break;
    GerberWord& word = line.*slotWord[slot];
    if (word.present) ++p;
    else p = readWord(p, end, word);
  }
  return line;
}

GerberLine scanGerberLine(const char* line) { return scanPiece(line, line + std::strlen(line)); }

// Without a line end the digits would run off the piece: scanned from a copy with its
// NUL (a rare piece: the last line, or one cut at the buffer's length).
[[gnu::noinline]] static GerberLine scanCopy(std::string_view piece) {
  char copy[gerberLineBufferSize + 1];
  if (piece.size() < sizeof copy) {
    std::memcpy(copy, piece.data(), piece.size());
    copy[piece.size()] = 0;
    return scanPiece(copy, copy + piece.size());
  }
  const std::string longCopy(piece);
  return scanPiece(longCopy.c_str(), longCopy.c_str() + longCopy.size());
}

GerberLine scanGerberLine(std::string_view piece) {
  if (piece.empty() || piece.back() != '\n') return scanCopy(piece);
  return scanPiece(piece.data(), piece.data() + piece.size());
}
