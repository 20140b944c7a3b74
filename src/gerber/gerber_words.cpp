// The word lookup of the Gerber passes: the first occurrence of a letter anywhere in
// the line, and the "%d" number behind it; and the five words of a line in one scan.
#include "gerber/gerber_words.h"

#include <array>
#include <cstring>

#include "run/run_state.h"

// The word whose letter is at p: the "%d" number behind it, if there is one. Returns
// the first byte not taken; those taken (blanks, sign, digits) hold no letter.
[[gnu::always_inline]] static inline const char* readWord(const char* p, GerberWord& word) {
  word.present = true;
  ++p;
  bool negative = false;
  if (unsigned(*p - '0') > 9) {  // the usual word has its digits right behind the letter
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (unsigned(*p - '0') > 9) return p;
  }
  // Up to five digits cannot overflow; past them the value is kept no larger than
  // needed to saturate.
  int32_t value = 0;
  const char* const plain = p + 5;
  for (unsigned digit; p < plain && (digit = unsigned(*p - '0')) <= 9; ++p) value = value * 10 + int32_t(digit);
  for (unsigned digit; (digit = unsigned(*p - '0')) <= 9; ++p)
    if (value <= 32768) value = value * 10 + int32_t(digit);
  word.hasNumber = true;
  word.value = value <= 32767 ? int16_t(negative ? -value : value) : saturate16(negative ? -value : value);
  return p;
}

GerberWord findWord(const char* line, char letter) {
  GerberWord word;
  if (letter == 0) return word;  // strchr would find the terminator
  if (const char* p = std::strchr(line, letter)) readWord(p, word);
  return word;
}

// The slot of each looked-up letter, 0 for every other byte.
static constexpr auto letterSlot = [] {
  std::array<uint8_t, 256> slots{};
  slots['X'] = 1;
  slots['Y'] = 2;
  slots['D'] = 3;
  slots['M'] = 4;
  slots['G'] = 5;
  return slots;
}();

GerberLine scanGerberLine(const char* line) {
  // The first occurrence of each letter, as five findWord calls would find them; the
  // digits behind a word are not looked at twice.
  GerberWord bySlot[6] = {};  // slot 0 takes every other byte and stays unused
  for (const char* p = line; *p;) {
    const uint8_t slot = letterSlot[uint8_t(*p)];
    if (slot == 0 || bySlot[slot].present) ++p;
    else p = readWord(p, bySlot[slot]);
  }
  return GerberLine{bySlot[1], bySlot[2], bySlot[3], bySlot[4], bySlot[5]};
}
