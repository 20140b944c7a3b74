// The word lookup of the Gerber passes: the first occurrence of a letter anywhere in
// the line, and the "%d" number behind it; and the five words of a line in one scan.
#include "gerber/gerber_words.h"

#include <array>
#include <cstring>

#include "run/run_state.h"

// The digits at p as a number, kept no larger than needed to saturate.
static int32_t readDigits(const char* p) {
  int32_t value = 0;
  for (unsigned digit; (digit = unsigned(*p - '0')) <= 9; ++p)
    if (value <= 32768) value = value * 10 + int32_t(digit);
  return value;
}

// The word whose letter is at p: the "%d" number behind it, if there is one.
static GerberWord readWord(const char* p) {
  GerberWord word;
  word.present = true;
  ++p;
  bool negative = false;
  if (unsigned(*p - '0') > 9) {  // the usual word has its digits right behind the letter
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (unsigned(*p - '0') > 9) return word;
  }
  const int32_t value = readDigits(p);
  word.hasNumber = true;
  word.value = saturate16(negative ? -value : value);
  return word;
}

GerberWord findWord(const char* line, char letter) {
  if (letter == 0) return GerberWord{};  // strchr would find the terminator
  const char* p = std::strchr(line, letter);
  return p ? readWord(p) : GerberWord{};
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
  // The first occurrence of each letter, as five findWord calls would find them.
  const char* first[6] = {};  // by slot: X, Y, D, M, G from 1
  for (const char* p = line; *p; ++p) {
    const uint8_t slot = letterSlot[uint8_t(*p)];
    if (slot && !first[slot]) first[slot] = p;
  }
  const char *x = first[1], *y = first[2], *d = first[3], *m = first[4], *g = first[5];
  GerberLine words;
  if (x) words.x = readWord(x);
  if (y) words.y = readWord(y);
  if (d) words.d = readWord(d);
  if (m) words.m = readWord(m);
  if (g) words.g = readWord(g);
  return words;
}
